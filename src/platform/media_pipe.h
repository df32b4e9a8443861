// A response body on its way from the transfer loop to its reader (the browser, on a thread
// of its own): a bounded ring between the two. Neither side ever waits on the other: a write
// that does not fit is refused whole, and the reader's next read that makes room for it tells
// the writer so, so a body of any size streams through a few MiB.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// What the pipes that share it may hold together: a pipe takes more once `limit` bytes are
// held in all of them only while it holds no more than `floor` itself, so a reader that
// reads always gets bytes. A pipe refused is told when an eighth of the limit is free again.
class MediaBudget {
public:
    MediaBudget(std::int64_t limit, std::int64_t floor);
    std::int64_t held() const;
    std::int64_t floor() const { return floor_; }
    // Tells no refused pipe any more (whoever listens is going).
    void close();

private:
    friend class MediaPipe;
    // True when `bytes` more may be held by a pipe that holds `pipe_held`; otherwise
    // `notify` is called once when others' bytes free the budget.
    bool take(std::int64_t bytes, std::int64_t pipe_held, const std::function<void()>& notify);
    void give_back(std::int64_t bytes);

    const std::int64_t limit_, floor_;
    mutable std::mutex mutex_;  // guards the three members below
    std::int64_t held_ = 0;
    bool closed_ = false;
    std::vector<std::function<void()>> waiting_;
};

class MediaPipe {
public:
    using Clock = std::chrono::steady_clock;

    explicit MediaPipe(std::int64_t capacity);
    ~MediaPipe();
    MediaPipe(const MediaPipe&) = delete;
    MediaPipe& operator=(const MediaPipe&) = delete;

    std::int64_t capacity() const { return capacity_; }

    // Counts what the pipe holds in `budget` from now on (before the first push).
    void share(std::shared_ptr<MediaBudget> budget);

    // Writer side. Appends all of `data`, or nothing: false when it does not fit now, in the
    // pipe or in its budget (the space callback runs once it may) or the reader has gone.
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
    void grow(std::int64_t needed);

    const std::int64_t capacity_;
    mutable std::mutex mutex_;
    std::vector<char> ring_;  // grows with the bytes held, freed once the body is read
    std::int64_t start_ = 0;  // where the held bytes begin in ring_
    std::int64_t held_ = 0;
    std::int64_t to_skip_ = 0;
    std::int64_t wanted_ = 0;  // the size of the last refused write, until it fits
    std::int64_t wanted_within_ = 0;  // in what the pipe may hold: its capacity or the budget's floor
    std::shared_ptr<MediaBudget> budget_;
    bool ended_ = false;
    bool complete_ = false;
    bool reader_gone_ = false;
    Clock::time_point last_read_ = Clock::now();
    std::function<void()> arrival_;
    std::function<void()> space_;
};
