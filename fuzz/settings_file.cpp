// A settings file as the desktop host's --config reads it: parsed into dotted keys, checked against
// the settings the game view knows, and read by the parts that take their limits from it (the host
// command queue, the server link).
#include "FuzzSupport.hpp"
#include "shell/GameTypes.hpp"
#include "platform/core/host.hpp"
#include "worldmap/net/LinkLimits.hpp"

#include <cstdint>
#include <fstream>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gv::fuzz::quietLog();
    gv::registerGameTypes(); // the settings every layer declares
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = gv::fuzz::scratchDir() / "settings.json";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    gv::Settings s = gv::Settings::defaults();
    try {
        s.loadFile(file.string());
    } catch (const gv::GameError&) {
        return 0; // malformed or too deep: the documented answer
    }
    (void)s.check();
    (void)gv::HostLimits::fromSettings(s);
    (void)gv::LinkLimits::fromSettings(s);
    return 0;
}
