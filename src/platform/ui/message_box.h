// The self-closing message box.
#pragma once

#include "platform/text.h"

class QWidget;

// Shows text in a modal box over owner (or the screen when there is none) and returns when
// the box has closed: by its button, its close button, or by itself after time_ms
// milliseconds. While it counts down, the caption is followed by the remaining whole seconds.
// A time of 0 or below means the box waits for the user. The application's other windows
// take no input while it is open.
void show_message_box(const Text& caption, const Text& text, QWidget* owner, int time_ms);
