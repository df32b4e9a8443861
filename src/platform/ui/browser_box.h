// The browser box: an embedded web browser that shows local pages without dialogs of its
// own, plays media without a user gesture and lets local pages reach remote media but no
// local files. Flash embeds on its pages play through the stand-in (flash_standin.h), and a
// page may take its video to full screen (Esc leaves it).
//
// The box keeps the place and size it is given, however large; the browser inside it covers
// only the part of the box from its top-left corner to the far edges of what its window
// shows, so the engine renders no more than can be seen while pages lay out from the same
// corner as in the whole box.
#pragma once

#include "platform/text.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QWebEngineFullScreenRequest;
class QWebEngineView;

// Prepares the browser engine. Must run before the QApplication exists.
void prepare_browser_engine();

class BrowserBox : public QWidget {
public:
    explicit BrowserBox(QWidget* parent = nullptr);
    ~BrowserBox() override;

    // The browser itself: its page, its address and its load signals.
    QWebEngineView* view() const { return view_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit_view();
    void toggle_full_screen(QWebEngineFullScreenRequest request);

    QWebEngineView* view_;  // a child of the box, or a window of its own while in full screen
    QAction* leave_full_screen_;
    QPointer<QWidget> watched_window_;
};

// Starts the navigation of the box to the local page file at path (GBK) and returns at once.
// The page is read as GBK whatever it declares or the browser would guess; the browser sees
// the file's address as the page's own.
void browser_navigate(BrowserBox& box, const Text& path);
