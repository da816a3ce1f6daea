#pragma once
// Shared set-up of the fuzz targets: quiet logging and a scratch folder. Their settings are the
// tests' (test::testSettings(), over the source content and the generated sample content).
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/settings.hpp"
#include "shell/StartView.hpp"
#include "support/TestSettings.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace gv::fuzz {

/// Errors are the expected answer to most fuzzed inputs; writing them would only slow the run.
/// GV_FUZZ_LOG=1 keeps the log on standard error (to read what a finding did).
inline void quietLog() {
    const char* keep = std::getenv("GV_FUZZ_LOG");
    if (!keep || std::string(keep) != "1") Log::setStderr(false);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
}

/// A folder of this process, made on first use: in /dev/shm where it exists (files written for
/// every input then cost no disk writes: a file rewritten in place is flushed to disk on close by
/// ext4), else under the temporary directory.
inline const std::filesystem::path& scratchDir() {
    static const std::filesystem::path dir = [] {
        std::error_code ec;
        const auto base = std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                                         : std::filesystem::temp_directory_path();
        auto d = base / ("gv_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    // Removed when the process ends normally (a crash leaves it, with the input that was written).
    static const struct Remove {
        ~Remove() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } remove;
    return dir;
}

/// The first line of `input` (without its line break), which then holds the rest.
inline std::string_view nextLine(std::string_view& input) {
    const auto end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    return line;
}

/// A scene of the content started as every program starts one (startView), without drawing, in
/// frames of 0.1 s (timed effects still end within an input's few frames), its host messages
/// going nowhere unless `prepare` says otherwise; then one frame. Never deleted: it lives until the
/// process ends, after every static it uses has gone.
inline Engine* startScene(const Settings& settings, int scene, std::function<void(Engine&)> prepare = {}) {
    StartOptions start;
    start.scene = scene;
    start.draw = false;
    start.frameSeconds = 0.1;
    start.prepare = [prepare](Engine& e) {
        e.host().setSink([](const std::string&, const std::string&, const std::string&) {});
        if (prepare) prepare(e);
    };
    Engine* engine = startView(settings, {}, start).engine.release();
    engine->frame();
    return engine;
}

/// With GV_FUZZ_WRITE_DICT=FILE (scripts/fuzz sets it for the targets that name their own words),
/// writes `words` there as a libFuzzer dictionary, one quoted word a line.
inline void writeDictionary(const std::vector<std::string>& words) {
    const char* path = std::getenv("GV_FUZZ_WRITE_DICT");
    if (!path) return;
    std::ofstream out(path);
    for (const auto& w : words) {
        out << '"';
        for (char c : w) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x20 || b >= 0x7F) out << "\\x" << kHex[b >> 4] << kHex[b & 0xF];
            else if (c == '"' || c == '\\') out << '\\' << c;
            else out << c;
        }
        out << "\"\n";
    }
}

} // namespace gv::fuzz
