// A picture box that takes the bytes of an image file (PNG, JPEG, GIF, ...) and shows the
// image scaled to fit, keeping its proportions.
#pragma once

#include "platform/text.h"

#include <QPixmap>
#include <QWidget>

class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    // Empty bytes, or bytes that are no image the platform can read, leave the box empty.
    void set_picture(const Bytes& image_file);
    bool is_empty() const { return picture_.isNull(); }
    const QPixmap& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};
