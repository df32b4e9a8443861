// The baseline of startup_bench: a minimal Qt Widgets program that shows one empty window
// of the main window's size.
#include "report_when_painted.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ReportWhenPainted reporter;
    QWidget window;
    window.resize(722, 601);
    window.installEventFilter(&reporter);
    window.show();
    return application.exec();
}
