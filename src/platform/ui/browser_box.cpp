#include "platform/ui/browser_box.h"

#include "platform/ui/flash_standin.h"
#include "platform/ui/kit_base.h"
#include "platform/ui/media_scheme.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>

namespace {

// The browser takes a page's bytes in one address of its own, percent-encoded, which holds
// at most 2 MB; a page at most a third of that always fits.
constexpr qint64 page_limit = 2 * 1024 * 1024 / 3;

// A page that raises no dialogs: alerts are dropped, confirmations and prompts answered as
// if dismissed, file choosers get no files.
class SilentPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }
};

QWebEngineProfile* browser_profile() {
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    install_media_schemes(profile);
    install_flash_standin(profile);
    return profile;
}

}  // namespace

void prepare_browser_engine() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    register_media_schemes();
}

BrowserBox::BrowserBox(QWidget* parent)
    : QWidget(parent), view_(new QWebEngineView(this)), leave_full_screen_(new QAction(view_)) {
    auto* page = new SilentPage(browser_profile(), view_);
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    // The browser covers less than the box: a page is shown as the whole box would show it.
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    settings->setDefaultTextEncoding(QStringLiteral("GBK"));
    view_->setPage(page);
    connect(page, &QWebEnginePage::fullScreenRequested, this,
            [this](QWebEngineFullScreenRequest request) { toggle_full_screen(std::move(request)); });

    leave_full_screen_->setShortcut(Qt::Key_Escape);
    leave_full_screen_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    leave_full_screen_->setEnabled(false);
    connect(leave_full_screen_, &QAction::triggered, view_,
            [this] { view_->triggerPageAction(QWebEnginePage::ExitFullScreen); });
    view_->addAction(leave_full_screen_);
    setFocusProxy(view_);
}

// The browser is a window of its own while in full screen: it goes with the box.
BrowserBox::~BrowserBox() { delete view_; }

bool BrowserBox::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
        if (watched_window_ != window()) {
            if (watched_window_) watched_window_->removeEventFilter(this);
            watched_window_ = window();
            watched_window_->installEventFilter(this);
        }
        fit_view();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        fit_view();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool BrowserBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watched_window_ && event->type() == QEvent::Resize) fit_view();
    return QWidget::eventFilter(watched, event);
}

void BrowserBox::fit_view() {
    if (view_->parentWidget() != this) return;
    QWidget* shown_in = window();
    const QRect shown = rect() & QRect(mapFrom(shown_in, QPoint(0, 0)), shown_in->size());
    view_->setGeometry(0, 0, std::max(1, shown.right() + 1), std::max(1, shown.bottom() + 1));
}

void BrowserBox::toggle_full_screen(QWebEngineFullScreenRequest request) {
    request.accept();
    leave_full_screen_->setEnabled(request.toggleOn());
    if (request.toggleOn()) {
        view_->setParent(nullptr);
        view_->showFullScreen();
    } else {
        view_->setParent(this);
        fit_view();
        view_->show();
    }
}

void browser_navigate(BrowserBox& box, const Text& path) {
    const QString file_path = qstring_of(path);
    const QUrl address = QUrl::fromLocalFile(file_path);
    QFile file(file_path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray page = file.read(page_limit + 1);
        if (page.size() <= page_limit)
            return box.view()->setContent(page, QByteArrayLiteral("text/html;charset=GBK"), address);
    }
    // What cannot be read whole is left to the browser, which shows what it finds there.
    box.view()->setUrl(address);
}
