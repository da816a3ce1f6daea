// The tile grid's cell store (any cells, in any order, with the tiles they copy), which cells
// can show in a view, and what a frame over a large map sends to draw.
#include "platform/components/camera.hpp"
#include "platform/components/render.hpp"
#include "platform/core/draw.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_error.hpp"
#include "platform/core/render_backend.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace gv;

namespace {

// Holds a TileGrid against simpler references: a std::map for its contents, a corner-by-corner
// projection for its visible range and a count of quads for what a frame draws. The fixture loads
// an empty scene and puts one empty grid in it; the scene list must be set before the load, and
// the scene loaded before an object can be created there. The visible range is first tested alone
// through cellsWithin, then through whole frames. The frame test makes an engine of its own, with
// a counting renderer, a camera and a filled map.
struct GridFixture : ::testing::Test {
    Engine engine;
    TileGrid* grid = nullptr;
    std::shared_ptr<Texture> tex = std::make_shared<Texture>(16, 16);

    GridFixture() {
        engine.setSceneList({{"grid", [](Scene&) {}}});
        engine.loadScene(0);
        grid = &engine.scene()->createObject("grid").addComponent<TileGrid>();
    }
    std::shared_ptr<Sprite> sprite(float ppu = 16) {
        return Sprite::create(tex, 0, 0, 16, 16, {0.5f, 0.5f}, ppu);
    }
};

// The fixed seed repeats the same 4000 steps on each run. They fall on 121 x 121 = 14,641 cells,
// so many hit a cell drawn before and overwrite or clear it, and some clears hit a cell that was
// never set.
TEST_F(GridFixture, CellsSetInAnyOrderReadBackAsAMapWould) {
    // Random cells around the origin, set, overwritten and cleared, against a std::map model.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(-60, 60), pick(0, 9);
    // A null sprite is a tile like the others: its cell counts as set and must read back non-null.
    std::vector<std::shared_ptr<Sprite>> sprites{sprite(), sprite(), nullptr};
    std::map<std::pair<int, int>, TileData> model;
    for (int i = 0; i < 4000; ++i) {
        const Vec3i c{coord(rng), coord(rng), 0};
        if (pick(rng) == 0) {
            grid->clearTile(c);
            model.erase({c.x, c.y});
        } else {
            // Three sprites by two colours make at most six different tiles, so thousands of cells
            // share a few of them.
            const TileData t{sprites[static_cast<std::size_t>(pick(rng) % 3)], Color(0, 1, static_cast<float>(pick(rng) % 2), 1)};
            grid->setTile(c, t);
            model[{c.x, c.y}] = t;
        }
    }
    EXPECT_EQ(grid->tileCount(), model.size());
    // Goes two cells past the drawn range on each side, where getTile must return null.
    for (int x = -62; x <= 62; ++x)
        for (int y = -62; y <= 62; ++y) {
            const TileData* t = grid->getTile({x, y, 0});
            auto it = model.find({x, y});
            // Has to be an ASSERT: with a tile the model lacks, the next check would dereference
            // the map's end iterator.
            ASSERT_EQ(t != nullptr, it != model.end()) << x << ", " << y;
            if (t) {
                EXPECT_TRUE(*t == it->second) << x << ", " << y;
            }
        }
    // Whole-grid walks go by column, then by row, like the map.
    std::vector<std::pair<int, int>> order;
    grid->forEachTile([&](int x, int y, const TileData&) { order.emplace_back(x, y); });
    std::vector<std::pair<int, int>> expected;
    for (auto& [cell, tile] : model) expected.push_back(cell);
    EXPECT_EQ(order, expected);
}

// A weak_ptr watches the sprite without keeping it alive. Once the inner block ends, the cells of
// the grid are what holds it, so its expiry shows when the grid lets go.
TEST_F(GridFixture, ATileNoCellShowsIsLetGoAndItsSlotReused) {
    std::weak_ptr<Sprite> first;
    {
        auto s = sprite();
        first = s;
        for (int x = 0; x < 10; ++x) grid->setTile({x, 0, 0}, {s, {}});
    }
    // Each call makes a new sprite, so cells 0 to 8 now show nine different tiles.
    for (int x = 0; x < 9; ++x) grid->setTile({x, 0, 0}, {sprite(), {}});
    EXPECT_FALSE(first.expired()); // cell 9 still shows it
    grid->clearTile({9, 0, 0});
    EXPECT_TRUE(first.expired());
    // Changing a cell's tile over and over does not pile up kinds.
    const std::uint32_t slots = grid->kindSlots();
    // A thousand different reds pass through cell 0, each leaving its predecessor without a cell.
    for (int i = 0; i < 1000; ++i) grid->setTile({0, 0, 0}, {nullptr, Color(static_cast<float>(i) / 1000, 0, 0, 1)});
    // The one extra slot allows for a new tile being stored before the one it replaces is
    // released.
    EXPECT_LE(grid->kindSlots(), slots + 1);
    EXPECT_EQ(grid->tileCount(), 9u);
}

TEST_F(GridFixture, ACellTooFarFromTheOthersIsRefusedAndChangesNothing) {
    grid->setTile({0, 0, 0}, {sprite(), {}});
    // 1 << 20 is 1,048,576, so a rectangle covering both cells would hold about 1.1 trillion of
    // them. The checks below show that the refused call left the count, the far cell and the first
    // tile as they were.
    EXPECT_THROW(grid->setTile({1 << 20, 1 << 20, 0}, {sprite(), {}}), GameError);
    EXPECT_EQ(grid->tileCount(), 1u);
    EXPECT_EQ(grid->getTile({1 << 20, 1 << 20, 0}), nullptr);
    EXPECT_NE(grid->getTile({0, 0, 0}), nullptr);
    // Far from nothing is fine: an empty grid starts where its first tile is.
    TileGrid& other = engine.scene()->createObject("other").addComponent<TileGrid>();
    // Both coordinates still fit a 32-bit int, but lie close enough to its ends that adding a few
    // hundred million would overflow.
    other.setTile({-2000000000, 2000000000, 0}, {sprite(), {}});
    EXPECT_NE(other.getTile({-2000000000, 2000000000, 0}), nullptr);
}

// The cells whose tile overlaps the screen rectangle, found by projecting each cell's tile.
CellRect seenByProjection(const TileGrid& g, const Mat4& m, float w, float h, float tileCells) {
    // Starts inside out, so the first cell seen sets all four sides. If none is seen, x0 stays
    // above x1, which the caller reads as an empty result.
    CellRect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    // Walks the whole stored rectangle and never asks whether a cell holds a tile, so empty cells
    // count as well.
    const CellRect all = g.storedCells();
    const float half = tileCells / 2;
    for (int x = all.x0; x <= all.x1; ++x)
        for (int y = all.y0; y <= all.y1; ++y) {
            float sx0 = 1e30f, sx1 = -1e30f, sy0 = 1e30f, sy1 = -1e30f;
            for (float dx : {-half, half})
                for (float dy : {-half, half}) {
                    // A tile is centred on its cell: with tileCells 3, half is 1.5 and the tile of
                    // cell 0 reaches from -1 to 2 in cells. The matrix gives pixels directly, so
                    // there is no divide by w.
                    const Vec4 p = m * Vec4((x + 0.5f + dx) * g.cellSize.x, (y + 0.5f + dy) * g.cellSize.y, 0, 1);
                    sx0 = std::min(sx0, p.x), sx1 = std::max(sx1, p.x), sy0 = std::min(sy0, p.y), sy1 = std::max(sy1, p.y);
                }
            // The comparisons are strict, so a tile that just touches the edge of the screen
            // counts as seen.
            if (sx1 < 0 || sy1 < 0 || sx0 > w || sy0 > h) continue;
            r = {std::min(r.x0, x), std::min(r.y0, y), std::max(r.x1, x), std::max(r.y1, y)};
        }
    return r;
}

TEST_F(GridFixture, CellsWithinAViewAreThoseItsTilesCanShowIn) {
    grid->cellSize = {1.25f, 1.25f};
    struct Case {
        const char* what;
        float angle, scale, tileCells; // turn of the grid, pixels per unit, tile size in cells
        Vec2 shift;                    // screen position of the grid's origin
    };
    const Case cases[] = {
        {"straight", 0, 20, 1, {-310.3f, 97.7f}},
        {"a quarter turn, as the world map", 90, 20, 1, {613.1f, 211.9f}},
        {"turned back and zoomed out", -90, 3.3f, 1, {120.2f, 400.4f}},
        {"tiles three cells wide", 90, 20, 3, {613.1f, 211.9f}},
        {"grid off the view", 0, 20, 1, {5000.5f, 5000.5f}},
    };
    for (const Case& c : cases) {
        grid->reserve({-150, -150, 150, 150});
        // Picks the pixels per unit that make the 16-pixel sprite tileCells wide: 16 / 1.25 = 12.8
        // gives 1.25 units, one cell; divided by 3 it gives 3.75 units, three cells.
        const auto s = sprite(16 / 1.25f / c.tileCells);
        // Each case sets the same 31 diagonal cells, so no tile of the previous case's size is
        // left in the grid.
        for (int x = -150; x <= 150; x += 10) grid->setTile({x, x, 0}, {s, {}});
        const float rad = glm::radians(c.angle);
        Mat4 m(1);
        // The columns say where the grid's axes go on a screen whose y runs down. At angle 0, x
        // goes to (scale, 0) and y to (0, -scale); at 90, x goes to (0, -scale) and y to (-scale,
        // 0).
        m[0] = Vec4(std::cos(rad) * c.scale, -std::sin(rad) * c.scale, 0, 0);
        m[1] = Vec4(-std::sin(rad) * c.scale, -std::cos(rad) * c.scale, 0, 0);
        m[3] = Vec4(c.shift.x, c.shift.y, 0, 1);
        const CellRect got = grid->cellsWithin(m, 640, 360);
        const CellRect want = seenByProjection(*grid, m, 640, 360, c.tileCells);
        if (want.x0 > want.x1) {
            EXPECT_TRUE(got.empty()) << c.what;
            continue;
        }
        // All four sides must match exactly: a cell too few would leave a hole at the edge, a cell
        // too many would be needless work.
        EXPECT_EQ(std::tie(got.x0, got.y0, got.x1, got.y1), std::tie(want.x0, want.y0, want.x1, want.y1)) << c.what;
    }
    // Seen edge-on, nothing shows.
    Mat4 flat(1);
    // With its second column zero, the grid's y moves nothing on screen and the matrix has no
    // inverse.
    flat[1] = Vec4(0, 0, 0, 0);
    EXPECT_TRUE(grid->cellsWithin(flat, 640, 360).empty());
}

// A drawing backend that only counts the quads a frame hands it.
struct CountingBackend : RenderBackend, DrawContext {
    Vec2i size{1280, 720};
    long quads = 0;
    // The object is its own draw context. Setting the count to zero here makes quads the number
    // for the latest frame alone.
    DrawContext& beginFrame(const Color&) override {
        quads = 0;
        setProjection(Mat4(1), 1, Vec2(size));
        return *this;
    }
    void endFrame() override {}
    Vec2i viewSize() const override { return size; }
    void screenshot(const std::string&) override {}
    // Counts one per call, whatever the number of points.
    void polygon(const std::shared_ptr<Texture>&, int, const Vec2[], const Vec2[], const Color&, BlendMode) override { ++quads; }
    void silhouettePolygon(const std::shared_ptr<Texture>&, int, const Vec2[], const Vec2[], const Color&) override { ++quads; }
    void softDotQuad(const Vec2[4], const Color&, BlendMode) override { ++quads; }
    std::optional<TextImage> text(const std::string&, int, int, TextAlign) override { return std::nullopt; }
    void textQuad(const TextImage&, const Vec2[4], const Color&) override { ++quads; }
};

TEST(TileGridFrame, AFrameOverALargeMapSendsOnlyTheTilesUnderTheView) {
    // A 1000 x 1000 map of opaque one-cell tiles; the camera shows about 18 x 10 cells of it.
    Engine engine;
    auto owned = std::make_unique<CountingBackend>();
    // Taken before the move: the engine then owns the backend, which stays at the same address, so
    // the reference holds as long as the engine does.
    CountingBackend& backend = *owned;
    engine.setRenderer(std::move(owned));
    Camera* cam = nullptr;
    engine.setSceneList({{"map", [&](Scene& s) {
                              // This runs inside loadScene, so cam is null until the scene is
                              // loaded.
                              auto& c = s.createObject("Main Camera");
                              c.transform().setPosition({0, 0, -10});
                              cam = &c.addComponent<Camera>();
                              auto tex = std::make_shared<Texture>(16, 16);
                              std::fill(tex->mutablePixels().begin(), tex->mutablePixels().end(), std::uint8_t{255});
                              TileGrid& grid = s.createObject("grid").addComponent<TileGrid>();
                              grid.reserve({0, 0, 999, 999});
                              const TileData kinds[] = {{Sprite::create(tex, 0, 0, 16, 16, {0.5f, 0.5f}, 16), {}},
                                                        {Sprite::create(tex, 0, 0, 16, 16, {0.5f, 0.5f}, 16), Color(1, 0, 0, 1)}};
                              // A step of one cell in x or y changes x * 7 + y by an odd number,
                              // so neighbouring cells always show different tiles.
                              for (int y = 0; y < 1000; ++y)
                                  for (int x = 0; x < 1000; ++x) grid.setTile({x, y, 0}, kinds[(x * 7 + y) % 2]);
                          }}});
    engine.loadScene(0);
    struct Case {
        const char* what;
        Vec2 at;    // camera position in cells
        float size; // half the view height in cells
        long atLeast, atMost;
    };
    // Every cell under the view is drawn; at most one more ring of cells around it.
    const float w = 1280.0f / 720;
    auto cellsAcross = [](float span) { return static_cast<long>(std::ceil(span)); };
    // At half height 5 the view is 10 cells high and 17.8 wide, rounded up to 18: at least 18 * 10
    // = 180 quads, at most 21 * 13 = 273. At 20 it is 72 * 40 = 2880 to 75 * 43 = 3225. At the
    // corner a quarter is left, 9 * 5 = 45 to 11 * 7 = 77.
    const Case cases[] = {
        {"over the middle", {500, 500}, 5, cellsAcross(10 * w) * 10, (cellsAcross(10 * w) + 3) * 13},
        {"zoomed out", {500, 500}, 20, cellsAcross(40 * w) * 40, (cellsAcross(40 * w) + 3) * 43},
        {"over a corner: a quarter of the view", {0, 0}, 5, cellsAcross(5 * w) * 5, (cellsAcross(5 * w) + 2) * 7},
        {"beside the map", {-100, -100}, 5, 0, 0},
    };
    for (const Case& c : cases) {
        cam->transform().setPosition({c.at.x, c.at.y, -10});
        cam->orthographicSize = c.size;
        engine.frame();
        EXPECT_GE(backend.quads, c.atLeast) << c.what;
        EXPECT_LE(backend.quads, c.atMost) << c.what;
    }
}

} // namespace
