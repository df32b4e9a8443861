// A response body on its way from the transfer loop to its reader (the browser, on a thread
// of its own): a bounded ring between the two. Neither side ever waits on the other: a write
// that does not fit is refused whole, and the reader's next read that makes room for it tells
// the writer so, so a body of any size streams through a few MiB.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class MediaPipe {
public:
    using Clock = std::chrono::steady_clock;

    explicit MediaPipe(std::int64_t capacity);

    std::int64_t capacity() const { return capacity_; }

    // Writer side. Appends all of `data`, or nothing: false when it does not fit now (the
    // space callback runs once it does) or the reader has gone.
    bool try_push(const char* data, std::int64_t size);
    // No more bytes will come; `complete` is false when the transfer failed.
    void finish(bool complete);
    bool reader_gone() const;
    // When the reader last took or dropped bytes (or the pipe was made).
    Clock::time_point last_read() const;
    // Called (with the pipe locked) when a refused write would now fit and when the reader
    // goes; must not call back. Null to stop.
    void on_space(std::function<void()> notify);

    // Reader side. Takes up to `max` bytes: their count, 0 when none are there yet, -1 when
    // none are there and none will come.
    std::int64_t pop(char* out, std::int64_t max);
    // The next `count` bytes (held or still to come) are dropped.
    void skip(std::int64_t count);
    std::int64_t held() const;
    // True once a complete body has been read whole.
    bool drained() const;
    // Called (with the pipe locked) after bytes arrive and at the end; must not call back.
    void on_arrival(std::function<void()> notify);
    // The reader wants nothing more: pushes fail from now on.
    void close_reader();

private:
    void read_locked();
    void release_if_done();

    const std::int64_t capacity_;
    mutable std::mutex mutex_;
    std::vector<char> ring_;  // allocated on the first push, freed once the body is read
    std::int64_t start_ = 0;  // where the held bytes begin in ring_
    std::int64_t held_ = 0;
    std::int64_t to_skip_ = 0;
    std::int64_t wanted_ = 0;  // the size of the last refused write, until it fits
    bool ended_ = false;
    bool complete_ = false;
    bool reader_gone_ = false;
    Clock::time_point last_read_ = Clock::now();
    std::function<void()> arrival_;
    std::function<void()> space_;
};
