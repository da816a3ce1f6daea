#pragma once
// Decoding of packed data in text files: base64 text and zlib, gzip or zstd streams (the layer
// data of tile maps as the map editor writes them).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace gv {

/// Decodes base64 text (the standard alphabet, "=" padding optional); blanks and line breaks are
/// skipped. Throws GameError on any other character or a truncated group.
std::vector<std::uint8_t> decodeBase64(std::string_view text);

enum class Compression { None, Zlib, Gzip, Zstd };

/// The compression named by a map file's "compression" attribute ("" or absent: none, "zlib",
/// "gzip", "zstd"). Throws GameError for any other name.
Compression compressionNamed(std::string_view name);

/// Unpacks a stream, producing at most maxBytes (anything beyond is not unpacked, so a small
/// stream cannot make a huge allocation). Throws GameError on a corrupt or truncated stream.
std::vector<std::uint8_t> decompress(Compression kind, const std::vector<std::uint8_t>& packed, std::size_t maxBytes);

} // namespace gv
