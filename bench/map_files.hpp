#pragma once
// Map files for the world-map benchmarks, written the same way by gv_bench and by the libtiled peer
// (bench/peers/tmx_libtiled.cpp), so both read identical bytes: a tile set of the sample map's nine
// tile types and a square map of deterministic terrain with a city on about one cell in 130, its
// layer as CSV or as base64 of zlib-compressed tile numbers, both as the map editor writes them.
#include "support/MapEncoding.hpp"

#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace gvbench {

enum class LayerFormat { Csv, Base64Zlib };

// Tile number (1-based) of the map-file cell (c, r): plains, forest, hills, marsh, road or city.
inline std::uint32_t cellValue(int c, int r) {
    std::uint32_t h = static_cast<std::uint32_t>(c) * 73856093u ^ static_cast<std::uint32_t>(r) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    const std::uint32_t roll = h % 1000;
    if (roll < 8) return 6;                      // city
    if (roll < 520) return 1;                    // plains
    if (roll < 760) return 2;                    // forest
    if (roll < 880) return 3;                    // hills
    if (roll < 950) return 4;                    // marsh
    return 5;                                    // road
}

inline std::string tilesetText() {
    static const char* props[9] = {
        R"(<property name="flex_lv" value="1"/><property name="hit_rate" value="0.9"/>)",
        R"(<property name="flex_lv" value="2"/><property name="hit_rate" value="0.7"/>)",
        R"(<property name="flex_lv" value="3"/><property name="hit_rate" value="0.6"/>)",
        R"(<property name="flex_lv" value="4"/><property name="hit_rate" value="0.8"/>)",
        R"(<property name="flex_lv" value="1"/><property name="hit_rate" value="1.0"/>)",
        R"(<property name="isCity" value="true"/><property name="flex_lv" value="1"/>)",
        R"(<property name="occupied" value="0"/><property name="flex_lv" value="1"/>)",
        R"(<property name="occupied" value="1"/><property name="flex_lv" value="1"/>)",
        R"(<property name="occupied" value="2"/><property name="flex_lv" value="1"/>)",
    };
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tileset version=\"1.10\" name=\"tiles\" "
                    "tilewidth=\"64\" tileheight=\"64\" tilecount=\"9\" columns=\"0\">\n";
    for (int k = 0; k < 9; ++k)
        s += " <tile id=\"" + std::to_string(k) + "\">\n  <properties>" + props[k] + "</properties>\n </tile>\n";
    return s + "</tileset>\n";
}

inline std::string layerData(int w, int h, LayerFormat format) {
    if (format == LayerFormat::Csv) {
        std::string s;
        s.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 2 + static_cast<std::size_t>(h));
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                s += std::to_string(cellValue(c, r));
                if (c + 1 < w || r + 1 < h) s += ',';
            }
            s += '\n';
        }
        return "  <data encoding=\"csv\">\n" + s + "</data>\n";
    }
    std::vector<std::uint32_t> gids;
    gids.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) gids.push_back(cellValue(c, r));
    const std::vector<std::uint8_t> raw = gv::test::littleEndian(gids);
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(size);
    if (compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("zlib compression failed");
    packed.resize(size);
    return "  <data encoding=\"base64\" compression=\"zlib\">\n   " + gv::test::base64(packed) + "\n  </data>\n";
}

inline std::string mapText(int w, int h, LayerFormat format) {
    const std::string ws = std::to_string(w), hs = std::to_string(h);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.10\" orientation=\"orthogonal\" "
           "renderorder=\"right-down\" width=\"" + ws + "\" height=\"" + hs +
           "\" tilewidth=\"64\" tileheight=\"64\" infinite=\"0\" nextlayerid=\"2\" nextobjectid=\"1\">\n"
           " <tileset firstgid=\"1\" source=\"tiles.tsx\"/>\n <layer id=\"1\" name=\"Ground\" width=\"" + ws +
           "\" height=\"" + hs + "\">\n" + layerData(w, h, format) + " </layer>\n</map>\n";
}

// Writes <root>/DUVO/<name>.tmx and <root>/DUVO/tiles.tsx; returns the map file's path.
inline std::filesystem::path writeMap(const std::filesystem::path& root, const std::string& name, int w, int h,
                                      LayerFormat format) {
    const auto dir = root / "DUVO";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "tiles.tsx", std::ios::binary) << tilesetText();
    const auto path = dir / (name + ".tmx");
    std::ofstream(path, std::ios::binary) << mapText(w, h, format);
    return path;
}

// A folder of this process's own for generated maps.
inline std::filesystem::path scratchRoot(const std::string& what) {
    return std::filesystem::temp_directory_path() / ("gv_bench_maps_" + std::to_string(::getpid()) + "_" + what);
}

} // namespace gvbench
