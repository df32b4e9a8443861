// For the start-up benchmark: a process that shows a window reports its resident memory on
// standard output once the window has painted for the first time, and ends at once.
#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

inline long resident_kb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Install it as an event filter on the window.
class ReportWhenPainted : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            QTimer::singleShot(0, [] {
                std::printf("%ld\n", resident_kb());
                std::fflush(stdout);
                _exit(0);
            });
        }
        return false;
    }

private:
    bool reported_ = false;
};
