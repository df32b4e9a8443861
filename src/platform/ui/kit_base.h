// Small helpers shared by the window kit's controls: text conversion between the program's
// GBK texts and Qt strings, event firing, and control creation.
#pragma once

#include "platform/gbk.h"
#include "platform/text.h"

#include <QRect>
#include <QString>
#include <QWidget>

inline QString qstring_of(const Text& text) { return QString::fromStdString(utf8_of(text)); }
inline Text text_of(const QString& s) { return gbk(s.toStdString()); }

// Marks a handler as running for as long as it lives. Handlers can nest (through message
// dispatching while one waits); a window closed while any of them runs is destroyed only
// once the outermost has returned, so no event code under them finds its window gone.
class HandlerRun {
public:
    HandlerRun();
    ~HandlerRun();
    HandlerRun(const HandlerRun&) = delete;
    HandlerRun& operator=(const HandlerRun&) = delete;
};

// Calls a bound handler, if any. The handler is copied first, so that it may rebind or
// unbind itself, or close its window, while it runs.
template <class Handler, class... Args>
void fire(const Handler& handler, Args... args) {
    if (!handler) return;
    Handler run = handler;
    const HandlerRun running;
    run(args...);
}

// Creates a control of kind T on parent, with its name and place (relative to parent).
template <class T>
T* add_control(QWidget* parent, const QString& name, const QRect& place) {
    auto* control = new T(parent);
    control->setObjectName(name);
    control->setGeometry(place);
    return control;
}
