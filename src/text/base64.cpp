#include "text/base64.h"

#include <string>

Text base64_encode(Bytes& data) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (data.empty()) return {};

    const std::size_t rest = data.size() % 3;
    if (rest > 0) data.resize(data.size() + 3 - rest, 0);

    std::string out;
    out.reserve(data.size() / 3 * 4);
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const unsigned group = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) out += alphabet[group >> shift & 0x3F];
    }
    if (rest > 0) out.replace(out.size() - (3 - rest), 3 - rest, 3 - rest, '=');
    return Text(std::move(out));
}
