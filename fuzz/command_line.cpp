// gameview's command line: fuzzed arguments (one per input line, at most 24) parsed as main parses
// them, then what main makes of the result before anything starts: the view size, the --set
// overrides, the check of every setting. Files named by --config or --log-file are never opened
// (the settings file has its own target).
#include "FuzzSupport.hpp"
#include "shell/GameTypes.hpp"
#include "gameview/command_line.hpp"
#include "gameview/desktop.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gv::fuzz::quietLog();
    gv::registerGameTypes(); // the settings every layer declares, and the desktop host its own
    gv::app::declareDesktopSettings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    while (!input.empty() && args.size() < 24) args.emplace_back(gv::fuzz::nextLine(input));
    std::vector<std::string> reversed(args.rbegin(), args.rend()); // CLI11 takes them last first
    gv::app::Options opt;
    CLI::App app;
    gv::app::addOptions(app, opt);
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError&) {
        return 0; // a usage error, --help or --version: main prints it and ends
    }
    try {
        (void)gv::app::parseSize(opt.size);
    } catch (const gv::GameError&) {
    }
    gv::Settings settings = gv::Settings::defaults();
    for (const auto& kv : opt.sets) {
        try {
            settings.applyOverride(kv);
        } catch (const gv::GameError&) {
        }
    }
    (void)settings.check();
    return 0;
}
