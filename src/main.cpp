#include "app/main_window.h"
#include "platform/ui/browser_box.h"
#include "platform/ui/window.h"

#include <QApplication>

int main(int argc, char** argv) {
    prepare_browser_engine();
    QApplication application(argc, argv);
    start_window_kit();
    load_main_window();
    return run_message_loop();
}
