#include "platform/media_pipe.h"

#include <algorithm>
#include <cstring>
#include <utility>

MediaBudget::MediaBudget(std::int64_t limit, std::int64_t floor) : limit_(limit), floor_(floor) {}

std::int64_t MediaBudget::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

void MediaBudget::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    waiting_.clear();
}

bool MediaBudget::take(std::int64_t bytes, std::int64_t pipe_held, const std::function<void()>& notify) {
    std::lock_guard lock(mutex_);
    if (pipe_held + bytes <= floor_ || held_ + bytes <= limit_) {
        held_ += bytes;
        return true;
    }
    if (notify && !closed_) waiting_.push_back(notify);
    return false;
}

// The pipes refused wait until an eighth of the budget is free, so that each wake lets
// them on for a while.
void MediaBudget::give_back(std::int64_t bytes) {
    if (bytes == 0) return;
    std::lock_guard lock(mutex_);
    held_ -= bytes;
    if (waiting_.empty() || held_ > limit_ - limit_ / 8) return;
    for (const auto& notify : std::exchange(waiting_, {})) notify();
}

MediaPipe::MediaPipe(std::int64_t capacity) : capacity_(std::max<std::int64_t>(capacity, 1)) {}

MediaPipe::~MediaPipe() {
    if (budget_) budget_->give_back(held_);
}

void MediaPipe::share(std::shared_ptr<MediaBudget> budget) {
    std::lock_guard lock(mutex_);
    budget_ = std::move(budget);
}

bool MediaPipe::try_push(const char* data, std::int64_t size) {
    std::lock_guard lock(mutex_);
    if (reader_gone_) return false;
    const std::int64_t dropped = std::min(size, to_skip_);
    const std::int64_t rest = size - dropped;
    if (rest > capacity_ - held_) {
        wanted_ = rest;
        wanted_within_ = capacity_;
        return false;
    }
    if (rest > 0 && budget_ && !budget_->take(rest, held_, space_)) {
        // Told by the budget when others' bytes are read, or by this pipe's own reader once
        // the write fits within the floor every pipe may hold.
        wanted_ = rest;
        wanted_within_ = budget_->floor();
        return false;
    }
    to_skip_ -= dropped;
    data += dropped;
    if (rest == 0) return true;
    if (held_ + rest > static_cast<std::int64_t>(ring_.size())) grow(held_ + rest);
    const auto size_of_ring = static_cast<std::int64_t>(ring_.size());
    // Copy into the free part of the ring, in up to two pieces.
    for (std::int64_t copied = 0; copied < rest;) {
        const std::int64_t end = (start_ + held_) % size_of_ring;
        const std::int64_t piece = std::min(rest - copied, size_of_ring - end);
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
    const auto size_of_ring = static_cast<std::int64_t>(ring_.size());
    for (std::int64_t copied = 0; copied < count;) {
        const std::int64_t piece = std::min(count - copied, size_of_ring - start_);
        std::memcpy(out + copied, ring_.data() + start_, static_cast<size_t>(piece));
        start_ = (start_ + piece) % size_of_ring;
        held_ -= piece;
        copied += piece;
    }
    if (budget_) budget_->give_back(count);
    read_locked();
    release_if_done();
    return count;
}

void MediaPipe::skip(std::int64_t count) {
    std::lock_guard lock(mutex_);
    const std::int64_t dropped = std::min(count, held_);
    start_ = held_ == dropped ? 0 : (start_ + dropped) % static_cast<std::int64_t>(ring_.size());
    held_ -= dropped;
    if (budget_) budget_->give_back(dropped);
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
    if (wanted_ > 0 && wanted_ <= wanted_within_ - held_) {
        wanted_ = 0;
        if (space_) space_();
    }
}

// A pipe whose body has ended and been read keeps no ring: a reader may hold many such pipes.
void MediaPipe::release_if_done() {
    if (ended_ && held_ == 0) {
        std::vector<char>().swap(ring_);
        start_ = 0;
    }
}

// The ring grows as bytes wait in it, doubling up to the capacity, so a pipe costs what it
// holds rather than what it may hold.
void MediaPipe::grow(std::int64_t needed) {
    const auto old_size = static_cast<std::int64_t>(ring_.size());
    const std::int64_t size = std::min(capacity_, std::max({needed, 2 * old_size, std::int64_t{64} << 10}));
    std::vector<char> ring(static_cast<size_t>(size));
    const std::int64_t first = std::min(held_, old_size - start_);
    if (held_ > 0) {
        std::memcpy(ring.data(), ring_.data() + start_, static_cast<size_t>(first));
        std::memcpy(ring.data() + first, ring_.data(), static_cast<size_t>(held_ - first));
    }
    ring_.swap(ring);
    start_ = 0;
}
