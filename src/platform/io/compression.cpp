/*
 * Turns base64 text into bytes and unpacks compressed bytes under an output limit set by the
 * caller. The steps are separate: decodeBase64 yields packed bytes, compressionNamed yields the
 * kind, and decompress takes both. The two stream decoders share one pattern: grow the output by a
 * chunk, decode into it, trim it to what was written. No state survives a call; bad input is
 * reported as GameError.
 */
#include "platform/io/compression.hpp"

#include "platform/core/game_error.hpp"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <string>

namespace gv {

namespace {

// Maps each byte value to its 6-bit value. Other bytes need -1, because 0 is the valid value of
// 'A'.
constexpr std::array<std::int8_t, 256> base64Table() {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t) v = -1;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return t;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Output grows in steps up to the limit; a declared layer size gives the limit.
constexpr std::size_t kChunk = 64 * 1024;

std::vector<std::uint8_t> inflateStream(const std::vector<std::uint8_t>& packed, std::size_t maxBytes, bool gzip) {
    z_stream z{};
    // 15 selects the largest window (32 KiB); adding 16 makes zlib expect a gzip wrapper instead
    // of a zlib one.
    if (inflateInit2(&z, gzip ? 15 + 16 : 15) != Z_OK) throw GameError("cannot start the zlib decoder");
    std::vector<std::uint8_t> out;
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    int rc = Z_OK;
    while (out.size() < maxBytes) {
        const std::size_t room = std::min(kChunk, maxBytes - out.size());
        const std::size_t at = out.size();
        out.resize(at + room);
        z.next_out = out.data() + at;
        z.avail_out = static_cast<uInt>(room);
        rc = inflate(&z, Z_NO_FLUSH);
        // avail_out is the part of the chunk left unused, so the size again counts only decoded
        // bytes.
        out.resize(at + room - z.avail_out);
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;
        // With input left, Z_BUF_ERROR is no failure: the next round offers fresh room.
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break; // input ended before the stream did
    }
    const std::string msg = z.msg ? z.msg : "";
    inflateEnd(&z);
    const char* what = gzip ? "gzip" : "zlib";
    // A full output is accepted without seeing the stream's end. With maxBytes 0 the loop never
    // runs and the result is empty.
    if (rc == Z_STREAM_END || out.size() >= maxBytes) return out;
    if (rc == Z_OK || rc == Z_BUF_ERROR) throw GameError(std::string(what) + " data ends before its stream does");
    throw GameError(std::string(what) + " data is corrupt" + (msg.empty() ? "" : ": " + msg));
}

std::vector<std::uint8_t> unzstd(const std::vector<std::uint8_t>& packed, std::size_t maxBytes) {
    ZSTD_DCtx* ctx = ZSTD_createDCtx();
    if (!ctx) throw GameError("cannot start the zstd decoder");
    std::vector<std::uint8_t> out;
    ZSTD_inBuffer in{packed.data(), packed.size(), 0};
    // Nonzero means the frame is unfinished.
    std::size_t rc = 1;
    while (out.size() < maxBytes) {
        const std::size_t room = std::min(kChunk, maxBytes - out.size());
        const std::size_t at = out.size();
        out.resize(at + room);
        ZSTD_outBuffer o{out.data() + at, room, 0};
        rc = ZSTD_decompressStream(ctx, &o, &in);
        out.resize(at + o.pos);
        if (ZSTD_isError(rc)) {
            const std::string msg = ZSTD_getErrorName(rc);
            // The context has no owning wrapper, so it is freed by hand before the throw.
            ZSTD_freeDCtx(ctx);
            throw GameError("zstd data is corrupt: " + msg);
        }
        if (rc == 0) break;                            // a frame ended
        // A completely filled chunk may mean that the decoder still holds output, so the loop goes
        // on even with all input read.
        if (in.pos == in.size && o.pos < room) break;  // input used up, nothing more to flush
    }
    ZSTD_freeDCtx(ctx);
    if (rc != 0 && out.size() < maxBytes) throw GameError("zstd data ends before its frame does");
    return out;
}

} // namespace

std::vector<std::uint8_t> decodeBase64(std::string_view text) {
    static constexpr auto table = base64Table();
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t acc = 0;
    int bits = 0, symbols = 0, padding = 0;
    for (char ch : text) {
        if (isBlank(ch)) continue;
        if (ch == '=') {
            ++padding;
            continue;
        }
        // The cast keeps bytes above 127 from becoming negative indexes.
        const int v = table[static_cast<unsigned char>(ch)];
        if (v < 0 || padding > 0)
            throw GameError(padding > 0 ? "base64 data continues after its padding"
                                        : "base64 data holds the character \"" + std::string(1, ch) + "\"");
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        ++symbols;
        // Example: "TW" gives 19 and 22, so acc is 19 * 64 + 22 = 1238 with 12 bits; 1238 >> 4 =
        // 77, the byte 'M', and 4 bits wait for the next symbol. Older bits above the byte are
        // dropped by the cast.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
        }
    }
    // One leftover symbol carries 6 bits, too few for a byte; two or three give one or two bytes.
    if (symbols % 4 == 1 || padding > 2) throw GameError("base64 data is truncated");
    return out;
}

// Names match exactly, case included.
Compression compressionNamed(std::string_view name) {
    if (name.empty()) return Compression::None;
    if (name == "zlib") return Compression::Zlib;
    if (name == "gzip") return Compression::Gzip;
    if (name == "zstd") return Compression::Zstd;
    throw GameError("unknown compression \"" + std::string(name) + "\" (known: zlib, gzip, zstd)");
}

std::vector<std::uint8_t> decompress(Compression kind, const std::vector<std::uint8_t>& packed, std::size_t maxBytes) {
    switch (kind) {
    case Compression::None: {
        if (packed.size() <= maxBytes) return packed;
        // Uncompressed data obeys the same limit: the excess is cut off without an error.
        return {packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(maxBytes)};
    }
    case Compression::Zlib: return inflateStream(packed, maxBytes, false);
    case Compression::Gzip: return inflateStream(packed, maxBytes, true);
    case Compression::Zstd: return unzstd(packed, maxBytes);
    }
    return {};
}

} // namespace gv
