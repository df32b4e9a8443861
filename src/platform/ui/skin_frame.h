// The skinned frame of a window: it makes its window frameless and draws the title bar
// itself (caption, minimise and close buttons); dragging the bar moves the window.
#pragma once

#include <QPoint>
#include <QWidget>

class QAbstractButton;
class QLabel;

class SkinFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int title_height = 30;

    // Wherever it is placed, the frame covers the top strip of its window.
    explicit SkinFrame(QWidget* parent, bool with_minimise = true);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void fit_to_window();

    QLabel* title_;
    QAbstractButton* minimise_ = nullptr;
    QAbstractButton* close_;
    bool dragging_ = false;
    QPoint drag_offset_;
};
