#include "platform/ui/media_stream.h"

#include <algorithm>
#include <cstring>

MediaPipe::MediaPipe(qint64 capacity) : capacity_(std::max<qint64>(capacity, 1)) {}

bool MediaPipe::push(const char* data, qint64 size, Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    while (size > 0) {
        const qint64 dropped = std::min(size, to_skip_);
        to_skip_ -= dropped;
        data += dropped;
        size -= dropped;
        if (size == 0) break;
        if (!space_.wait_until(lock, deadline, [&] { return reader_gone_ || held_ < capacity_; }))
            return false;
        if (reader_gone_) return false;
        if (ring_.empty()) ring_.resize(static_cast<size_t>(capacity_));
        // Copy into the free part of the ring, in up to two pieces.
        const qint64 count = std::min(size, capacity_ - held_);
        for (qint64 copied = 0; copied < count;) {
            const qint64 end = (start_ + held_) % capacity_;
            const qint64 piece = std::min(count - copied, capacity_ - end);
            std::memcpy(ring_.data() + end, data + copied, static_cast<size_t>(piece));
            held_ += piece;
            copied += piece;
        }
        data += count;
        size -= count;
        notify_locked();
    }
    return true;
}

void MediaPipe::finish(bool complete) {
    std::lock_guard lock(mutex_);
    ended_ = true;
    complete_ = complete;
    notify_locked();
}

bool MediaPipe::reader_gone() const {
    std::lock_guard lock(mutex_);
    return reader_gone_;
}

qint64 MediaPipe::pop(char* out, qint64 max) {
    std::lock_guard lock(mutex_);
    if (held_ == 0) return ended_ ? -1 : 0;
    const qint64 count = std::min(max, held_);
    for (qint64 copied = 0; copied < count;) {
        const qint64 piece = std::min(count - copied, capacity_ - start_);
        std::memcpy(out + copied, ring_.data() + start_, static_cast<size_t>(piece));
        start_ = (start_ + piece) % capacity_;
        held_ -= piece;
        copied += piece;
    }
    space_.notify_all();
    return count;
}

void MediaPipe::skip(qint64 count) {
    std::lock_guard lock(mutex_);
    const qint64 dropped = std::min(count, held_);
    start_ = held_ == dropped ? 0 : (start_ + dropped) % capacity_;
    held_ -= dropped;
    to_skip_ += count - dropped;
    space_.notify_all();
}

qint64 MediaPipe::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

bool MediaPipe::drained() const {
    std::lock_guard lock(mutex_);
    return ended_ && complete_ && held_ == 0;
}

void MediaPipe::on_arrival(std::function<void()> notify) {
    std::lock_guard lock(mutex_);
    notify_ = std::move(notify);
}

void MediaPipe::close_reader() {
    {
        std::lock_guard lock(mutex_);
        reader_gone_ = true;
        notify_ = nullptr;
    }
    space_.notify_all();
}

void MediaPipe::notify_locked() {
    if (notify_) notify_();
}

MediaStream::MediaStream(std::shared_ptr<MediaPipe> pipe, QObject* parent)
    : QIODevice(parent), pipe_(std::move(pipe)) {
    // Emitted on the writer's thread; receivers in other threads get it queued.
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
