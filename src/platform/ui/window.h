// Top-level windows: loading by definition, window events, and the message loop.
//
// A window is described by a WindowDefinition: a name and a builder that creates its
// controls (with add_control), sets its place and caption, and binds its event handlers.
// rt_load_window builds a window from its definition the first time; while it is open, a
// further load only brings it to the front. Controls are found by object name, through the
// definition while the window is open:
//
//     main_window.control<ListView>("lbk搜索结果")
#pragma once

#include "platform/text.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class WindowDefinition;

// A window of the application. It is destroyed when it closes (after the running handlers
// have returned, if any run); the message loop ends when the last one has been destroyed.
class Window : public QWidget {
    Q_OBJECT
public:
    using Handler = std::function<void()>;

    // Bind these in the window's definition: created and the first size-changed are raised
    // while the window loads.
    void on_created(Handler handler) { created_ = std::move(handler); }
    // Raised after every resize, maximise, minimise and restore.
    void on_size_changed(Handler handler) { size_changed_ = std::move(handler); }
    void on_activated(Handler handler) { activated_ = std::move(handler); }

    Text caption() const;
    void set_caption(const Text& caption);
    // The whole window rectangle, frame and caption included.
    int outer_width() const { return frameGeometry().width(); }
    int outer_height() const { return frameGeometry().height(); }
    // Places the window so that its whole rectangle is `outer`. A window manager frames a
    // window only once it is shown: until then the client area fills the whole rectangle,
    // and when the frame arrives the client area shrinks by it, so the rectangle stays.
    void set_outer_geometry(const QRect& outer);

    // The control with that object name and kind, or nullptr.
    template <class T>
    T* control(const QString& name) const { return findChild<T*>(name); }

    // How many windows are open (closed ones waiting for their destruction do not count).
    static int open_count();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class WindowDefinition;
    explicit Window(QWidget* owner);
    ~Window() override;

    void fit_to_frame();

    bool loading_ = true;  // no size-changed events until the load raises the first one
    std::optional<QRect> outer_;  // the rectangle asked for, until the frame is known
    QSize reported_size_;         // the whole rectangle's size at the last size-changed
    bool closed_ = false;
    Handler created_, size_changed_, activated_;
};

class WindowDefinition {
public:
    using Builder = std::function<void(Window&)>;
    WindowDefinition(QString name, Builder build) : name_(std::move(name)), build_(std::move(build)) {}

    // The open window, or nullptr when it is not open (a closed one counts as gone even
    // while its destruction waits for running handlers).
    Window* window() const { return open_ && !open_->closed_ ? open_ : nullptr; }
    // A control of the open window by object name, or nullptr.
    template <class T>
    T* control(const QString& name) const {
        Window* open = window();
        return open ? open->control<T>(name) : nullptr;
    }

private:
    friend bool rt_load_window(WindowDefinition&, Window*, bool);
    bool load(Window* owner, bool modal);

    QString name_;
    Builder build_;
    QPointer<Window> open_;
};

// Loads a window from its definition. A window that is not open is built, raises created,
// is shown, and raises size-changed, all before the call returns; a modal one is then run
// until it closes. An open window is restored when minimised, otherwise activated, with no
// load events. An owner makes the window stay above it and close with it. False when there
// is no application object.
bool rt_load_window(WindowDefinition& window, Window* owner = nullptr, bool modal = false);

// Sets up the kit once the QApplication exists: the skin, the default font, rt_do_events,
// the end of the message loop with the last window, and the run directory as the current
// directory.
void start_window_kit();

// Runs the message loop until the last window has been destroyed; returns at once when no
// window is open.
int run_message_loop();
