// The image database reader against small database files made for each test.
#include "assets/DB.hpp"
#include "platform/components/render.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_error.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace gv::test {
namespace {

// A w x h picture of one colour as PNG bytes.
std::vector<std::uint8_t> png(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Four bytes a pixel; alpha is fixed at 255 so that the colour read back is exactly the one
    // given.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4));
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = 255;
    }
    return Texture::encodePng(w, h, rgba.data());
}

// The fixture writes rows through its own SQLite connection, while `DB` finds the same file
// through the engine's `images.database` setting and opens a connection of its own.
class ImageDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests that run in parallel from sharing a file.
        path_ = std::filesystem::temp_directory_path() /
                ("gv_db_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
        // A file left by an aborted run would make `CREATE TABLE` fail.
        std::filesystem::remove(path_);
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db_), SQLITE_OK);
        exec("CREATE TABLE Image (Id INTEGER PRIMARY KEY, ImageName TEXT, ImageData BLOB)");
        engine_.settings().set("images.database", "URI=file:" + path_.string());
    }
    void TearDown() override {
        sqlite3_close(db_);
        std::filesystem::remove(path_);
    }
    void exec(const std::string& sql) { ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
    void addImage(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db_, "INSERT INTO Image (ImageName, ImageData) VALUES (?, ?)", -1, &st, nullptr), SQLITE_OK);
        sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(st, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
        // An unfinalized statement would make `sqlite3_close` in `TearDown` refuse to close.
        sqlite3_finalize(st);
    }

    Engine engine_;
    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
};

TEST_F(ImageDatabase, ReadsTextureAndSpriteAndLeavesTheConnectionClosed) {
    addImage("pz4", png(400, 200, 200, 10, 10));
    auto tex = DB::readImage("pz4");
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), 400);
    EXPECT_EQ(tex->height(), 200);
    EXPECT_FALSE(DB::dbcon().isOpen());
    EXPECT_EQ(DB::dbcon().path(), path_.string());

    auto sprite = DB::readSprite("pz4", 200);
    EXPECT_EQ(sprite->texture()->filterMode, FilterMode::Point);
    EXPECT_FLOAT_EQ(sprite->width, 400);
    EXPECT_FLOAT_EQ(sprite->height, 200);
    EXPECT_FLOAT_EQ(sprite->pivot.x, 0.5f);
    EXPECT_FLOAT_EQ(sprite->pivot.y, 0.5f);
    EXPECT_FLOAT_EQ(sprite->pixelsPerUnit, 200);
    // 400 x 200 pixels at 200 pixels per unit are 2 x 1 units.
    EXPECT_EQ(sprite->worldSize(), Vec2(2, 1));

    // Each read gives a texture of its own, through an instance as well.
    DB db;
    auto again = db.readTex("pz4");
    ASSERT_TRUE(again);
    EXPECT_NE(again.get(), tex.get());
}

TEST_F(ImageDatabase, MissingNameGivesNothingAndSpriteReadFails) {
    addImage("pz4", png(4, 4, 0, 0, 0));
    const int opensBefore = DB::dbcon().openCount();
    EXPECT_FALSE(DB::readImage("tiger"));
    EXPECT_FALSE(DB::readImage("PZ4")); // names compare exactly
    EXPECT_FALSE(DB::dbcon().isOpen());
    // Both misses opened the file again, so a missing name is not remembered.
    EXPECT_EQ(DB::dbcon().openCount(), opensBefore + 2);
    EXPECT_THROW(DB::readSprite("tiger", 200), GameError);
}

TEST_F(ImageDatabase, PicturesAreSharedUntilTheFileChanges) {
    addImage("pz4", png(4, 4, 255, 0, 0));
    auto first = DB::readImage("pz4");
    ASSERT_TRUE(first);
    const int opens = DB::dbcon().openCount();
    auto second = DB::readImage("pz4");
    ASSERT_TRUE(second);
    EXPECT_NE(second.get(), first.get());
    // Two texture objects, one set of decoded pixels: the second read hands out a new object over
    // the same store and does not open the file.
    EXPECT_EQ(second->store(), first->store()); // decoded once
    EXPECT_EQ(second->name, "pz4");
    EXPECT_EQ(DB::dbcon().openCount(), opens);
    // A caller that changes its texture keeps the change to itself.
    first->mutablePixels()[0] = 0;
    // The write above must have given `first` pixels of its own; had it reached the shared store,
    // red would be 0 here.
    EXPECT_EQ(DB::readImage("pz4")->pixel(0, 3), Color(1, 0, 0, 1));
    // A change of the file is seen by the next read.
    addImage("pz4", png(8, 8, 0, 0, 255));
    auto changed = DB::readImage("pz4");
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->width(), 8);
    // The changed file costs exactly one more open. The new row also wins over the 4 x 4 one,
    // since the later row of a name counts.
    EXPECT_EQ(DB::dbcon().openCount(), opens + 1);
    exec("DELETE FROM Image");
    EXPECT_FALSE(DB::readImage("pz4"));
}

TEST_F(ImageDatabase, LastOfTwoRowsWins) {
    addImage("bg", png(8, 8, 255, 0, 0));
    addImage("bg", png(16, 8, 0, 0, 255));
    auto tex = DB::readImage("bg");
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), 16);
    EXPECT_EQ(tex->pixel(0, 0), Color(0, 0, 1, 1));
}

TEST_F(ImageDatabase, NameWithQuoteIsLookedUpLiterally) {
    addImage("o'brien", png(10, 5, 0, 255, 0));
    // This row would be found if the name were cut at the quote, and the picture would be 3 wide
    // instead of 10. Pasted into the SQL text, the longer name below would match every row.
    addImage("o", png(3, 3, 0, 0, 0));
    auto tex = DB::readImage("o'brien");
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), 10);
    EXPECT_FALSE(DB::readImage("o' OR '1'='1"));
    EXPECT_FALSE(DB::readImage("o'"));
}

TEST_F(ImageDatabase, BadDataOrBadFileFailsWithAnError) {
    // The value is text, not an encoded picture, so the row is found and the decoding fails. The
    // connection must be closed on this path too.
    exec("INSERT INTO Image (ImageName, ImageData) VALUES ('text', 'not a picture')");
    EXPECT_THROW(DB::readImage("text"), GameError);
    EXPECT_FALSE(DB::dbcon().isOpen());

    // A missing table is an error, unlike a missing name, which gives an empty result.
    exec("DROP TABLE Image");
    EXPECT_THROW(DB::readImage("pz4"), GameError);

    engine_.settings().set("images.database", (path_.parent_path() / "no_such_dir" / "x.db").string());
    EXPECT_THROW(DB::readImage("pz4"), GameError);
    EXPECT_FALSE(DB::dbcon().isOpen());
}

TEST(ImageDatabasePath, ConnectionStringOrPlainPath) {
    // Only `URI=file:` is taken off, so the two slashes after it stay. A value without that prefix
    // is used as it is.
    EXPECT_EQ(DB::connectionStringToPath("URI=file://data/user/0/x/databases/ww2_data.db"),
              "//data/user/0/x/databases/ww2_data.db");
    EXPECT_EQ(DB::connectionStringToPath("URI=file:/tmp/a.db"), "/tmp/a.db");
    EXPECT_EQ(DB::connectionStringToPath("/tmp/b.db"), "/tmp/b.db");
    EXPECT_EQ(Settings::defaults().get("images.database"),
              "URI=file://data/user/0/com.brackwater.DUVO.Sundermere/databases/ww2_data.db");
}

} // namespace
} // namespace gv::test
