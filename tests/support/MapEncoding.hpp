#pragma once
// Layer data as the map editor packs it: tile numbers as little-endian 32-bit words, and base64
// text of bytes (the standard alphabet with "=" padding). Used by the map tests and by the map
// files the benchmarks write.
#include <cstdint>
#include <string>
#include <vector>

namespace gv::test {

inline std::string base64(const std::vector<std::uint8_t>& bytes) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t n = std::uint32_t{bytes[i]} << 16 | (i + 1 < bytes.size() ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += abc[n >> 18 & 63];
        out += abc[n >> 12 & 63];
        out += i + 1 < bytes.size() ? abc[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? abc[n & 63] : '=';
    }
    return out;
}

inline std::vector<std::uint8_t> littleEndian(const std::vector<std::uint32_t>& gids) {
    std::vector<std::uint8_t> out;
    out.reserve(gids.size() * 4);
    for (std::uint32_t g : gids)
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(g >> (8 * b)));
    return out;
}

} // namespace gv::test
