/*
 * Holds the data side of drawing: tile grid storage and culling, per-renderer materials, and the
 * reading of sprites, materials and textures from JSON. A tile grid keeps one small number per
 * cell in a rectangular array, and that number points into a table of distinct tiles counted by
 * use. Setting a tile first makes the array cover the cell, then finds or adds the tile's kind,
 * then releases the old one. Drawing code can ask which cells a view may show. The JSON readers go
 * through the current engine's resources, so an engine must exist when they run.
 */
#include "platform/render.hpp"

#include "platform/engine.hpp"
#include "platform/resources.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace gv {

Material& SurfaceRenderer::material() {
    // A use count above one means somebody else holds this material too, so it is cloned before a
    // changeable reference goes out; otherwise a colour set here would show on the other holders.
    if (materials.empty()) materials.push_back(std::make_shared<Material>());
    else if (materials[0].use_count() > 1) materials[0] = materials[0]->clone(); // own copy, like an instance
    return *materials[0];
}

Vec3 TileGrid::cellToWorld(const Vec3i& c) const {
    return transform().transformPoint({c.x * cellSize.x, c.y * cellSize.y, 0});
}

Vec3 TileGrid::getCellCenterWorld(const Vec3i& c) const {
    return transform().transformPoint({(c.x + 0.5f) * cellSize.x, (c.y + 0.5f) * cellSize.y, 0});
}

Vec3i TileGrid::worldToCell(const Vec3& world) const {
    const Vec3 l = transform().inverseTransformPoint(world);
    // Floor, not a plain cast, keeps cells left of and below the origin apart: with cells 1 wide,
    // local x -0.5 gives cell -1, where a cast would give 0.
    return {static_cast<int>(std::floor(l.x / cellSize.x)), static_cast<int>(std::floor(l.y / cellSize.y)), 0};
}

// Makes the array cover `want` and never shrinks it. Growing replaces the array, so a reference to
// a cell taken earlier no longer holds afterwards.
void TileGrid::cover(const CellRect& want) {
    if (!rect_.empty() && rect_.contains(want.x0, want.y0) && rect_.contains(want.x1, want.y1)) return;
    CellRect exact = rect_.empty() ? want
                                   : CellRect{std::min(rect_.x0, want.x0), std::min(rect_.y0, want.y0),
                                              std::max(rect_.x1, want.x1), std::max(rect_.y1, want.y1)};
    // Tested before anything is changed, so a throw leaves the grid as it was.
    if (exact.area() > MaxCells)
        throw GameError("tile grid: the cell (" + std::to_string(want.x0) + ", " + std::to_string(want.y0) +
                        ") lies too far from the other tiles (more than " + std::to_string(MaxCells) + " cells)");
    // Grow by at least the current extent on each side that grows, so cells set one by one outward
    // cost amortised constant time; without slack when that would pass the limit.
    CellRect grown = exact;
    if (!rect_.empty()) {
        const int w = rect_.x1 - rect_.x0 + 1, h = rect_.y1 - rect_.y0 + 1;
        auto extend = [](int edge, int by) {
            // Added in 64 bits and clamped, because an edge near the int limits would overflow in
            // int arithmetic.
            const std::int64_t v = static_cast<std::int64_t>(edge) + by;
            return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
        };
        if (exact.x0 < rect_.x0) grown.x0 = std::min(exact.x0, extend(rect_.x0, -w));
        // With columns 0 to 9 stored and column 10 wanted, the right edge goes to 9 + 10 = 19, so
        // the next nine columns need no copying.
        if (exact.x1 > rect_.x1) grown.x1 = std::max(exact.x1, extend(rect_.x1, w));
        if (exact.y0 < rect_.y0) grown.y0 = std::min(exact.y0, extend(rect_.y0, -h));
        if (exact.y1 > rect_.y1) grown.y1 = std::max(exact.y1, extend(rect_.y1, h));
        if (grown.area() > MaxCells) grown = exact;
    }
    // Cells outside the old rectangle keep this NoTile value.
    std::vector<std::uint32_t> cells(static_cast<std::size_t>(grown.area()), NoTile);
    const std::size_t newWidth = static_cast<std::size_t>(grown.x1 - grown.x0 + 1);
    if (!rect_.empty()) {
        const std::size_t oldWidth = static_cast<std::size_t>(rect_.x1 - rect_.x0 + 1);
        for (int y = rect_.y0; y <= rect_.y1; ++y) {
            const auto* from = &cells_[static_cast<std::size_t>(y - rect_.y0) * oldWidth];
            // Rows are copied one by one because the row width changes. If the left edge moved
            // from 0 to -10, each old row lands 10 entries into its new row.
            auto* to = &cells[static_cast<std::size_t>(y - grown.y0) * newWidth + static_cast<std::size_t>(rect_.x0 - grown.x0)];
            std::copy(from, from + oldWidth, to);
        }
    }
    cells_ = std::move(cells);
    rect_ = grown;
}

void TileGrid::reserve(const CellRect& cells) {
    // Covering a known area once spares the repeated copies of growing cell by cell; an empty
    // rectangle is ignored.
    if (!cells.empty()) cover(cells);
}

// Returns the index of the kind with this sprite and colour, adding it with zero uses if it is
// new. The caller must count the use, as setTile does, since a kind is freed only when its count
// drops back to zero.
std::uint32_t TileGrid::kindOf(const TileData& tile) {
    // A map sets its few tiles over and over: a small cache by sprite answers most look-ups with
    // one comparison; the table by sprite answers the rest.
    const std::uint64_t h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(tile.sprite.get())) * 0x9E3779B97F4A7C15ull;
    std::uint32_t& recent = recentKinds_[static_cast<std::size_t>(h >> 58)];
    // Releasing a kind does not clear this cache, so a remembered index may point to a freed or
    // reused slot. The use count and the full comparison catch both.
    if (recent != NoTile && kinds_[recent].uses > 0 && kinds_[recent].tile == tile) return recent;
    auto& sameSprite = kindsBySprite_[tile.sprite.get()];
    for (std::uint32_t k : sameSprite)
        if (kinds_[k].tile.color == tile.color) return recent = k;
    std::uint32_t k;
    if (!freeKinds_.empty()) {
        k = freeKinds_.back();
        freeKinds_.pop_back();
        // A freed slot's count is already zero, so only the tile needs filling in.
        kinds_[k].tile = tile;
    } else {
        k = static_cast<std::uint32_t>(kinds_.size());
        kinds_.push_back(Kind{tile, 0});
    }
    sameSprite.push_back(k);
    return recent = k;
}

// Takes one use away from a kind that has at least one.
void TileGrid::release(std::uint32_t k) {
    if (--kinds_[k].uses > 0) return;
    // No cell shows it any more: forget the tile (and its sprite) and reuse the slot.
    auto it = kindsBySprite_.find(kinds_[k].tile.sprite.get());
    if (it != kindsBySprite_.end()) {
        // Look-ups in this list compare colours only, so an index left behind could match a wrong
        // tile once its slot is reused.
        std::erase(it->second, k);
        if (it->second.empty()) kindsBySprite_.erase(it);
    }
    // Comes after the look-up above, which still needs the sprite pointer as its key.
    kinds_[k].tile = TileData{};
    freeKinds_.push_back(k);
}

void TileGrid::setTile(const Vec3i& c, const TileData& tile) {
    if (!rect_.contains(c.x, c.y)) cover({c.x, c.y, c.x, c.y});
    // Taken after cover, which may have replaced the array.
    std::uint32_t& cell = cells_[index(c.x, c.y)];
    const std::uint32_t k = kindOf(tile);
    // Setting the same tile on its only cell takes the count 1, 2, 1; releasing first would reach
    // 0 and free the kind still needed.
    ++kinds_[k].uses; // before releasing the old kind, which may be the same one
    if (cell != NoTile) release(cell);
    else ++count_;
    cell = k;
    ++version_;
}

void TileGrid::clearTile(const Vec3i& c) {
    // Counts up even when the cell holds nothing, so a new version does not prove that a tile
    // changed.
    ++version_;
    if (!rect_.contains(c.x, c.y)) return;
    std::uint32_t& cell = cells_[index(c.x, c.y)];
    if (cell == NoTile) return;
    release(cell);
    cell = NoTile;
    --count_;
}

// The pointer leads to the kind shared by equal tiles, not to a copy for this cell. Use it before
// the next change to the grid, as a freed slot is overwritten.
const TileData* TileGrid::getTile(const Vec3i& c) const {
    const std::uint32_t k = kindAt(c.x, c.y);
    return k == NoTile ? nullptr : &kinds_[k].tile;
}

// Gives the furthest overhang of the tiles in use, in cells. A sprite 128 pixels wide at 100 per
// unit with a centred pivot extends 0.64 each way; in a cell 1 wide that passes the edge by 0.14.
Vec2 TileGrid::tileReach() const {
    Vec2 reach{0, 0};
    for (const Kind& k : kinds_) {
        if (k.uses == 0 || !k.tile.sprite) continue;
        const Sprite& s = *k.tile.sprite;
        // The sprite sits with its pivot on the cell centre; how far past half a cell does it go?
        const float left = s.pivot.x * s.width / s.pixelsPerUnit, right = (1 - s.pivot.x) * s.width / s.pixelsPerUnit;
        const float down = s.pivot.y * s.height / s.pixelsPerUnit, up = (1 - s.pivot.y) * s.height / s.pixelsPerUnit;
        const float cx = std::abs(cellSize.x), cy = std::abs(cellSize.y);
        if (cx > 0) reach.x = std::max(reach.x, (std::max(std::abs(left), std::abs(right)) - cx / 2) / cx);
        if (cy > 0) reach.y = std::max(reach.y, (std::max(std::abs(down), std::abs(up)) - cy / 2) / cy);
    }
    // Rounding in the sizes above must not turn a tile that fits its cell into an overlapping one.
    constexpr float tolerance = 1e-4f;
    return {reach.x > tolerance ? reach.x : 0, reach.y > tolerance ? reach.y : 0};
}

// Finds the stored cells whose tiles may touch a view of the given size. The result is an upright
// box around the view, so with a rotated grid it can include cells that are out of sight.
CellRect TileGrid::cellsWithin(const Mat4& m, float width, float height) const {
    if (rect_.empty() || cellSize.x == 0 || cellSize.y == 0) return {};
    // Screen = A * (cell units) + t on the grid's plane; invert A to bring the view's corners back.
    const double a = double(m[0][0]) * cellSize.x, b = double(m[1][0]) * cellSize.y;
    const double c = double(m[0][1]) * cellSize.x, d = double(m[1][1]) * cellSize.y;
    const double tx = m[3][0], ty = m[3][1];
    const double det = a * d - b * c;
    if (!(std::abs(det) > 1e-12)) return {}; // seen edge-on (or not a number): nothing shows
    // Starting inside out lets the first corner set all four bounds.
    double u0 = INFINITY, u1 = -INFINITY, v0 = INFINITY, v1 = -INFINITY;
    for (const auto& [sx, sy] : {std::pair{0.0, 0.0}, {double(width), 0.0}, {0.0, double(height)}, {double(width), double(height)}}) {
        // At 100 pixels per cell without rotation or offset, det is 10000 and sx = 250 gives u =
        // 100 * 250 / 10000 = 2.5, inside cell 2.
        const double u = (d * (sx - tx) - b * (sy - ty)) / det, v = (-c * (sx - tx) + a * (sy - ty)) / det;
        u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
    }
    // Cell (x, y) covers [x, x + 1] x [y, y + 1] in cell units, and its tile reaches past that.
    const Vec2 reach = tileReach();
    auto cellIndex = [](double u) {
        // Converting a double outside int's range is undefined, so it is clamped first.
        return static_cast<int>(std::clamp(std::floor(u), double(INT32_MIN) / 2, double(INT32_MAX) / 2));
    };
    // One sum tests all four bounds, since an infinity or NaN in one of them makes it non-finite.
    if (!std::isfinite(u0 + u1 + v0 + v1)) return {};
    const CellRect view{cellIndex(u0 - reach.x), cellIndex(v0 - reach.y), cellIndex(u1 + reach.x), cellIndex(v1 + reach.y)};
    return view.intersect(rect_);
}

void SpriteRenderer::describe(Fields<SpriteRenderer>& f) {
    // Renderer describes no fields itself, so each renderer here lists the inherited sortingOrder.
    f.add("sprite", &SpriteRenderer::sprite)
        .add("color", &SpriteRenderer::color)
        .add("flipX", &SpriteRenderer::flipX)
        .add("flipY", &SpriteRenderer::flipY)
        .add("material", &SpriteRenderer::material)
        .add("sortingOrder", &SpriteRenderer::sortingOrder);
}
void SurfaceRenderer::describe(Fields<SurfaceRenderer>& f) {
    f.add("size", &SurfaceRenderer::size).add("materials", &SurfaceRenderer::materials).add("sortingOrder", &SurfaceRenderer::sortingOrder);
}
void LineRenderer::describe(Fields<LineRenderer>& f) {
    f.add("positions", &LineRenderer::positions)
        .add("width", &LineRenderer::width)
        .add("color", &LineRenderer::color)
        .add("useWorldSpace", &LineRenderer::useWorldSpace)
        .add("sortingOrder", &LineRenderer::sortingOrder);
}
void TextMesh::describe(Fields<TextMesh>& f) {
    f.add("text", &TextMesh::text)
        .add("color", &TextMesh::color)
        .add("characterSize", &TextMesh::characterSize)
        .add("sortingOrder", &TextMesh::sortingOrder);
}
void TileGrid::describe(Fields<TileGrid>& f) {
    // The tiles are not among the described fields; cells are filled through setTile.
    f.add("cellSize", &TileGrid::cellSize).add("sortingOrder", &TileGrid::sortingOrder);
}
GV_REGISTER_COMPONENT(SpriteRenderer)
GV_REGISTER_COMPONENT(SurfaceRenderer)
GV_REGISTER_COMPONENT(LineRenderer)
GV_REGISTER_COMPONENT(TextMesh)
GV_REGISTER_COMPONENT(TileGrid)

void fromJson(const json& j, std::shared_ptr<Sprite>& v, LoadContext&) {
    // "Textures/arrow" (whole texture, pivot centre, 100 px per unit) or
    // {"texture": "...", "rect": [x, y, w, h], "pivot": [px, py], "pixelsPerUnit": n}.
    auto& res = Engine::current().resources();
    if (j.is_null()) { v.reset(); return; }
    if (j.is_string()) { v = res.sprite(j.get<std::string>(), 100); return; }
    if (!j.is_object() || !j.contains("texture")) throw GameError("expected a sprite");
    auto tex = res.texture(j["texture"].get<std::string>());
    float ppu = j.value("pixelsPerUnit", 100.0f);
    Vec2 pivot{0.5f, 0.5f};
    if (j.contains("pivot")) pivot = {j["pivot"][0].get<float>(), j["pivot"][1].get<float>()};
    // Without a rect the sprite covers the whole texture.
    float x = 0, y = 0, w = static_cast<float>(tex->width()), h = static_cast<float>(tex->height());
    if (j.contains("rect")) {
        auto& r = j["rect"];
        x = r[0].get<float>(); y = r[1].get<float>(); w = r[2].get<float>(); h = r[3].get<float>();
    }
    // The mode belongs to the texture, so other sprites on the same texture object change too.
    // Values other than "point" leave the mode as it is.
    if (j.value("filter", std::string("bilinear")) == "point") tex->filterMode = FilterMode::Point;
    v = Sprite::create(tex, x, y, w, h, pivot, ppu);
    v->name = j["texture"].get<std::string>();
}

void fromJson(const json& j, std::shared_ptr<Material>& v, LoadContext&) {
    if (j.is_null()) { v.reset(); return; }
    // Only a path is accepted; an object with material properties in its place throws.
    if (!j.is_string()) throw GameError("expected a material resource path");
    v = Engine::current().resources().material(j.get<std::string>());
}

void fromJson(const json& j, std::shared_ptr<Texture>& v, LoadContext&) {
    if (j.is_null()) { v.reset(); return; }
    if (!j.is_string()) throw GameError("expected a texture resource path");
    v = Engine::current().resources().texture(j.get<std::string>());
}

} // namespace gv
