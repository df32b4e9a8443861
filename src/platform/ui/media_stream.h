// The device the browser reads a media response from, over the pipe the transfer loop
// fills (platform/media_pipe.h).
#pragma once

#include "platform/media_pipe.h"

#include <QIODevice>

#include <memory>

// The device a media request is answered with. It stands for the whole resource: reading
// starts at `origin` (the first byte of the body the host sent), size() is the resource's
// total size when the host gave it (0 otherwise), and a seek forward from the origin drops
// the bytes in between. readyRead is emitted from the transfer loop's thread as bytes arrive.
// Closing or destroying it ends the transfer.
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

    const std::shared_ptr<MediaPipe> pipe_;

private:
    qint64 position_ = 0;  // in the resource, of the next byte read
    qint64 total_ = 0;
};
