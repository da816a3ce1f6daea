// The UI font is found through the content (fonts.json), not at a path fixed in the build.
#include "platform/core/game_error.hpp"
#include "platform/io/resources.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace gv;
using gv::test::TempDir;

TEST(UiFont, TheFirstCandidateThatExistsWins) {
    TempDir dir;
    std::filesystem::create_directories(dir / "fonts");
    // One byte is enough, since the choice rests on the file being there and not on its being a
    // readable font.
    std::ofstream(dir / "fonts/Own.ttf") << "x";
    const std::string system = (dir / "system.ttf").string();
    std::ofstream(system) << "x";
    const struct {
        std::string list;
        std::string found; // empty: no font
    } cases[] = {
        {R"(["fonts/Missing.ttf", "fonts/Own.ttf", ")" + system + "\"]", (dir / "fonts/Own.ttf").string()},
        {R"(["/nonexistent/a.ttf", ")" + system + "\"]", system},
        {R"(["fonts/Missing.ttf", "/nonexistent/a.ttf"])", ""},
        {R"(["../outside.ttf"])", ""},
        {R"("fonts/Own.ttf")", ""}, // not a list
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        // The temporary stream closes at the end of this statement, so the list is on disk before
        // Resources is built. Opening the file again truncates the list of the case before.
        std::ofstream(dir / "fonts.json") << "{\"ui\": " << c.list << "}";
        Resources res({dir.path()});
        if (c.found.empty()) {
            EXPECT_THROW(res.uiFont(), GameError);
        } else {
            EXPECT_EQ(res.uiFont().string(), c.found);
        }
    }
    // The root is now the fonts folder, which holds Own.ttf but no fonts.json: a font file lying
    // there is not enough without a list that names it.
    Resources none({dir.path() / "fonts"});
    EXPECT_THROW(none.uiFont(), GameError); // no fonts.json
}

TEST(UiFont, TheShippedContentNamesAFontThatExists) {
    Resources res({std::filesystem::path(GV_SOURCE_DIR) / "content"});
    EXPECT_TRUE(std::filesystem::is_regular_file(res.uiFont()));
}
