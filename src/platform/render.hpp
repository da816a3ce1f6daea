#pragma once
// What is drawn: textures, sprites, materials and the drawable components. The SDL backend reads
// these; headless logic only needs their data.
#include "platform/registry.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gv {

enum class FilterMode { Point, Bilinear };

/// A decoded picture: RGBA8 pixels on the CPU, rows from the top.
class Texture {
public:
    Texture(int width, int height);
    /// Decodes PNG or JPEG bytes, replacing size and pixels. Throws GameError when undecodable.
    void loadImage(const std::uint8_t* data, std::size_t size);
    static std::shared_ptr<Texture> decode(const std::uint8_t* data, std::size_t size);
    static std::shared_ptr<Texture> fromFile(const std::string& path);
    /// Encodes as PNG (screenshots, tools). Throws GameError on failure.
    static std::vector<std::uint8_t> encodePng(int width, int height, const std::uint8_t* rgba);

    int width() const { return width_; }
    int height() const { return height_; }
    FilterMode filterMode = FilterMode::Bilinear;
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    std::vector<std::uint8_t>& mutablePixels() { ++version_; return pixels_; }
    /// Pixel (x, y) with y counted from the bottom, as sprite rectangles count.
    Color pixel(int x, int y) const;
    std::uint64_t version() const { return version_; }
    std::string name;

private:
    int width_, height_;
    std::vector<std::uint8_t> pixels_;
    std::uint64_t version_ = 1;
};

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

private:
    std::shared_ptr<Texture> texture_;
};

enum class MaterialShader { Default, Outline, Additive };

/// How a renderer draws: a shader kind, a colour, a main texture; content at <path>.mat.json:
/// {"shader": "outline", "color": [1,1,1,1], "outlineColor": [1,0.9,0.2,1], "outlineWidth": 3}.
class Material {
public:
    std::string name; // resource path
    MaterialShader shader = MaterialShader::Default;
    Color color;
    Color outlineColor{1, 0.9f, 0.2f, 1};
    float outlineWidth = 3; // texture pixels
    std::shared_ptr<Texture> mainTexture;
    std::shared_ptr<Material> clone() const { return std::make_shared<Material>(*this); }
};

/// Base of everything drawn in world space (ordered by sortingOrder, then by depth).
class Renderer : public Component {
public:
    int sortingOrder = 0;
};

class SpriteRenderer : public Renderer {
public:
    std::shared_ptr<Sprite> sprite;
    Color color;
    bool flipX = false;
    bool flipY = false;
    std::shared_ptr<Material> material; // null: the default material
    static void describe(Fields<SpriteRenderer>& f);
};

/// A textured rectangle of `size` world units in local xy, centred (background layers).
/// `materials[0]` carries the drawn texture; `material()` gives this renderer its own copy.
class SurfaceRenderer : public Renderer {
public:
    Vec2 size{1, 1};
    std::vector<std::shared_ptr<Material>> materials;
    Material& material();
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
    static void describe(Fields<LineRenderer>& f);
};

/// Text drawn in world space (labels over map cells).
class TextMesh : public Renderer {
public:
    std::string text;
    Color color;
    float characterSize = 0.25f; // world units per line height
    static void describe(Fields<TextMesh>& f);
};

/// What a tile grid cell shows.
struct TileData {
    std::shared_ptr<Sprite> sprite;
    Color color;
};

/// A tile grid layer: integer cells on the object's local xy plane, `cellSize` world units each.
/// Cell (x, y) has its origin corner at local (x * cellSize.x, y * cellSize.y).
class TileGrid : public Renderer {
public:
    Vec2 cellSize{1, 1};
    Vec3 cellToWorld(const Vec3i& cell) const;
    Vec3 getCellCenterWorld(const Vec3i& cell) const;
    Vec3i worldToCell(const Vec3& world) const;
    void setTile(const Vec3i& cell, const TileData& tile);
    void clearTile(const Vec3i& cell);
    const TileData* getTile(const Vec3i& cell) const;
    const std::map<std::pair<int, int>, TileData>& tiles() const { return tiles_; }
    std::uint64_t version() const { return version_; }
    static void describe(Fields<TileGrid>& f);

private:
    std::map<std::pair<int, int>, TileData> tiles_;
    std::uint64_t version_ = 0;
};

// Content conversions.
void fromJson(const json& j, std::shared_ptr<Sprite>& v, LoadContext&);
void fromJson(const json& j, std::shared_ptr<Material>& v, LoadContext&);
void fromJson(const json& j, std::shared_ptr<Texture>& v, LoadContext&);

} // namespace gv
