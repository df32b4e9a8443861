// The simple controls of the kit: label, button and edit box. Texts are GBK.
#pragma once

#include "platform/text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <vector>

// Shows its text as plain text, always: markup in it is shown as it stands, never
// interpreted. Long text wraps, and only lines that fit whole are shown; a one-line label
// keeps its text on one line. When text is left out, the last line shown ends in an
// ellipsis (…) and the whole text is the label's tooltip. The text the label holds, read
// and written, is always the whole text: the shortening is only how it is painted.
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);

    Text gbk_text() const;
    void set_gbk_text(const Text& text);
    void set_one_line(bool one_line);
    // The lines as they are painted.
    QStringList shown_lines() const;

    // Raised when the left mouse button is released over the label, with the position of
    // the release in the label. Binding it makes the label a link.
    void on_left_button_up(std::function<void(int x, int y)> handler);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // What the label paints: its lines, each with its top below the first line's top, the
    // height of them all, and whether that is the whole text.
    struct Line {
        QString text;
        qreal top;
    };
    struct Fit {
        std::vector<Line> lines;
        qreal height = 0;
        bool whole = true;
    };
    Fit fit() const;
    void update_tooltip(const Fit& fit);

    bool one_line_ = false;
    QString tooltip_of_;  // the text the tooltip shows, empty when it shows whole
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
