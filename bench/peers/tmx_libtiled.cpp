// The peer of gv_bench's BM_TmxLoad: the map editor's own library (libtiled, Debian's
// libtiled-dev) reading the same generated map file (bench/map_files.hpp) into its map model.
//
//   tmx_libtiled SIZE [csv|zlib] [SECONDS]
//
// Writes a SIZE x SIZE map, reads it once to warm up, then again and again for SECONDS (at least
// 3 times), and prints one JSON line: {"size":..., "format":..., "loads":..., "ms": median,
// "msMin": fastest, "cells": non-empty cells of the last read}.
#include "../map_files.hpp"

#include <libtiled/map.h>
#include <libtiled/mapreader.h>
#include <libtiled/tilelayer.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tmx_libtiled SIZE [csv|zlib] [SECONDS]\n");
        return 2;
    }
    const int size = std::atoi(argv[1]);
    const std::string format = argc > 2 ? argv[2] : "csv";
    const double seconds = argc > 3 ? std::atof(argv[3]) : 2.0;
    if (size < 1 || (format != "csv" && format != "zlib")) {
        std::fprintf(stderr, "tmx_libtiled: bad size or format\n");
        return 2;
    }
    const auto root = gvbench::scratchRoot("libtiled" + std::to_string(size));
    const auto path = gvbench::writeMap(root, "bench", size, size,
                                        format == "csv" ? gvbench::LayerFormat::Csv : gvbench::LayerFormat::Base64Zlib);
    const QString file = QString::fromStdString(path.string());

    long cells = 0;
    auto readOnce = [&]() {
        Tiled::MapReader reader;
        std::unique_ptr<Tiled::Map> map = reader.readMap(file);
        if (!map) {
            std::fprintf(stderr, "tmx_libtiled: %s\n", reader.errorString().toStdString().c_str());
            std::exit(1);
        }
        cells = 0;
        auto* layer = map->layerAt(0)->asTileLayer();
        for (int y = 0; y < layer->height(); ++y)
            for (int x = 0; x < layer->width(); ++x) cells += layer->cellAt(x, y).isEmpty() ? 0 : 1;
    };
    readOnce();
    using clock = std::chrono::steady_clock;
    std::vector<double> ms;
    const auto start = clock::now();
    while (ms.size() < 3 || std::chrono::duration<double>(clock::now() - start).count() < seconds) {
        const auto t0 = clock::now();
        Tiled::MapReader reader;
        std::unique_ptr<Tiled::Map> map = reader.readMap(file);
        ms.push_back(std::chrono::duration<double, std::milli>(clock::now() - t0).count());
        if (!map) return 1;
    }
    readOnce();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    std::printf("{\"size\": %d, \"format\": \"%s\", \"loads\": %zu, \"ms\": %.4f, \"msMin\": %.4f, \"cells\": %ld}\n", size,
                format.c_str(), ms.size(), sorted[sorted.size() / 2], sorted.front(), cells);
    return 0;
}
