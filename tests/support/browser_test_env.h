// Start-up for tests that run the browser box: call before the QApplication exists.
#pragma once

#include "platform/ui/browser_box.h"

#include <QtGlobal>

#include <unistd.h>

inline void prepare_browser_test() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The browser engine's sandbox cannot start as root.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    prepare_browser_engine();
}
