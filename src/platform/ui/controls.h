// The simple controls of the kit: label, button and edit box. Texts are GBK.
#pragma once

#include "platform/text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

// Shows its text as plain text, always: markup in it is shown as it stands, never
// interpreted. Long text wraps.
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);

    Text gbk_text() const;
    void set_gbk_text(const Text& text);

    // Raised when the left mouse button is released over the label, with the position of
    // the release in the label. Binding it makes the label a link.
    void on_left_button_up(std::function<void(int x, int y)> handler);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void(int, int)> left_button_up_;
};

// A disabled button takes no clicks.
class Button : public QPushButton {
    Q_OBJECT
public:
    explicit Button(QWidget* parent = nullptr);

    void on_click(std::function<void()> handler) { click_ = std::move(handler); }
    bool is_disabled() const { return !isEnabled(); }
    void set_disabled(bool disabled) { setEnabled(!disabled); }

private:
    std::function<void()> click_;
};

class EditBox : public QLineEdit {
    Q_OBJECT
public:
    explicit EditBox(QWidget* parent = nullptr) : QLineEdit(parent) {}

    Text gbk_text() const;
    void set_gbk_text(const Text& text);
};
