#pragma once
// What is drawn: textures, sprites, materials and the drawable components. Each renderer turns
// its data into quads through a DrawContext (draw.hpp); headless logic only needs their data.
#include "platform/components/texture.hpp"
#include "platform/core/draw.hpp"
#include "platform/core/registry.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace gv {

/// A rectangle of a texture (pixels, origin bottom-left) with a pivot and a pixels-per-unit scale.
class Sprite {
public:
    Sprite(std::shared_ptr<Texture> tex, float x, float y, float w, float h, Vec2 pivot = {0.5f, 0.5f},
           float pixelsPerUnit = 100);
    static std::shared_ptr<Sprite> create(std::shared_ptr<Texture> tex, float x, float y, float w, float h,
                                          Vec2 pivot, float pixelsPerUnit) {
        return std::make_shared<Sprite>(std::move(tex), x, y, w, h, pivot, pixelsPerUnit);
    }
    const std::shared_ptr<Texture>& texture() const { return texture_; }
    float x, y, width, height; // rect in texture pixels
    Vec2 pivot;                // 0..1 of the rect
    float pixelsPerUnit;
    std::string name;
    /// Size in world units (rect / pixels per unit).
    Vec2 worldSize() const { return {width / pixelsPerUnit, height / pixelsPerUnit}; }
    /// What of the rectangle has to be drawn (Texture::visibleShape: the part that shows
    /// anything, the polygon that hugs it, whether it is opaque), remembered while the rectangle
    /// and the pixels stay the same.
    const VisibleShape& visibleShape() const;
    TexelRect visiblePart() const { return visibleShape().box; }

private:
    std::shared_ptr<Texture> texture_;
    struct Visible {
        const Texture::Store* store = nullptr;
        std::uint64_t version = 0;
        TexelRect rect;
        VisibleShape shape;
    };
    mutable Visible visible_;
};

enum class MaterialShader { Default, Outline, Additive };

/// How a sprite renderer's colour acts on its picture. Multiply: the colour multiplies the
/// pixels. Soft: the colour multiplies the pixels after its hue is softened, each channel moved
/// toward its brightest one so that `tintAmount` of its saturation stays: red (1, 0, 0) at 0.7
/// multiplies by (1, 0.3, 0.3), so a hit flash keeps the picture's shading and dark lines (a full
/// multiply by red leaves only the red channel, which reads as flat red on light pictures and as
/// near black on dark ones). Greys, white and the alpha act as in Multiply.
enum class TintMode { Multiply, Soft };

/// How a renderer draws: a shader kind, a colour, a main texture; content at <path>.mat.json:
/// {"shader": "outline", "color": [1,1,1,1], "outlineColor": [1,0.9,0.2,1], "outlineWidth": 3,
///  "tint": "soft", "tintAmount": 0.7}.
class Material {
public:
    std::string name; // resource path
    MaterialShader shader = MaterialShader::Default;
    TintMode tint = TintMode::Multiply;
    float tintAmount = 0.7f; // 0..1, for TintMode::Soft
    /// The colour a sprite renderer of colour `c` multiplies its picture by.
    Color tintOf(const Color& c) const;
    Color color;
    Color outlineColor{1, 0.9f, 0.2f, 1};
    float outlineWidth = 3; // texture pixels
    std::shared_ptr<Texture> mainTexture;
    std::shared_ptr<Material> clone() const { return std::make_shared<Material>(*this); }
};

/// Base of everything drawn in world space (ordered by sortingOrder, then by depth).
class Renderer : public Component, public Drawable {
public:
    int sortingOrder = 0;
    int drawOrder() const override { return sortingOrder; }
};

class SpriteRenderer : public Renderer {
public:
    std::shared_ptr<Sprite> sprite;
    Color color;
    bool flipX = false;
    bool flipY = false;
    std::shared_ptr<Material> material; // null: the default material
    void draw(DrawContext& ctx) override;
    static void describe(Fields<SpriteRenderer>& f);
};

/// A textured rectangle of `size` world units in local xy, centred (background layers).
/// `materials[0]` carries the drawn texture; `material()` gives this renderer its own copy.
class SurfaceRenderer : public Renderer {
public:
    Vec2 size{1, 1};
    std::vector<std::shared_ptr<Material>> materials;
    Material& material();
    void draw(DrawContext& ctx) override;
    static void describe(Fields<SurfaceRenderer>& f);
};

/// A polyline in world space.
class LineRenderer : public Renderer {
public:
    std::vector<Vec3> positions;
    float width = 0.1f;
    Color color;
    bool useWorldSpace = true;
    void setPositions(std::vector<Vec3> p) { positions = std::move(p); }
    void draw(DrawContext& ctx) override;
    static void describe(Fields<LineRenderer>& f);
};

/// Text drawn in world space (labels over map cells).
class TextMesh : public Renderer {
public:
    std::string text;
    Color color;
    float characterSize = 0.25f; // world units per line height
    void draw(DrawContext& ctx) override;
    static void describe(Fields<TextMesh>& f);
};

/// What a tile grid cell shows.
struct TileData {
    std::shared_ptr<Sprite> sprite;
    Color color;
    bool operator==(const TileData& o) const { return sprite == o.sprite && color == o.color; }
};

/// A rectangle of grid cells, both ends included; empty when x1 < x0 or y1 < y0.
struct CellRect {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool empty() const { return x1 < x0 || y1 < y0; }
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    std::int64_t area() const {
        return empty() ? 0 : (static_cast<std::int64_t>(x1) - x0 + 1) * (static_cast<std::int64_t>(y1) - y0 + 1);
    }
    CellRect intersect(const CellRect& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
};

/// A tile grid layer: integer cells on the object's local xy plane, `cellSize` world units each.
/// Cell (x, y) has its origin corner at local (x * cellSize.x, y * cellSize.y).
///
/// Cells are stored densely over the rectangle that holds every tile set so far; each cell refers
/// to one entry of a small table of the distinct tiles in use (a "kind"), so a look-up is an index
/// and drawing a part of the grid costs what is in that part, not the size of the grid.
class TileGrid : public Renderer {
public:
    /// Kind 0: the cell holds no tile.
    static constexpr std::uint32_t NoTile = 0;
    /// Largest rectangle of cells the grid stores (64 M cells, 256 MB of cell references).
    static constexpr std::int64_t MaxCells = std::int64_t{1} << 26;

    Vec2 cellSize{1, 1};
    Vec3 cellToWorld(const Vec3i& cell) const;
    Vec3 getCellCenterWorld(const Vec3i& cell) const;
    Vec3i worldToCell(const Vec3& world) const;
    /// Copies the tile into the cell (the caller may reuse its tile object). Throws GameError when
    /// the cell lies so far from the other tiles that the grid would exceed MaxCells.
    void setTile(const Vec3i& cell, const TileData& tile);
    void clearTile(const Vec3i& cell);
    /// The tile of a cell; null when the cell holds none.
    const TileData* getTile(const Vec3i& cell) const;
    /// Makes room for every cell of the rectangle at once (a map about to be filled).
    void reserve(const CellRect& cells);
    /// Number of cells that hold a tile.
    std::size_t tileCount() const { return count_; }
    /// The rectangle the store covers (every tile lies inside; may hold empty cells).
    const CellRect& storedCells() const { return rect_; }
    /// The kind of a cell (NoTile outside the store or for an empty cell).
    std::uint32_t kindAt(int x, int y) const {
        if (!rect_.contains(x, y)) return NoTile;
        return cells_[index(x, y)];
    }
    /// Kinds are 1 .. kindSlots() - 1; a slot no cell uses has a count of 0.
    std::uint32_t kindSlots() const { return static_cast<std::uint32_t>(kinds_.size()); }
    const TileData& kind(std::uint32_t k) const { return kinds_[k].tile; }
    std::size_t kindUses(std::uint32_t k) const { return kinds_[k].uses; }
    /// Calls f(x, y, tile) for every tile, by column x, then by row y within it.
    template <class F>
    void forEachTile(F&& f) const {
        for (int x = rect_.x0; x <= rect_.x1; ++x)
            for (int y = rect_.y0; y <= rect_.y1; ++y)
                if (const std::uint32_t k = cells_[index(x, y)]) f(x, y, kinds_[k].tile);
    }
    /// How far the tiles in use reach past their cells, in cells (0 when every tile fits its cell).
    Vec2 tileReach() const;
    bool tilesOverlapCells() const { const Vec2 r = tileReach(); return r.x > 0 || r.y > 0; }
    /// The stored cells whose tiles can show inside the screen rectangle (0, 0)-(width, height),
    /// where localToScreen maps the grid's local plane (z = 0) to screen pixels.
    CellRect cellsWithin(const Mat4& localToScreen, float width, float height) const;
    std::uint64_t version() const { return version_; }
    void draw(DrawContext& ctx) override;
    static void describe(Fields<TileGrid>& f);

private:
    struct Kind {
        TileData tile;
        std::size_t uses = 0;
    };
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y - rect_.y0) * static_cast<std::size_t>(rect_.x1 - rect_.x0 + 1) +
               static_cast<std::size_t>(x - rect_.x0);
    }
    void cover(const CellRect& r);
    std::uint32_t kindOf(const TileData& tile);
    void release(std::uint32_t k);

    CellRect rect_;
    std::vector<std::uint32_t> cells_;       // row after row of rect_
    std::vector<Kind> kinds_{Kind{}};        // slot 0 stands for "no tile"
    std::vector<std::uint32_t> freeKinds_;   // slots whose count fell to 0
    std::unordered_map<const Sprite*, std::vector<std::uint32_t>> kindsBySprite_;
    std::array<std::uint32_t, 64> recentKinds_{}; // kinds looked up lately, by sprite
    std::size_t count_ = 0;
    std::uint64_t version_ = 0;
};

// Content conversions.
void fromJson(const json& j, std::shared_ptr<Sprite>& v, LoadContext&);
void fromJson(const json& j, std::shared_ptr<Material>& v, LoadContext&);
void fromJson(const json& j, std::shared_ptr<Texture>& v, LoadContext&);

} // namespace gv
