// The desktop host as a program: scripts in, host messages and @dump lines out, exit codes.
#include "support/GameviewProcess.hpp"
#include "support/TempDir.hpp"

#include "platform/core/version.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using gv::test::GameviewRun;
using gv::test::runGameviewProcess;
using gv::test::shellQuote;
using gv::test::TempDir;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// GV_SOURCE_DIR is a macro set by the build, so the tests read their content from the source tree
// and do not depend on the working directory.
fs::path fixture() { return fs::path(GV_SOURCE_DIR) / "tests/fixtures/gameview"; }

/// Runs gameview headless on the test content with `script` (written to a file, or fed on
/// standard input with `viaStdin`).
GameviewRun runGameview(const std::string& script, const std::string& args = "", bool viaStdin = false,
                        bool testContent = true) {
    // The folder has to live until the process has ended. The result is returned by value, so
    // callers can still read it after the folder object is gone.
    TempDir tmp;
    // The content setting goes in front of the caller's args, so a second --set content.dir in
    // args comes later and wins; the "cannot start" case below relies on that order. With
    // testContent false nothing is added, and args or the program's own defaults decide.
    const std::string content = testContent ? "--set content.dir=" + shellQuote(fixture().string()) + " " : "";
    return runGameviewProcess(tmp.path(), script, content + args, viaStdin);
}

// Throws when the value is not an array of numbers, which fails the test. Converting to float lets
// values such as 0.5 and 0.25, exact in binary, be compared with ==.
std::vector<float> floats(const json& j) { return j.get<std::vector<float>>(); }

// Runs one script through both input routes, since each has to split lines and count them in the
// same way.
TEST(GameviewHost, UnknownCommandIsLoggedAndTheScriptGoesOnFromFileAndStdin) {
    for (bool viaStdin : {false, true}) {
        SCOPED_TRACE(viaStdin ? "stdin" : "file");
        // The script mixes a comment, a blank line, a line ending in \r\n and a name with a space
        // in it. @dump therefore has to take the whole rest of its line as the name.
        const GameviewRun r = runGameview("# a comment\n\nnoSuchCommand some payload\r\n@dump Main Camera\n", "", viaStdin);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("noSuchCommand"), std::string::npos) << r.err;
        // One line in all: the unknown command leaves its trace on standard error and adds nothing
        // to standard output.
        ASSERT_EQ(r.out.size(), 1u);
        EXPECT_EQ(r.dumps().at(0).at("name"), "Main Camera");
    }
}

TEST(GameviewHost, DumpPrintsExactlyTheDocumentedKeys) {
    // The order of the @dump lines fixes the indexes used below: 0 camera, 1 Arm, 2 Hidden, 3
    // Block, 4 Label, 5 the name that matches no object.
    const GameviewRun r = runGameview("@dump Main Camera\n@dump Arm\n@dump Hidden\n@dump Block\n@dump Label\n@dump Nobody\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto d = r.dumps();
    ASSERT_EQ(d.size(), 6u);

    // Keys expected for an object with neither sprite nor text. The lists are compared whole, so a
    // key added to the dump has to be added here too.
    const std::vector<std::string> base{"name",       "tag",    "active",   "position",  "localPosition",
                                        "rotation",   "localScale", "parent", "children", "behaviours"};
    // json objects iterate in key order by default, not in the order printed, so only the set of
    // keys is tested and not their sequence.
    const auto keys = [](const json& j) {
        std::vector<std::string> k;
        for (auto& [key, v] : j.items()) k.push_back(key);
        return k;
    };
    // Takes its argument by value, so the shared base list is not reordered.
    const auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    auto withSprite = base, withText = base;
    withSprite.push_back("sprite");
    withText.push_back("text");
    // The camera has no sprite and no text, and the two keys must be absent rather than present
    // with null.
    EXPECT_EQ(sorted(keys(d[0])), sorted(base));
    EXPECT_EQ(sorted(keys(d[3])), sorted(withSprite));
    EXPECT_EQ(sorted(keys(d[4])), sorted(withText));

    const json& cam = d[0];
    EXPECT_EQ(cam["tag"], "MainCamera");
    EXPECT_EQ(cam["active"], true);
    EXPECT_EQ(floats(cam["position"]), (std::vector<float>{0, 1, -10}));
    EXPECT_TRUE(cam["parent"].is_null());
    EXPECT_EQ(cam["children"], json::array());
    EXPECT_EQ(cam["behaviours"], json::array({"Camera"}));

    // A child under a turned, scaled parent: world values combine, local ones stay as written.
    const json& arm = d[1];
    // The local offset (0, 0, 1) ends up at (3, 2, 3) in the world once the Holder's own position,
    // turn and scale are applied. The products of rotations carry rounding errors, hence
    // EXPECT_NEAR here and exact comparison for the local values.
    EXPECT_EQ(arm["parent"], "Holder");
    EXPECT_EQ(floats(arm["localPosition"]), (std::vector<float>{0, 0, 1}));
    const auto pos = floats(arm["position"]);
    EXPECT_NEAR(pos[0], 3, 1e-4);
    EXPECT_NEAR(pos[1], 2, 1e-4);
    EXPECT_NEAR(pos[2], 3, 1e-4);
    const auto rot = floats(arm["rotation"]);
    // Angles are printed with a sign: -45, not the equivalent 315.
    EXPECT_NEAR(rot[0], -45, 1e-3);
    EXPECT_NEAR(rot[1], 90, 1e-3);
    EXPECT_NEAR(rot[2], 0, 1e-3);

    // Inactive objects are found; "active" is activity in the hierarchy.
    EXPECT_EQ(d[2]["name"], "Hidden");
    EXPECT_EQ(d[2]["active"], false);

    const json& sprite = d[3]["sprite"];
    EXPECT_EQ(sprite["name"], "Textures/block");
    EXPECT_EQ(floats(sprite["rect"]), (std::vector<float>{2, 1, 4, 2}));
    EXPECT_EQ(sprite["pixelsPerUnit"], 50);
    EXPECT_EQ(floats(sprite["color"]), (std::vector<float>{1, 0.5f, 0.25f, 1}));
    EXPECT_EQ(sprite["flipX"], true);
    EXPECT_EQ(sprite["sortingOrder"], 7);
    EXPECT_EQ(sprite["material"], "Default");
    EXPECT_EQ(sprite["enabled"], true);

    // The quotes inside the text must be escaped in the printed JSON; unescaped, the line would
    // not parse back to this string.
    EXPECT_EQ(d[4]["text"]["text"], "Hello \"stage\"");
    EXPECT_EQ(floats(d[4]["text"]["color"]), (std::vector<float>{0, 1, 0, 0.5f}));

    // Checks the raw line, because the parsed list alone would not show how a missing object is
    // written.
    EXPECT_EQ(r.out.back(), "@dump null");
}

TEST(GameviewHost, DumpByTagListsEveryTaggedObjectInSceneOrder) {
    // A leading # selects by tag. A tag without objects adds no entry at all, so two entries come
    // back for the two requests, while a missing name gives a null entry. The inactive Hidden
    // object is listed as well.
    const GameviewRun r = runGameview("@dump #unit\n@dump #nothing\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto d = r.dumps();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0]["name"], "Hidden");
    EXPECT_EQ(d[1]["name"], "Block");
}

TEST(GameviewHost, SceneOptionLoadsThatSceneOfTheList) {
    // Marker exists in scene 1 and Block does not, so the pair shows that the chosen scene was
    // loaded in place of the default one.
    const GameviewRun r = runGameview("@dump Marker\n@dump Block\n", "--scene 1");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto d = r.dumps();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(floats(d[0]["position"]), (std::vector<float>{4, 5, 6}));
    EXPECT_TRUE(d[1].is_null());

    // 3 is a valid number but names no scene that can be started, so the code is 1 for a failed
    // start. A word such as "two" is a usage error and gives 2.
    EXPECT_EQ(runGameview("", "--scene 3").exitCode, 1);
}

TEST(GameviewHost, AwaitTimesOutAfterItsGameTimeWithExitCode3) {
    // 0.5 s at 0.1 s per frame: the lines before the @await ran, the ones after it did not.
    const GameviewRun r = runGameview("@dump Main Camera\n@await NeverSent: 0.5\n@dump Block\n", "--dt 0.1");
    // Code 3 is kept for an @await that ran out, apart from 1 for a failed start and 2 for script
    // or usage errors.
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.dumps().size(), 1u);
    // Script lines are counted from 1, and the error names the line of the @await itself.
    EXPECT_NE(r.err.find("line 2"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("NeverSent:"), std::string::npos) << r.err;
}

// The "splash" scene of the test content has the start-up splash wait and the battle stage's
// communicator: a real host message and real host commands.
TEST(GameviewHost, AwaitSeesTheSplashMessageAndCommandsChangeTheScene) {
    // At 0.1 s per frame the 0.5 s splash is over after about five frames, well inside the 2 s
    // limit of the first @await and well past the 0.3 s limit used further down.
    const std::string args = "--scene 2 --dt 0.1 --set splash.seconds=0.5";
    const GameviewRun ok =
        runGameview("@await SplashEnded 2\n@dump Splash\nchangeScene 0\n@dump Block\n@dump Splash\n", args);
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    // One host message and three dumps. Both kinds go to standard output in the order they happen,
    // so the message has to be the first line.
    ASSERT_EQ(ok.out.size(), 4u);
    EXPECT_EQ(ok.out[0], "SplashEnded");
    const auto d = ok.dumps();
    EXPECT_EQ(d[0]["behaviours"], json::array({"SplashScreenChecker"}));
    EXPECT_EQ(d[1]["name"], "Block"); // the command ran before the @dump that followed it
    // changeScene removed the old scene's objects, so the same name that was found two lines
    // earlier in the script now gives null.
    EXPECT_TRUE(d[2].is_null());

    // The splash lasts 0.5 s of game time: a shorter limit fails, and one message satisfies
    // only one @await.
    EXPECT_EQ(runGameview("@await SplashEnded 0.3\n", args).exitCode, 3);
    const GameviewRun twice = runGameview("@await SplashEnded 2\n@await SplashEnded 1\n", args);
    EXPECT_EQ(twice.exitCode, 3);
    EXPECT_NE(twice.err.find("line 2"), std::string::npos) << twice.err;
}

TEST(GameviewHost, QuitGameEndsAtOnceWithoutLosingEarlierMessages) {
    // The lines after quitGame are there to prove that they do not run: if the script went on, the
    // camera dump would appear in the output.
    const GameviewRun r =
        runGameview("@await SplashEnded 2\nquitGame\n@frames 1\n@dump Main Camera\n", "--scene 2 --set splash.seconds=0.2");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Comparing the whole list checks both halves at once: the earlier message was still written,
    // and nothing followed it.
    EXPECT_EQ(r.out, std::vector<std::string>{"SplashEnded"});
}

TEST(GameviewHost, ScreenshotWritesAPngOfTheViewSize) {
    // A folder of the test's own, since the one inside runGameview is a local that is gone by the
    // time the picture is read.
    TempDir tmp;
    const fs::path shot = tmp / "view.png";
    const GameviewRun r = runGameview("@screenshot " + shot.string() + "\n", "--size 320x200");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::ifstream in(shot, std::ios::binary);
    // 24 bytes reach just past the height: 8 of signature, 4 of chunk length, 4 of chunk type,
    // then 4 each for width and height. A missing or shorter file leaves the stream in a failed
    // state, which the ASSERT below catches.
    std::vector<unsigned char> head(24);
    in.read(reinterpret_cast<char*>(head.data()), 24);
    ASSERT_TRUE(in) << "no PNG written";
    EXPECT_EQ(std::vector<unsigned char>(head.begin() + 1, head.begin() + 4), (std::vector<unsigned char>{'P', 'N', 'G'}));
    // PNG stores integers with the high byte first. For a width of 320 the bytes are 0, 1 and 64
    // after a leading 0, and 1 << 8 | 64 = 320.
    const auto be32 = [&](int at) { return head[at] << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3]; };
    EXPECT_EQ(be32(16), 320); // IHDR width and height
    EXPECT_EQ(be32(20), 200);

    // A picture that cannot be written stops the script, so the @dump behind it must not run.
    const GameviewRun bad = runGameview("@screenshot " + (tmp / "no/such/dir/x.png").string() + "\n@dump Block\n");
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.dumps().empty());
    EXPECT_NE(bad.err.find("@screenshot"), std::string::npos) << bad.err;
}

TEST(GameviewHost, ScriptErrorsExitWithCode2AtTheirLine) {
    struct Case {
        const char* line;
        const char* expect; // a fragment of the error line
    };
    // The cases cover an unknown directive, missing arguments, text in place of a number, a
    // negative count and a wrong action word. The fragment has to be narrow enough to show that
    // the error is about that directive.
    const std::vector<Case> cases{
        {"@teleport Main Camera", "unknown directive"},
        {"@frames -1", "@frames"},
        {"@frames two", "@frames"},
        {"@wait", "@wait"},
        {"@await", "@await"},
        {"@pointer 0 press 10 10", "down, move or up"},
        {"@pointer 0 down 10", "@pointer"},
        {"@pointer x down 10 10", "@pointer"},
        {"@pointer 0 down 10 ten", "@pointer"},
        {"@key press space", "@key"},
        {"@dump", "@dump"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The faulty line sits between two valid ones. The line before it makes the reported
        // number 2 rather than 1, and the @dump after it would print if the script went on.
        const GameviewRun r = runGameview(std::string("@frames 1\n") + c.line + "\n@dump Main Camera\n");
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.dumps().empty());
        EXPECT_NE(r.err.find("line 2"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.expect), std::string::npos) << r.err;
    }
}

// Checks parsing only, with two pointers held down at once and fractional coordinates. The final
// @dump shows that the script got past every directive; what the input does to the scene is not
// tested.
TEST(GameviewHost, PointerAndKeyDirectivesParse) {
    const GameviewRun r = runGameview("@pointer 0 down 640 360\n@frames 2\n@pointer 0 move 650.5 370\n@pointer 1 down 10 20\n"
                              "@pointer 0 up 650.5 370\n@pointer 1 up 10 20\n@key down space\n@key up space\n"
                              "@dump Main Camera\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.dumps().size(), 1u);
}

TEST(GameviewHost, CommandLineAndSettingsErrorsAreReported) {
    TempDir tmp;
    const fs::path broken = tmp / "broken.json";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // program reads it. The comma before the closing brace on its second line is the error that
    // the parser must locate.
    std::ofstream(broken) << "{\n  \"server\": {\"port\": 4445,}\n}\n";
    const struct {
        std::string args;
        int code;
        std::string says;
    } cases[] = {
        {"--size 12by5", 2, "expected WIDTHxHEIGHT"},
        {"--size 100000x100000", 2, "--size: 100000x100000 is larger than"},
        {"--log-file " + shellQuote((tmp / "no/such/dir/log.txt").string()), 2, "--log-file: cannot write"},
        {"--dt -1", 2, "--dt: -1 must be greater than 0"},
        {"--dt 0", 2, "--dt: 0 must be greater than 0"},
        {"--dt abc", 2, "--dt: abc is not a number"},
        {"--scene two", 2, "--scene: two is not a number"},
        {"--no-such-option", 2, "--no-such-option"},
        {"--verbose --quiet", 2, "excludes"},
        {"--set novalue", 2, "KEY=VALUE"},
        {"--set server.port=abc", 2, "setting server.port=abc: not a number"},
        {"--set server.port=70000", 2, "server.port=70000: not in the range 1 to 65535"},
        {"--set splash.seconds=abc", 2, "splash.seconds=abc: not a number"},
        {"--set splash.frames=2.5", 2, "splash.frames=2.5: not a whole number"},
        {"--set log.level=loud", 2, "log.level=loud: not a log level"},
        {"--set host.escapeToScene=maybe", 2, "host.escapeToScene=maybe: not true or false"},
        {"--config " + shellQuote(broken.string()), 2, "parse error at line 2"},
        {"--set content.dir=/nonexistent/content", 1, "cannot start"},
        {"--set no.such.key=1", 0, "[warning] gameview: unknown setting no.such.key"},
        {"--version", 0, ""},
    };
    // The codes follow one scheme: 2 for arguments or settings that are malformed or out of range,
    // 1 for well-formed ones that cannot be started with, and 0 where the program runs. An unknown
    // setting only warns and therefore still gives 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const GameviewRun r = runGameview("", c.args);
        EXPECT_EQ(r.exitCode, c.code) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("1797"), std::string::npos) << r.err; // no 300-digit range
        // A usage error is one line of the program's before anything has started.
        if (c.code == 2) {
            // rfind from position 0 matches only at the very start, so any log line printed before
            // the error makes this fail.
            EXPECT_EQ(r.err.rfind("gameview: ", 0), 0u) << r.err;
        }
    }
    const GameviewRun version = runGameview("", "--version");
    ASSERT_EQ(version.out.size(), 1u);
    EXPECT_EQ(version.out[0], "gameview " + std::string(gv::kVersion));
}

/// Runs `gameview ARGS` (no script added) from the source tree, `env` set before it.
GameviewRun runCommand(const std::string& args, const std::string& env = "SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen") {
    // env stands in front of the command and replaces the default as a whole. A caller that passes
    // its own has to name the audio driver again if it still wants the dummy one.
    TempDir tmp;
    return gv::test::runGameviewCommand(tmp.path(), args, env);
}

TEST(GameviewHost, HelpNamesTheDirectivesTheKeysAndTheDocsInPlainColumns) {
    const GameviewRun r = runCommand("--help");
    EXPECT_EQ(r.exitCode, 0);
    const std::string help = r.outText();
    for (const char* word : {"--log-file FILE", "--size WxH", "--fps", "@frames N", "@await PREFIX [S]", "@dumpall NAME",
                             "F11, Alt+Enter", "Ctrl+Q, Escape", "docs/gameview.md"})
        EXPECT_NE(help.find(word), std::string::npos) << word << "\n" << help;
    EXPECT_EQ(help.find("Excludes"), std::string::npos) << help;
    EXPECT_EQ(help.find("TEXT"), std::string::npos) << help;
    // Lines are wrapped at 100 columns; only a word longer than its column (a built-in path) stays whole.
    for (const std::string& line : r.out)
        EXPECT_TRUE(line.size() <= 100u || line.find(' ', line.find_first_not_of(' ')) == std::string::npos) << line;
}

TEST(GameviewHost, AMissingScriptEndsTheRunBeforeAnythingStarts) {
    // The error text is compared in full, so even one log line from an early start-up step would
    // fail the test.
    const GameviewRun r = runCommand("--headless /nonexistent/script.gvs");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "gameview: cannot read script /nonexistent/script.gvs\n");
}

TEST(GameviewHost, WithoutADisplayOrRuntimeFolderEveryLineIsTheGameViewsOwn) {
    // As under root, in a container or on CI: no display, no XDG_RUNTIME_DIR, no video driver set.
    const GameviewRun r = runCommand("--set content.dir=" + shellQuote(fixture().string()),
                                     "-u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.err);
    // The program's log lines open with a level in brackets, such as [info]. A line printed by a
    // library directly, or an empty one, would not start with a bracket.
    for (std::string l; std::getline(lines, l);) EXPECT_EQ(l.rfind('[', 0), 0u) << l;
}

TEST(GameviewHost, LogFileHoldsWhatStandardErrorShows) {
    TempDir tmp;
    const fs::path log = tmp / "run.log";
    // Old text is put in place to show that the log file is replaced, not appended to.
    std::ofstream(log) << "an older run\n";
    const GameviewRun r = runGameview("testLog from the script\n@frames 1\n@frames x\n",
                                      "--scene 2 --quiet --log-file " + shellQuote(log.string()));
    EXPECT_EQ(r.exitCode, 2);
    const std::string text = gv::test::readFile(log);
    EXPECT_EQ(text.find("an older run"), std::string::npos) << text;
    EXPECT_EQ(text.find("[info]"), std::string::npos) << text; // --quiet holds for the file too
    EXPECT_NE(text.find("gameview: script line 3: @frames"), std::string::npos) << text;

    // The same path is used again without --quiet. The exact comparison with standard error holds
    // only if the first run's text has been dropped.
    const GameviewRun all = runGameview("testLog from the script\n", "--scene 2 --log-file " + shellQuote(log.string()));
    EXPECT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(gv::test::readFile(log), all.err);
}

TEST(GameviewHost, HelpListsEveryDeclaredSettingAsTheDocsTableDoes) {
    // --help, after the "Settings" line: "  KEY  HELP (VALUE; built-in: BUILT-IN)", the text
    // wrapped onto lines of its own column, up to the next line that is not indented.
    const GameviewRun help = runGameview("", "--help");
    ASSERT_EQ(help.exitCode, 0) << help.err;
    // A vector keeps the entries in printed order, so a wrapped line can be joined to the last one
    // added.
    std::vector<std::pair<std::string, std::string>> entries; // key, text
    bool inSettings = false;
    for (const std::string& line : help.out) {
        if (line.rfind("Settings", 0) == 0) {
            inSettings = true;
            continue;
        }
        if (!inSettings) continue;
        if (line.rfind("  ", 0) != 0) break;
        // Skips the key, then the padding after it. On a continuation line column 2 is already a
        // space, so the search lands on the text directly. A key that fills its line has no space
        // after it: both searches give npos, and the text stays empty until the next line supplies
        // it.
        const auto text = line.find_first_not_of(' ', line.find(' ', 2));
        const std::string rest = text == std::string::npos ? "" : line.substr(text);
        if (line[2] != ' ') {
            entries.emplace_back(line.substr(2, line.find(' ', 2) - 2), rest);
        } else if (!entries.empty()) {
            // Wrapping replaced a space by a line break, so one space is put back, except where
            // the key stood alone and no text has been collected yet.
            entries.back().second += (entries.back().second.empty() ? "" : " ") + rest;
        }
    }
    std::map<std::string, std::pair<std::string, std::string>> declared; // key -> value, built-in
    for (const auto& [key, text] : entries) {
        // Searches from the end because the help text may contain brackets of its own. The value
        // and the built-in must therefore not contain " (", or the split falls in the wrong place.
        const auto open = text.rfind(" ("), sep = text.rfind("; built-in: ");
        ASSERT_TRUE(open != std::string::npos && sep != std::string::npos && text.back() == ')') << key << ": " << text;
        // 2 is the length of " (" and 12 that of "; built-in: "; 13 also drops the closing
        // bracket. "Port (NUMBER; built-in: 80)" gives NUMBER and 80.
        declared[key] = {text.substr(open + 2, sep - open - 2), text.substr(sep + 12, text.size() - sep - 13)};
    }
    // Two empty maps would compare equal, so this keeps a change in the help layout from letting
    // the test pass with nothing read.
    EXPECT_GT(declared.size(), 20u);

    // docs/gameview.md: "| `KEY` | VALUE | BUILT-IN | desktop default | what it is |".
    std::ifstream in(std::string(GV_SOURCE_DIR) + "/docs/gameview.md");
    ASSERT_TRUE(in);
    std::map<std::string, std::pair<std::string, std::string>> documented;
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        // Each second-level heading switches the flag, so tables in other sections are ignored.
        // The heading must match exactly.
        if (line.rfind("## ", 0) == 0) inTable = line == "## Settings";
        if (!inTable || line.rfind("| `", 0) != 0) continue;
        std::vector<std::string> cells;
        // at stands on the space after a bar and bar on the space before the next one. In "| `a` |
        // b |", at = 1 and bar = 5 give `a`, then at = 7 and bar = 9 give b. Text after the last
        // bar is dropped.
        for (std::size_t at = 1, bar; (bar = line.find(" |", at)) != std::string::npos; at = bar + 2)
            cells.push_back(line.substr(at + 1, bar - at - 1));
        ASSERT_GE(cells.size(), 3u) << line;
        const auto plain = [](std::string cell) {
            std::erase(cell, '`');
            return cell;
        };
        // Backticks are removed from the key and the built-in but not from the value column, which
        // has to match the help text as written.
        documented[plain(cells[0])] = {cells[1], plain(cells[2])};
    }
    // Map equality works in both directions: a setting missing from either side fails, as does a
    // differing value or built-in.
    EXPECT_EQ(documented, declared);
}

TEST(GameviewHost, LogLevelsChooseWhatStandardErrorShows) {
    // On the battle stage: a dive writes a trace line per frame (debug), testLog an information
    // line whose terminal escape is shown quoted.
    const std::string script = "initEnvironment steppe_0\n"
                               "deployUnit 1000_560_0|3,p51,0,81_81,147_161,1\n"
                               "deployUnit 520_210_0|0,pz4,1,24_61,89_121,0\n"
                               "testLog plain \x1b[31mline\n"
                               "startDiveBombingMotion c3_e0_1\n@frames 10\n";
    // The last argument leaves the test content out, so --scene 1 means the battle stage of the
    // default content and not the Marker scene used above.
    const auto run = [&](const std::string& args) { return runGameview(script, "--scene 1 " + args, false, false); };
    const GameviewRun normal = run("");
    ASSERT_EQ(normal.exitCode, 0) << normal.err;
    // The escape character arrives as one byte and must be logged as the four characters \x1b; the
    // next check makes sure that the raw byte appears nowhere.
    EXPECT_NE(normal.err.find("[info] plain \\x1b[31mline"), std::string::npos) << normal.err;
    EXPECT_EQ(normal.err.find("\x1b"), std::string::npos);
    EXPECT_EQ(normal.err.find("[debug]"), std::string::npos) << normal.err;

    const GameviewRun verbose = run("--set log.level=error --verbose"); // the flag wins
    EXPECT_NE(verbose.err.find("[info] plain"), std::string::npos) << verbose.err;
    EXPECT_NE(verbose.err.find("[debug] 0-->c3:("), std::string::npos) << verbose.err;

    // The flag and the setting are two ways to the same threshold, so both must hide information
    // lines.
    for (const std::string args : {"--quiet", "--set log.level=warning"}) {
        const GameviewRun quiet = run(args);
        EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
        EXPECT_EQ(quiet.err.find("[info]"), std::string::npos) << args << "\n" << quiet.err;
    }
}

TEST(GameviewHost, SetOverridesConfigFile) {
    TempDir tmp;
    const fs::path cfg = tmp / "settings.json";
    // The nested object is the file form of the dotted key content.dir. Both runs below pass false
    // for testContent, since the helper's own --set would otherwise override the file and the
    // first run could not fail.
    std::ofstream(cfg) << json{{"content", {{"dir", "/nonexistent/content"}}}}.dump();
    // The file alone points at no content; --set wins over it.
    EXPECT_EQ(runGameview("", "--config " + shellQuote(cfg.string()), false, false).exitCode, 1);
    EXPECT_EQ(runGameview("@dump Main Camera\n",
                          "--config " + shellQuote(cfg.string()) + " --set content.dir=" + shellQuote(fixture().string()), false,
                          false)
                  .exitCode,
              0);
}

} // namespace
