// Room on atlas pages: shelves filled left to right, holes reused, empty pages started again.
#include "platform/backend/atlas.hpp"
#include "platform/core/game_error.hpp"

#include <gtest/gtest.h>

using namespace gv;

namespace {

struct At {
    int page, x, y;
};

::testing::AssertionResult placedAt(const ShelfPacker::Place& p, At want) {
    if (p.page == want.page && (p.page < 0 || (p.x == want.x && p.y == want.y))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "placed on page " << p.page << " at (" << p.x << ", " << p.y << "), want page "
                                         << want.page << " at (" << want.x << ", " << want.y << ")";
}

} // namespace

TEST(ShelfPacker, FillsShelvesThenOpensPages) {
    ShelfPacker packer(20);
    struct Case {
        int w, h;
        At want;
    } cases[] = {
        {10, 10, {0, 0, 0}},   // opens the first shelf
        {10, 8, {0, 10, 0}},   // fits beside it
        {6, 6, {0, 0, 10}},    // too wide for the first shelf: a new one, not in a shelf over twice its height
        {6, 6, {0, 6, 10}},
        {20, 4, {0, 0, 16}},   // the last four rows
        {10, 10, {1, 0, 0}},   // no room left on page 0
        {21, 1, {-1, 0, 0}},   // larger than a page: no place at all
        {0, 5, {-1, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_TRUE(placedAt(packer.place(c.w, c.h), c.want)) << c.w << "x" << c.h;
    EXPECT_EQ(packer.pageCount(), 2);
    EXPECT_EQ(packer.placedOn(0), 5);
    EXPECT_THROW(ShelfPacker(0), GameError);
}

TEST(ShelfPacker, RoomGivenBackIsReusedAndAnEmptyPageStartsAgain) {
    ShelfPacker packer(16);
    const auto a = packer.place(8, 8), b = packer.place(8, 8), c = packer.place(16, 8);
    ASSERT_EQ(packer.pageCount(), 1);
    packer.release(a);
    // A smaller rectangle takes the hole, one too large for it does not.
    EXPECT_TRUE(placedAt(packer.place(16, 4), {1, 0, 0}));
    const auto small = packer.place(6, 7);
    EXPECT_TRUE(placedAt(small, {0, 0, 0}));
    EXPECT_GE(small.w, 6);
    EXPECT_GE(small.h, 7);
    // Everything on page 0 given back: a page-sized rectangle fits there again.
    for (const auto& p : {small, b, c}) packer.release(p);
    EXPECT_EQ(packer.placedOn(0), 0);
    EXPECT_TRUE(placedAt(packer.place(16, 16), {0, 0, 0}));
}

TEST(ShelfPacker, AShortPictureTakesTheLowestShelfItFitsLeavingTallShelvesForTallPictures) {
    // Two shelves, 512 and 300 high, with room on both; then four 300-high pictures and four
    // 512-high ones. Put on the lowest shelf that fits, the short ones leave the tall shelf's room
    // to the tall ones and everything fits on one page; put on the tallest, they take that room
    // and the tall pictures need a second page.
    ShelfPacker packer(1024);
    EXPECT_TRUE(placedAt(packer.place(600, 512), {0, 0, 0}));
    EXPECT_TRUE(placedAt(packer.place(600, 300), {0, 0, 512}));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(placedAt(packer.place(100, 300), {0, 600 + 100 * i, 512})) << i;
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(placedAt(packer.place(100, 512), {0, 600 + 100 * i, 0})) << i;
    EXPECT_EQ(packer.pageCount(), 1);
}

TEST(ShelfPacker, APageStartsSmallAndGrowsBeforeAnotherOpensKeepingWhatIsOnIt) {
    ShelfPacker packer(1024, 256);
    EXPECT_TRUE(placedAt(packer.place(200, 100), {0, 0, 0}));
    EXPECT_EQ(packer.pageSide(0), 256);
    // Neither beside nor below at 256: the page doubles, the first rectangle stays.
    EXPECT_TRUE(placedAt(packer.place(200, 200), {0, 0, 100}));
    EXPECT_EQ(packer.pageSide(0), 512);
    EXPECT_TRUE(placedAt(packer.place(600, 300), {0, 0, 300}));
    EXPECT_EQ(packer.pageSide(0), 1024);
    EXPECT_TRUE(placedAt(packer.place(1000, 700), {1, 0, 0}));
    EXPECT_EQ(packer.pageSide(1), 1024) << "a new page starts as large as its first rectangle needs";
    EXPECT_EQ(packer.pageCount(), 2);
}
