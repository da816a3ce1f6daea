#pragma once
// gameview's command line: its options, what they are stored in, and the view size they give.
#include "platform/core/math.hpp"

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace gv::app {

struct Options {
    int scene = 0;
    bool headless = false;
    std::optional<double> dt;
    bool realtime = false;
    std::string config;
    std::vector<std::string> sets;
    bool exitAtEnd = false;
    std::string script;
    std::string size = "1280x720";
    bool verbose = false;
    bool quiet = false;
    std::string logFile;
    bool fps = false;
};

/// Every option of gameview on `app` (with the description, --version and the help's footer), each
/// stored in `opt` when parsed.
void addOptions(CLI::App& app, Options& opt);

/// "WIDTHxHEIGHT" in pixels, each side from 1 to 16384. Throws GameError otherwise.
Vec2i parseSize(const std::string& text);

} // namespace gv::app
