#include "platform/ui/picture_box.h"

#include <QPainter>

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground);
}

void PictureBox::set_picture(const Bytes& image_file) {
    picture_ = QPixmap();
    if (!image_file.empty()) picture_.loadFromData(image_file.data(), static_cast<uint>(image_file.size()));
    update();
}

void PictureBox::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QSize size = picture_.size().scaled(this->size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(rect().center());
    painter.drawPixmap(target, picture_);
}
