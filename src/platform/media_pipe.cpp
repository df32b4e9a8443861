#include "platform/media_pipe.h"

#include <algorithm>
#include <cstring>

MediaPipe::MediaPipe(std::int64_t capacity) : capacity_(std::max<std::int64_t>(capacity, 1)) {}

bool MediaPipe::try_push(const char* data, std::int64_t size) {
    std::lock_guard lock(mutex_);
    if (reader_gone_) return false;
    const std::int64_t dropped = std::min(size, to_skip_);
    const std::int64_t rest = size - dropped;
    if (rest > capacity_ - held_) {
        wanted_ = rest;
        return false;
    }
    to_skip_ -= dropped;
    data += dropped;
    if (rest == 0) return true;
    if (ring_.empty()) ring_.resize(static_cast<size_t>(capacity_));
    // Copy into the free part of the ring, in up to two pieces.
    for (std::int64_t copied = 0; copied < rest;) {
        const std::int64_t end = (start_ + held_) % capacity_;
        const std::int64_t piece = std::min(rest - copied, capacity_ - end);
        std::memcpy(ring_.data() + end, data + copied, static_cast<size_t>(piece));
        held_ += piece;
        copied += piece;
    }
    if (arrival_) arrival_();
    return true;
}

void MediaPipe::finish(bool complete) {
    std::lock_guard lock(mutex_);
    ended_ = true;
    complete_ = complete;
    release_if_done();
    if (arrival_) arrival_();
}

bool MediaPipe::reader_gone() const {
    std::lock_guard lock(mutex_);
    return reader_gone_;
}

MediaPipe::Clock::time_point MediaPipe::last_read() const {
    std::lock_guard lock(mutex_);
    return last_read_;
}

void MediaPipe::on_space(std::function<void()> notify) {
    std::lock_guard lock(mutex_);
    space_ = std::move(notify);
}

std::int64_t MediaPipe::pop(char* out, std::int64_t max) {
    std::lock_guard lock(mutex_);
    if (held_ == 0) return ended_ ? -1 : 0;
    const std::int64_t count = std::min(max, held_);
    for (std::int64_t copied = 0; copied < count;) {
        const std::int64_t piece = std::min(count - copied, capacity_ - start_);
        std::memcpy(out + copied, ring_.data() + start_, static_cast<size_t>(piece));
        start_ = (start_ + piece) % capacity_;
        held_ -= piece;
        copied += piece;
    }
    read_locked();
    release_if_done();
    return count;
}

void MediaPipe::skip(std::int64_t count) {
    std::lock_guard lock(mutex_);
    const std::int64_t dropped = std::min(count, held_);
    start_ = held_ == dropped ? 0 : (start_ + dropped) % capacity_;
    held_ -= dropped;
    to_skip_ += count - dropped;
    read_locked();
    release_if_done();
}

std::int64_t MediaPipe::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

bool MediaPipe::drained() const {
    std::lock_guard lock(mutex_);
    return ended_ && complete_ && held_ == 0;
}

void MediaPipe::on_arrival(std::function<void()> notify) {
    std::lock_guard lock(mutex_);
    arrival_ = std::move(notify);
}

void MediaPipe::close_reader() {
    std::lock_guard lock(mutex_);
    reader_gone_ = true;
    arrival_ = nullptr;
    if (space_) space_();
}

// The writer hears of the room once, when its refused write fits.
void MediaPipe::read_locked() {
    last_read_ = Clock::now();
    if (wanted_ > 0 && wanted_ <= capacity_ - held_) {
        wanted_ = 0;
        if (space_) space_();
    }
}

// A pipe whose body has ended and been read keeps no ring: a reader may hold many such pipes.
void MediaPipe::release_if_done() {
    if (ended_ && held_ == 0) std::vector<char>().swap(ring_);
}
