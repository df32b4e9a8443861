#include "platform/ui/media_stream.h"

MediaStream::MediaStream(std::shared_ptr<MediaPipe> pipe, QObject* parent)
    : QIODevice(parent), pipe_(std::move(pipe)) {
    // Emitted on the transfer loop's thread; receivers in other threads get it queued.
    pipe_->on_arrival([this] { emit readyRead(); });
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

MediaStream::~MediaStream() { pipe_->close_reader(); }

void MediaStream::describe(qint64 origin, qint64 total) {
    position_ = origin;
    total_ = total;
}

bool MediaStream::seek(qint64 position) {
    if (position < position_) return false;
    pipe_->skip(position - position_);
    position_ = position;
    return QIODevice::seek(position);
}

bool MediaStream::atEnd() const { return pipe_->drained(); }

qint64 MediaStream::bytesAvailable() const { return pipe_->held(); }

void MediaStream::close() {
    pipe_->close_reader();
    QIODevice::close();
}

qint64 MediaStream::readData(char* data, qint64 max) {
    const qint64 count = pipe_->pop(data, max);
    if (count > 0) position_ += count;
    return count;
}
