// File encoders of the content generator: PNG (RGBA8 over zlib) and 16-bit PCM WAV.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster.hpp"

namespace gvc {

// PNG bytes for the image: IHDR (8-bit RGBA), one IDAT with filter 0 on every row, IEND.
std::vector<uint8_t> encodePng(const Image& img);
// Standard CRC-32 (IEEE, as PNG chunks use it).
uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0);

constexpr int kSampleRate = 22050;
// WAV bytes: RIFF/WAVE, PCM, mono, 16 bit, 22050 Hz; samples are clamped to [-1, 1].
std::vector<uint8_t> encodeWav(const std::vector<float>& samples);

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
void writeText(const std::string& path, const std::string& text);

}  // namespace gvc
