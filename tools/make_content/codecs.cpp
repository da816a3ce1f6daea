/*
 * Builds PNG and WAV files as byte vectors in memory and writes byte vectors or text to disk. Both
 * encoders append to a growing vector through small helpers that fix the byte order: big-endian
 * for PNG, little-endian for WAV. Pixels become filter-prefixed rows, are deflated as one block
 * and wrapped in checksummed chunks, while samples follow a fixed 44-byte header. An empty image,
 * a failed compression or a file error throws std::runtime_error.
 */
#include "codecs.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace gvc {

namespace {

// Entry n is the CRC state after shifting byte n through eight bits, lowest bit first. For n =
// 128, seven plain shifts leave 1, and the eighth gives 0xEDB88320.
std::array<uint32_t, 256> makeCrcTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}

void put32be(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// The length field counts only the data, but the checksum covers type and data, so start is taken
// after the length is written. An empty IEND still gets a CRC over its four type bytes.
void chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    put32be(out, static_cast<uint32_t>(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32be(out, crc32(out.data() + start, out.size() - start));
}

void put16le(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32le(std::vector<uint8_t>& out, uint32_t v) {
    put16le(out, v & 0xffff);
    put16le(out, v >> 16);
}

}  // namespace

// The final inversion is undone by the first one of a following call, so passing an earlier result
// as crc continues the checksum over split data.
uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc) {
    static const std::array<uint32_t, 256> table = makeCrcTable();
    uint32_t c = crc ^ 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = table[(c ^ data[i]) & 0xff] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> encodePng(const Image& img) {
    if (img.w <= 0 || img.h <= 0) throw std::runtime_error("encodePng: empty image");
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(img.h) * (img.w * 4 + 1));
    for (int y = 0; y < img.h; ++y) {
        raw.push_back(0);  // filter type 0 (none)
        for (int x = 0; x < img.w; ++x) {
            const RGBA& p = img.at(x, y);
            // Fully transparent pixels carry no colour; zeroing them compresses better.
            if (p.a == 0) {
                raw.insert(raw.end(), {0, 0, 0, 0});
            } else {
                raw.insert(raw.end(), {p.r, p.g, p.b, p.a});
            }
        }
    }
    // zlen goes in as the buffer's capacity and comes back as the compressed size, hence the
    // resize afterwards.
    uLongf zlen = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> z(zlen);
    if (compress2(z.data(), &zlen, raw.data(), static_cast<uLong>(raw.size()), 3) != Z_OK)
        throw std::runtime_error("encodePng: zlib compression failed");
    z.resize(zlen);

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> ihdr;
    put32be(ihdr, static_cast<uint32_t>(img.w));
    put32be(ihdr, static_cast<uint32_t>(img.h));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bit, RGBA, deflate, filter method 0, no interlace
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

std::vector<uint8_t> encodeWav(const std::vector<float>& samples) {
    std::vector<uint8_t> out;
    uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36.
    put32le(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32le(out, 16);
    put16le(out, 1);  // PCM
    put16le(out, 1);  // mono
    put32le(out, kSampleRate);
    put32le(out, kSampleRate * 2);  // byte rate
    put16le(out, 2);                // block align
    put16le(out, 16);               // bits per sample
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32le(out, dataBytes);
    for (float s : samples) {
        float c = std::clamp(s, -1.0f, 1.0f);
        // Scaling by 32767 keeps both ends in range: -1 gives -32767, and 0.5 gives 16383.5,
        // rounded to 16384.
        auto v = static_cast<int16_t>(std::lround(c * 32767.0f));
        put16le(out, static_cast<uint16_t>(v));
    }
    return out;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + path);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("write failed: " + path);
}

void writeText(const std::string& path, const std::string& text) {
    writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace gvc
