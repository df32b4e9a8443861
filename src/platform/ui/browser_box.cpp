#include "platform/ui/browser_box.h"

#include "platform/ui/flash_standin.h"
#include "platform/ui/kit_base.h"
#include "platform/ui/media_scheme.h"

#include <QCoreApplication>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {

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

BrowserBox::BrowserBox(QWidget* parent) : QWebEngineView(parent) {
    auto* page = new SilentPage(browser_profile(), this);
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    // Pages that declare no character set are read in the system's code page.
    settings->setDefaultTextEncoding(QStringLiteral("GBK"));
    setPage(page);
}

void browser_navigate(BrowserBox& box, const Text& path) {
    box.setUrl(QUrl::fromLocalFile(qstring_of(path)));
}
