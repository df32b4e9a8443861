// main() for the widget tests: a QApplication on the offscreen platform (unless another is
// asked for) with the window kit started, then GoogleTest. Include it in one test file.
#pragma once

#include "platform/ui/window.h"

#include <QApplication>
#include <QPointer>
#include <gtest/gtest.h>

// Closes a loaded window and destroys it at once, as the message loop would.
inline void close_window(QWidget* window) {
    QPointer<QWidget> guard = window;
    if (guard) guard->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    start_window_kit();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
