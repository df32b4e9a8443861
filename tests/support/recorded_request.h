// One HTTP request as a test server received it, and the record a test server keeps.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct RecordedRequest {
    std::string method;
    std::string target;                     // as in the request line
    std::string version;                    // "HTTP/1.1", "HTTP/1.0"
    std::vector<std::string> header_lines;  // "Name: value", without CR LF
    std::string body;

    // The value of the first header of that name (letter case ignored), trimmed; nullopt
    // when there is none.
    std::optional<std::string> header(const std::string& name) const;
    // The header names in the order of header_lines.
    std::vector<std::string> header_names() const;
};

// The request line and header lines of a request head (without the blank line after it).
RecordedRequest parse_request_head(const std::string& head);
// A whole request as it came over the wire: head, blank line, body.
RecordedRequest parse_raw_request(const std::string& raw);

// What a test server shares between the test and its connection threads: the requests
// received, the current handler, and the signal that it is stopping.
template <class Handler>
class ServerRecord {
public:
    explicit ServerRecord(Handler handler) : handler_(std::move(handler)) {}

    void set_handler(Handler handler) {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    // Records a request and gives the handler to answer it with.
    Handler add(RecordedRequest request) {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
        return handler_;
    }
    std::vector<RecordedRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        stopping_changed_.notify_all();
    }
    // Waits until `time` has passed or the server is stopping; true when it is stopping.
    bool wait_or_stop(std::chrono::milliseconds time) {
        std::unique_lock lock(mutex_);
        return stopping_changed_.wait_for(lock, time, [this] { return stopping_; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable stopping_changed_;
    bool stopping_ = false;
    Handler handler_;
    std::vector<RecordedRequest> requests_;
};
