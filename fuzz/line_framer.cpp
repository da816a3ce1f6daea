// The receive loop's line framing, fed the input in reads of fuzzed sizes, against a plain
// model: split the whole stream at "\n". Every line the framer hands on must be the model's next
// line; it refuses exactly when a line (or the unfinished rest) passes the maximum; the text it
// holds never passes the maximum. Input: byte 0 picks the maximum (1..256), byte 1 seeds the read
// sizes (1..64 bytes, or the rest at once when 0), the rest is the stream.
#include "platform/core/text.hpp"
#include "worldmap/net/LineFramer.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t max = 1 + data[0];
    unsigned seed = data[1];
    std::string stream(reinterpret_cast<const char*>(data + 2), size - 2);

    // The model.
    std::string decoded = stream;
    gv::LineFramer::decodeAscii(decoded.data(), decoded.size());
    std::vector<std::string> lines;
    std::size_t from = 0, nl;
    bool tooLong = false;
    while ((nl = decoded.find('\n', from)) != std::string::npos) {
        if (nl - from > max) {
            tooLong = true;
            break;
        }
        lines.push_back(decoded.substr(from, nl - from));
        from = nl + 1;
    }
    if (!tooLong && decoded.size() - from > max) tooLong = true;

    gv::LineFramer framer(max);
    std::size_t got = 0, at = 0;
    bool threw = false;
    try {
        while (at < stream.size()) {
            seed = seed * 1103515245u + 12345u;
            std::size_t n = data[1] == 0 ? stream.size() - at : 1 + (seed >> 16) % 64;
            n = std::min(n, stream.size() - at);
            std::string read = stream.substr(at, n);
            at += n;
            framer.feed(read.data(), read.size(), [&](std::string_view line) {
                if (got >= lines.size() || line != lines[got]) std::abort(); // a line the model has not
                ++got;
            });
            if (framer.pendingBytes() > max) std::abort();
        }
    } catch (const gv::GameError&) {
        threw = true;
    }
    if (threw != tooLong) std::abort();
    if (got != lines.size()) std::abort(); // every line before a refusal too
    return 0;
}
