/*
 * Registers gameview's options with CLI11, each bound to a field of Options, and builds the help
 * text after them from the lists of directives, keys and settings. The footer is put together
 * while the options are added, so settings must be declared before addOptions() to appear in it.
 * CLI11 writes into the Options object during the parse, so that object has to live until then.
 * Number options are checked while parsing, but the view size is kept as text until parseSize()
 * turns it into numbers.
 */
#include "command_line.hpp"

#include "common/cli.hpp"
#include "script.hpp"
#include "window.hpp"

#include "platform/core/game_error.hpp"
#include "platform/core/settings.hpp"
#include "platform/core/text.hpp"

namespace gv::app {

namespace {

// The largest view side: what GPUs commonly take as a texture side, and 1 GiB of pixels for a
// square view drawn in memory.
constexpr int kMaxViewSide = 16384;

// Every declared setting with what its value must be and its built-in value.
std::vector<std::pair<std::string, std::string>> settingRows() {
    // The allowed values and the built-in value are put in brackets behind each help text, so the
    // help follows the declarations without a second list to maintain.
    std::vector<std::pair<std::string, std::string>> rows;
    for (const SettingInfo& s : SettingList::instance().all())
        rows.emplace_back(s.key, s.help + " (" + s.describeValue() + "; built-in: " + s.builtInText() + ")");
    return rows;
}

/// The part of --help after the options: the script's directives, the window's keys, the settings,
/// and where the rest is.
std::string helpFooter() {
    std::vector<std::pair<std::string, std::string>> directives, keys;
    // Name and usage share the left column. Together they may take 23 characters (2 of indent + 23
    // + 1 space = 26); a longer entry gets its text on the line below.
    for (const DirectiveInfo& d : ScriptRunner::directives())
        directives.emplace_back(std::string(d.name) + " " + std::string(d.usage), std::string(d.help));
    for (const WindowKeyInfo& k : windowKeys()) keys.emplace_back(k.keys, k.effect);
    return "Script lines: a host command (NAME PAYLOAD), # a comment, or a directive:\n" + cli::columns(directives) +
           "\nKeys in the window (the scenes never see them):\n" + cli::columns(keys) +
           "\nSettings (--set KEY=VALUE, or in a --config file):\n" + cli::columns(settingRows()) +
           "\nThe command line, the script format, the keys, the exit codes and every setting: docs/gameview.md";
}

} // namespace

void addOptions(CLI::App& app, Options& opt) {
    app.description("gameview: runs the game view on a desktop, in a window or headless, driven by a script of host "
                    "commands and directives. Host messages go to standard output, the log to standard error.");
    // Has to come after description(): it reads that text back and wraps it to 26 + 54 = 80
    // characters, so a description set later would stay one long line.
    cli::useHelpFormatter(app);
    cli::addVersion(app, "gameview");
    // The upper bound is the largest 32-bit int, so a larger number gets the plain range message
    // before it is converted for opt.scene.
    app.add_option("--scene", opt.scene, "the first scene's index in the scene list (default 0)")
        ->check(cli::wholeIn(0, 2147483647))
        ->option_text("N");
    app.add_flag("--headless", opt.headless, "no window (also chosen when no display is available)");
    // Zero is refused. Without the option opt.dt stays empty, which lets main tell a duration that
    // was asked for from the 1/60 it falls back to.
    app.add_option("--dt", opt.dt, "a fixed frame duration (headless: 1/60 unless given)")
        ->check(cli::decimalFrom(0, false))
        ->option_text("SECONDS");
    app.add_flag("--realtime", opt.realtime, "headless: one frame per --dt of wall-clock time");
    app.add_option("--config", opt.config, "a JSON settings file")->check(CLI::ExistingFile)->option_text("FILE");
    // Each --set takes one value, so in "--set a=1 demo.gvs" the second word is still the script.
    // TakeAll keeps the values of repeated options, in the order given.
    app.add_option("--set", opt.sets, "one setting, after --config (repeatable)")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->option_text("KEY=VALUE");
    app.add_flag("--exit-at-end", opt.exitAtEnd, "in a window: exit when the script has ended");
    app.add_option("--size", opt.size, "the view size in pixels (default 1280x720)")->option_text("WxH");
    auto* verbose = app.add_flag("--verbose", opt.verbose, "show the debug lines too (per-frame traces)");
    app.add_flag("--quiet", opt.quiet, "show only warnings and errors")->excludes(verbose);
    app.add_flag("--fps", opt.fps, "in a window: show the frame time and frames per second (F3 too)");
    app.add_option("--log-file", opt.logFile, "the log to FILE too (created or emptied)")->option_text("FILE");
    app.add_option("SCRIPT", opt.script, "the script file, or - for standard input");
    app.footer(helpFooter());
}

Vec2i parseSize(const std::string& text) {
    const auto x = text.find_first_of("xX");
    std::int32_t w = 0, h = 0;
    // The npos test must come first: npos + 1 wraps to 0, so both halves of "1280" would be the
    // whole text and it would pass as 1280x1280.
    if (x == std::string::npos || !tryParseInt(text.substr(0, x), w) || !tryParseInt(text.substr(x + 1), h) || w <= 0 ||
        h <= 0)
        throw GameError("--size: expected WIDTHxHEIGHT in pixels, e.g. 1280x720, not " + text);
    // Well-formed sizes that are too large get a message of their own: 16384 passes, 16385 does
    // not.
    if (w > kMaxViewSide || h > kMaxViewSide)
        throw GameError("--size: " + text + " is larger than the game view draws (at most " +
                        std::to_string(kMaxViewSide) + " pixels a side)");
    return {w, h};
}

} // namespace gv::app
