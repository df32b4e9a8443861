#include "platform/ui/skin_frame.h"

#include <algorithm>

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {

// A title bar button that draws its own glyph, so that it needs no font or image.
class TitleButton : public QAbstractButton {
public:
    enum class Glyph { minimise, close };
    TitleButton(QWidget* parent, Glyph glyph) : QAbstractButton(parent), glyph_(glyph) {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse())
            painter.fillRect(rect(), glyph_ == Glyph::close ? QColor(0xE8, 0x4A, 0x4A)
                                                            : QColor(255, 255, 255, 40));
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1.5));
        QPointF c = QRectF(rect()).center();
        if (glyph_ == Glyph::minimise) {
            painter.drawLine(c + QPointF(-5, 0), c + QPointF(5, 0));
        } else {
            painter.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
            painter.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
        }
    }

private:
    Glyph glyph_;
};

constexpr int button_width = 40;

}  // namespace

SkinFrame::SkinFrame(QWidget* parent, bool with_minimise) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground);
    QWidget* window = parent->window();
    window->setWindowFlag(Qt::FramelessWindowHint);
    window->installEventFilter(this);

    title_ = new QLabel(window->windowTitle(), this);
    title_->setObjectName("title");
    title_->setTextFormat(Qt::PlainText);
    connect(window, &QWidget::windowTitleChanged, title_, &QLabel::setText);

    if (with_minimise) {
        minimise_ = new TitleButton(this, TitleButton::Glyph::minimise);
        minimise_->setObjectName("minimise");
        connect(minimise_, &QAbstractButton::clicked, window, &QWidget::showMinimized);
    }
    close_ = new TitleButton(this, TitleButton::Glyph::close);
    close_->setObjectName("close");
    connect(close_, &QAbstractButton::clicked, window, &QWidget::close);
    fit_to_window();
}

void SkinFrame::fit_to_window() {
    int width = window()->width();
    setGeometry(0, 0, width, title_height);
    close_->setGeometry(width - button_width, 0, button_width, title_height);
    int buttons_left = close_->x();
    if (minimise_) {
        minimise_->setGeometry(buttons_left - button_width, 0, button_width, title_height);
        buttons_left = minimise_->x();
    }
    title_->setGeometry(10, 0, std::max(0, buttons_left - 10), title_height);
    raise();
}

bool SkinFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        fit_to_window();
    return false;
}

void SkinFrame::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    QWindow* handle = window()->windowHandle();
    if (handle && handle->startSystemMove()) return;
    dragging_ = true;
    drag_offset_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void SkinFrame::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) window()->move(event->globalPosition().toPoint() - drag_offset_);
}

void SkinFrame::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging_ = false;
}
