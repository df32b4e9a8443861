// A response body on its way from a transfer on a worker thread to the browser, which reads
// it on a thread of its own: a bounded pipe between the two and the device the browser reads.
// The pipe never holds more than its capacity; a writer that finds it full waits until the
// reader has taken bytes, the reader has gone or its deadline has passed, so a body of any
// size streams through a few MiB.
#pragma once

#include <QIODevice>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class MediaPipe {
public:
    using Clock = std::chrono::steady_clock;

    explicit MediaPipe(qint64 capacity);

    // Writer side. Appends all of `data`, waiting while the pipe is full; false when the
    // reader has gone or `deadline` passed first.
    bool push(const char* data, qint64 size, Clock::time_point deadline);
    // No more bytes will come; `complete` is false when the transfer failed.
    void finish(bool complete);
    bool reader_gone() const;

    // Reader side. Takes up to `max` bytes: their count, 0 when none are there yet, -1 when
    // none are there and none will come.
    qint64 pop(char* out, qint64 max);
    // The next `count` bytes (held or still to come) are dropped.
    void skip(qint64 count);
    qint64 held() const;
    // True once a complete body has been read whole.
    bool drained() const;
    // Called (with the pipe locked) after bytes arrive and at the end; must not call back.
    void on_arrival(std::function<void()> notify);
    // The reader wants nothing more: the writer's waits end and its pushes fail.
    void close_reader();

private:
    void notify_locked();

    const qint64 capacity_;
    mutable std::mutex mutex_;
    std::condition_variable space_;
    std::vector<char> ring_;  // allocated on the first push
    qint64 start_ = 0;        // where the held bytes begin in ring_
    qint64 held_ = 0;
    qint64 to_skip_ = 0;
    bool ended_ = false;
    bool complete_ = false;
    bool reader_gone_ = false;
    std::function<void()> notify_;
};

// The device a media request is answered with. It stands for the whole resource: reading
// starts at `origin` (the first byte of the body the host sent), size() is the resource's
// total size when the host gave it (0 otherwise), and a seek forward from the origin drops
// the bytes in between. readyRead is emitted from the writer's thread as bytes arrive.
// Closing or destroying it tells the writer to stop.
class MediaStream : public QIODevice {
public:
    MediaStream(std::shared_ptr<MediaPipe> pipe, QObject* parent);
    ~MediaStream() override;

    // Before the device is handed to the browser.
    void describe(qint64 origin, qint64 total);

    bool isSequential() const override { return false; }
    qint64 size() const override { return total_; }
    bool seek(qint64 position) override;
    bool atEnd() const override;
    qint64 bytesAvailable() const override;
    void close() override;

protected:
    qint64 readData(char* data, qint64 max) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<MediaPipe> pipe_;
    qint64 position_ = 0;  // in the resource, of the next byte read
    qint64 total_ = 0;
};
