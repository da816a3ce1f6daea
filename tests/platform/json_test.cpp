// JSON from outside: settings files and content files nest at most kMaxJsonDepth levels.
#include "platform/core/json.hpp"
#include "platform/core/settings.hpp"
#include "platform/io/resources.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace gv;

namespace {

std::string nested(int depth, char open, char close, const std::string& inner = "1") {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open == '{' ? std::string("{\"k\":") : std::string(1, open);
    s += inner;
    s.append(static_cast<std::size_t>(depth), close);
    return s;
}

std::string errorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const GameError& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

TEST(Json, NestingUpToTheLimitParsesAndPastItIsRefusedWithItsLine) {
    EXPECT_NO_THROW(parseJson(nested(kMaxJsonDepth, '[', ']')));
    EXPECT_NO_THROW(parseJson(nested(kMaxJsonDepth, '{', '}')));
    // Deep enough that copying or writing the value would overflow the stack (300,000 arrays
    // did in the JSON library's copy and dump).
    for (const std::string& text : {nested(kMaxJsonDepth + 1, '[', ']'), nested(300000, '[', ']'),
                                    "{\"a\":\n" + nested(200000, '{', '}') + "}"}) {
        const std::string e = errorOf([&] { parseJson(text); });
        EXPECT_NE(e.find("nests deeper than 128 levels"), std::string::npos) << e;
    }
    EXPECT_NE(errorOf([&] { parseJson("{\"a\":\n" + nested(200, '[', ']') + "}"); }).find("(line 2)"), std::string::npos);
    // Brackets inside strings and comments do not count.
    EXPECT_NO_THROW(parseJson("[\"" + std::string(1000, '[') + "\"]"));
    EXPECT_NO_THROW(parseJson("/* [[[[ */ [1] // {{{{", true));
    EXPECT_NE(errorOf([] { parseJson("{\"a\": }"); }).find("parse error at line 1"), std::string::npos);
    // A number past a double's range is an error of the text too, not an exception of the library.
    EXPECT_NE(errorOf([] { parseJson("{\"a\": 1e400}"); }).find("number overflow"), std::string::npos);
}

TEST(Json, DeepSettingsAndContentFilesAreRefusedNamingTheFile) {
    gv::test::TempDir dir;
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    };
    Settings s;
    const std::string fine = write("fine.json", R"({"server": {"port": 1, "deep": {"x": [1, [2]]}}, "t": "v"})");
    s.loadFile(fine);
    EXPECT_EQ(s.get("server.port"), "1");
    EXPECT_EQ(s.get("server.deep.x"), "[1,[2]]");
    EXPECT_EQ(s.get("t"), "v");

    const std::string objects = write("objects.json", nested(200000, '{', '}'));
    EXPECT_EQ(errorOf([&] { s.loadFile(objects); }), "settings file " + objects + ": nests deeper than 128 levels (line 1)");
    const std::string arrays = write("arrays.json", "{\"a\": " + nested(300000, '[', ']') + "}");
    EXPECT_EQ(errorOf([&] { s.loadFile(arrays); }), "settings file " + arrays + ": nests deeper than 128 levels (line 1)");

    const std::string content = write("deep.prefab.json", nested(300000, '[', ']'));
    EXPECT_EQ(errorOf([&] { Resources::parseJsonFile(content); }),
              "malformed JSON in " + content + ": nests deeper than 128 levels (line 1)");
}
