#include "platform/ui/controls.h"

#include "platform/ui/kit_base.h"

#include <QMouseEvent>

Label::Label(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

Text Label::gbk_text() const { return text_of(text()); }
void Label::set_gbk_text(const Text& text) { setText(qstring_of(text)); }

void Label::on_left_button_up(std::function<void(int, int)> handler) {
    left_button_up_ = std::move(handler);
    setProperty("link", bool(left_button_up_));
    setCursor(left_button_up_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void Label::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && rect().contains(at))
        fire(left_button_up_, at.x(), at.y());
}

Button::Button(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, [this] { fire(click_); });
}

Text EditBox::gbk_text() const { return text_of(text()); }
void EditBox::set_gbk_text(const Text& text) { setText(qstring_of(text)); }
