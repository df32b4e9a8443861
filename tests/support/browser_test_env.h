// Start-up for tests that run the browser box: call before the QApplication exists.
// Include it from the test program's one source file.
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

#if defined(__SANITIZE_ADDRESS__)
// The browser engine's own library deletes an object with a wrong size when a page goes.
// AddressSanitizer cannot suppress that kind of report by library, so the programs that
// start the engine leave that one check off; every other program keeps it.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif
