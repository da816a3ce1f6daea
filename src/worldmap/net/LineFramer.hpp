#pragma once
// Frames the server's byte stream into messages: every "\n" ends one; the text after the last
// line end waits for the bytes that complete it. Takes bytes, not a socket, so the receive loop,
// the tests and the fuzz target drive the same code.
//
//   LineFramer framer(64u << 20);
//   framer.feed(buffer, n, [](std::string_view line) { ... });   // once per complete line
//
// Bytes above 127 are decoded as "?" (the link speaks ASCII). A message longer than the maximum
// throws GameError, whether its line end has come or not; the lines before it are still handed
// on. After a throw the framer holds nothing and must not be fed again (the link ends).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace gv {

class LineFramer {
public:
    explicit LineFramer(std::size_t maxMessageBytes) : max_(maxMessageBytes) {}

    /// Decodes `data` in place and calls `onLine(std::string_view)` for each complete message,
    /// in stream order, without its line end. The view lives until `onLine` returns.
    template <class OnLine>
    void feed(char* data, std::size_t n, OnLine&& onLine) {
        decodeAscii(data, n);
        const char* p = data;
        const char* const end = data + n;
        while (p < end) {
            const auto* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (!nl) break;
            const std::size_t len = static_cast<std::size_t>(nl - p);
            if (pending_.empty()) {
                check(len);
                onLine(std::string_view(p, len)); // whole in this read: no copy
            } else {
                check(pending_.size() + len);
                pending_.append(p, len);
                const Restart restart{pending_};
                onLine(std::string_view(pending_));
            }
            p = nl + 1;
        }
        if (p < end) {
            check(pending_.size() + static_cast<std::size_t>(end - p));
            pending_.append(p, static_cast<std::size_t>(end - p));
        }
    }

    /// Bytes held for a message whose line end has not come yet.
    std::size_t pendingBytes() const { return pending_.size(); }
    std::size_t maxMessageBytes() const { return max_; }

    /// Each byte above 127 becomes "?".
    static void decodeAscii(char* data, std::size_t n) {
        // Eight bytes at a time: text that is plain ASCII, nearly all of it, is only tested.
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, data + i, 8);
            if ((word & 0x8080808080808080u) == 0) continue;
            for (std::size_t k = i; k < i + 8; ++k)
                if (static_cast<unsigned char>(data[k]) > 127) data[k] = '?';
        }
        for (; i < n; ++i)
            if (static_cast<unsigned char>(data[i]) > 127) data[i] = '?';
    }

private:
    void check(std::size_t length);

    /// Empties the held text once its line has been handed on (also when `onLine` throws). Its
    /// storage is kept for the next message split over reads, unless a long message grew it.
    struct Restart {
        std::string& text;
        ~Restart() {
            text.clear();
            if (text.capacity() > kKeptCapacity) text.shrink_to_fit();
        }
    };
    static constexpr std::size_t kKeptCapacity = 64 * 1024;

    std::size_t max_;
    std::string pending_;
};

} // namespace gv
