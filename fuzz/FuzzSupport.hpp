#pragma once
// Shared set-up of the fuzz targets: quiet logging and a scratch folder. Their settings are the
// tests' (test::testSettings(), over the source content and the generated sample content).
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/settings.hpp"
#include "support/TestSettings.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace gv::fuzz {

/// Errors are the expected answer to most fuzzed inputs; writing them would only slow the run.
/// GV_FUZZ_LOG=1 keeps the log on standard error (to read what a finding did).
inline void quietLog() {
    const char* keep = std::getenv("GV_FUZZ_LOG");
    if (!keep || std::string(keep) != "1") Log::setStderr(false);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
}

/// A folder of this process under the temporary directory, made on first use.
inline const std::filesystem::path& scratchDir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("gv_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

} // namespace gv::fuzz
