#include "platform/ui/window.h"

#include "platform/files.h"
#include "platform/rt.h"
#include "platform/ui/fonts.h"
#include "platform/ui/kit_base.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <utility>
#include <vector>

namespace {
int existing_windows = 0;
int open_windows = 0;  // existing and not closed
bool loop_running = false;
int running_handlers = 0;
std::vector<QPointer<Window>> closed_while_handling;
}  // namespace

HandlerRun::HandlerRun() { ++running_handlers; }

HandlerRun::~HandlerRun() {
    if (--running_handlers > 0) return;
    for (const QPointer<Window>& window : std::exchange(closed_while_handling, {}))
        if (window) window->deleteLater();
}

Window::Window(QWidget* owner) : QWidget(owner, Qt::Window) {
    setAttribute(Qt::WA_StyledBackground);
    ++existing_windows;
    ++open_windows;
}

Window::~Window() {
    if (!closed_) --open_windows;
    if (--existing_windows == 0 && loop_running) QCoreApplication::quit();
}

int Window::open_count() { return open_windows; }

Text Window::caption() const { return text_of(windowTitle()); }
void Window::set_caption(const Text& caption) { setWindowTitle(qstring_of(caption)); }

bool Window::event(QEvent* event) {
    // The platform window may be made anew (a browser control asks for another kind of
    // surface); the frame is looked for on whichever is current.
    if (event->type() == QEvent::WinIdChange && windowHandle()) windowHandle()->installEventFilter(this);
    bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate) fire(activated_);
    return handled;
}

void Window::set_outer_geometry(const QRect& outer) {
    outer_ = outer;
    setGeometry(outer);
    fit_to_frame();
}

void Window::fit_to_frame() {
    QWindow* handle = windowHandle();
    if (!outer_ || !handle || handle->frameMargins().isNull()) return;
    const QRect client = std::exchange(outer_, std::nullopt)->marginsRemoved(handle->frameMargins());
    setGeometry(client);
}

// A window manager has framed the window by the time it is first exposed.
bool Window::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose) fit_to_frame();
    return false;
}

// Only a change of the whole rectangle is a size change: the client area shrinking as the
// frame arrives is none.
void Window::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit_to_frame();
    if (loading_ || frameGeometry().size() == reported_size_) return;
    reported_size_ = frameGeometry().size();
    fire(size_changed_);
}

// Minimising and restoring from minimised change no size in Qt, but they are size changes of
// the window; maximising and restoring from maximised arrive as resizes.
void Window::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || loading_) return;
    auto old_state = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    if ((old_state ^ windowState()) & Qt::WindowMinimized) fire(size_changed_);
}

void Window::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (!event->isAccepted() || closed_) return;
    closed_ = true;
    --open_windows;
    if (running_handlers > 0) closed_while_handling.emplace_back(this);
    else deleteLater();
}

bool WindowDefinition::load(Window* owner, bool modal) {
    if (Window* open = window()) {
        if (open->isMinimized()) {
            open->setWindowState(open->windowState() & ~Qt::WindowMinimized);
        } else {
            open->raise();
            open->activateWindow();
        }
        return true;
    }
    QPointer<Window> window = new Window(owner);
    open_ = window;
    window->setObjectName(name_);
    if (modal) window->setWindowModality(Qt::ApplicationModal);
    build_(*window);
    fire(window->created_);
    if (!window) return true;  // destroyed by its own handler
    window->show();
    window->loading_ = false;
    window->reported_size_ = window->frameGeometry().size();
    fire(window->size_changed_);
    if (modal && window) {
        QEventLoop loop;
        QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool rt_load_window(WindowDefinition& window, Window* owner, bool modal) {
    return qApp && window.load(owner, modal);
}

void start_window_kit() {
    Q_INIT_RESOURCE(skin);
    rt_set_do_events_hook([] { QCoreApplication::processEvents(); });
    QDir::setCurrent(qstring_of(rt_run_directory()));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setFont(kit_font("微软雅黑"_gbk, 13));
    QFile skin(":/florvane/skin.qss");
    if (skin.open(QIODevice::ReadOnly)) qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
}

int run_message_loop() {
    if (existing_windows == 0) return 0;
    loop_running = true;
    int result = QApplication::exec();
    loop_running = false;
    return result;
}
