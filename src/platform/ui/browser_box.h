// The browser box: an embedded web browser that shows local pages without dialogs of its
// own, plays media without a user gesture and lets local pages reach remote media. Flash
// embeds on its pages play through the stand-in (flash_standin.h).
#pragma once

#include "platform/text.h"

#include <QWebEngineView>

// Prepares the browser engine. Must run before the QApplication exists.
void prepare_browser_engine();

class BrowserBox : public QWebEngineView {
public:
    explicit BrowserBox(QWidget* parent = nullptr);
};

// Starts the navigation of the box to the local file at path (GBK) and returns at once.
void browser_navigate(BrowserBox& box, const Text& path);
