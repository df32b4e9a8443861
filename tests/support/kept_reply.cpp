/*
 * Builds keep-alive replies for RawTestServer. send_kept turns an optional single Range header
 * into a 200, 206 or 416 reply with an exact Content-Length. kept_reply wraps it in a handler that
 * first notes the connection in a ConnectionCount.
 */
#include "support/kept_reply.h"

#include <algorithm>

void send_kept(const RecordedRequest& request, RawConnection& connection, std::string_view body,
               std::string_view content_type) {
    const std::string range = request.header("Range").value_or("");
    // For an empty body, last wraps to the largest size_t, and last + 1 - first wraps back to 0,
    // so the 200 reply has Content-Length 0.
    size_t first = 0, last = body.size() - 1;
    bool ranged = false;
    // At least two characters must follow "bytes=". A list with a comma gets the whole body as a
    // plain 200.
    if (range.starts_with("bytes=") && range.find(',') == std::string::npos && range.size() > 7) {
        const size_t dash = range.find('-');
        // With a 10-byte body, "bytes=-4" gives first 6 and "bytes=-20" gives first 0. last stays
        // 9 in both cases.
        if (dash == 6) {  // the last n bytes
            first = body.size() - std::min<size_t>(std::stoull(range.substr(7)), body.size());
        } else {
            first = std::stoull(range.substr(6, dash - 6));
            // With a 10-byte body, "bytes=3-100" is clamped to last 9, and "bytes=3-" keeps last
            // 9.
            if (dash + 1 < range.size()) last = std::min<size_t>(std::stoull(range.substr(dash + 1)), last);
        }
        ranged = true;
    }
    // For example, "bytes=12-" on a 10-byte body, or "bytes=5-2", gets a 416 with no body.
    if (ranged && (first >= body.size() || first > last)) {
        connection.send("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    std::string head = ranged ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first) +
                                    "-" + std::to_string(last) + "/" + std::to_string(body.size()) + "\r\n"
                              : std::string("HTTP/1.1 200 OK\r\n");
    head += "Content-Type: " + std::string(content_type) + "\r\nAccept-Ranges: bytes\r\nContent-Length: " +
            std::to_string(last + 1 - first) + "\r\n\r\n";
    // On success the connection stays open for the next request. A failed send closes it.
    if (!connection.send(head) || !connection.send(body.substr(first, last + 1 - first))) connection.close();
}

RawTestServer::Handler kept_reply(std::string body, std::string content_type, ConnectionCount* connections) {
    return [body = std::move(body), content_type = std::move(content_type), connections](
               const RecordedRequest& request, RawConnection& connection) {
        // The connection is noted before the reply, on the serving thread, so each connection
        // counts once. The ConnectionCount is not owned and must outlive the handler.
        if (connections) connections->note();
        send_kept(request, connection, body, content_type);
    };
}
