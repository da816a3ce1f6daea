#include "platform/components/render.hpp"

#include "platform/core/engine.hpp"
#include "platform/io/resources.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>

namespace gv {

Material& SurfaceRenderer::material() {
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
    return {static_cast<int>(std::floor(l.x / cellSize.x)), static_cast<int>(std::floor(l.y / cellSize.y)), 0};
}

void TileGrid::cover(const CellRect& want) {
    if (!rect_.empty() && rect_.contains(want.x0, want.y0) && rect_.contains(want.x1, want.y1)) return;
    CellRect exact = rect_.empty() ? want
                                   : CellRect{std::min(rect_.x0, want.x0), std::min(rect_.y0, want.y0),
                                              std::max(rect_.x1, want.x1), std::max(rect_.y1, want.y1)};
    if (exact.area() > MaxCells)
        throw GameError("tile grid: the cell (" + std::to_string(want.x0) + ", " + std::to_string(want.y0) +
                        ") lies too far from the other tiles (more than " + std::to_string(MaxCells) + " cells)");
    // Grow by at least the current extent on each side that grows, so cells set one by one outward
    // cost amortised constant time; without slack when that would pass the limit.
    CellRect grown = exact;
    if (!rect_.empty()) {
        const int w = rect_.x1 - rect_.x0 + 1, h = rect_.y1 - rect_.y0 + 1;
        auto extend = [](int edge, int by) {
            const std::int64_t v = static_cast<std::int64_t>(edge) + by;
            return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
        };
        if (exact.x0 < rect_.x0) grown.x0 = std::min(exact.x0, extend(rect_.x0, -w));
        if (exact.x1 > rect_.x1) grown.x1 = std::max(exact.x1, extend(rect_.x1, w));
        if (exact.y0 < rect_.y0) grown.y0 = std::min(exact.y0, extend(rect_.y0, -h));
        if (exact.y1 > rect_.y1) grown.y1 = std::max(exact.y1, extend(rect_.y1, h));
        if (grown.area() > MaxCells) grown = exact;
    }
    std::vector<std::uint32_t> cells(static_cast<std::size_t>(grown.area()), NoTile);
    const std::size_t newWidth = static_cast<std::size_t>(grown.x1 - grown.x0 + 1);
    if (!rect_.empty()) {
        const std::size_t oldWidth = static_cast<std::size_t>(rect_.x1 - rect_.x0 + 1);
        for (int y = rect_.y0; y <= rect_.y1; ++y) {
            const auto* from = &cells_[static_cast<std::size_t>(y - rect_.y0) * oldWidth];
            auto* to = &cells[static_cast<std::size_t>(y - grown.y0) * newWidth + static_cast<std::size_t>(rect_.x0 - grown.x0)];
            std::copy(from, from + oldWidth, to);
        }
    }
    cells_ = std::move(cells);
    rect_ = grown;
}

void TileGrid::reserve(const CellRect& cells) {
    if (!cells.empty()) cover(cells);
}

std::uint32_t TileGrid::kindOf(const TileData& tile) {
    // A map sets its few tiles over and over: a small cache by sprite answers most look-ups with
    // one comparison; the table by sprite answers the rest.
    const std::uint64_t h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(tile.sprite.get())) * 0x9E3779B97F4A7C15ull;
    std::uint32_t& recent = recentKinds_[static_cast<std::size_t>(h >> 58)];
    if (recent != NoTile && kinds_[recent].uses > 0 && kinds_[recent].tile == tile) return recent;
    auto& sameSprite = kindsBySprite_[tile.sprite.get()];
    for (std::uint32_t k : sameSprite)
        if (kinds_[k].tile.color == tile.color) return recent = k;
    std::uint32_t k;
    if (!freeKinds_.empty()) {
        k = freeKinds_.back();
        freeKinds_.pop_back();
        kinds_[k].tile = tile;
    } else {
        k = static_cast<std::uint32_t>(kinds_.size());
        kinds_.push_back(Kind{tile, 0});
    }
    sameSprite.push_back(k);
    return recent = k;
}

void TileGrid::release(std::uint32_t k) {
    if (--kinds_[k].uses > 0) return;
    // No cell shows it any more: forget the tile (and its sprite) and reuse the slot.
    auto it = kindsBySprite_.find(kinds_[k].tile.sprite.get());
    if (it != kindsBySprite_.end()) {
        std::erase(it->second, k);
        if (it->second.empty()) kindsBySprite_.erase(it);
    }
    kinds_[k].tile = TileData{};
    freeKinds_.push_back(k);
}

void TileGrid::setTile(const Vec3i& c, const TileData& tile) {
    if (!rect_.contains(c.x, c.y)) cover({c.x, c.y, c.x, c.y});
    std::uint32_t& cell = cells_[index(c.x, c.y)];
    const std::uint32_t k = kindOf(tile);
    ++kinds_[k].uses; // before releasing the old kind, which may be the same one
    if (cell != NoTile) release(cell);
    else ++count_;
    cell = k;
    ++version_;
}

void TileGrid::clearTile(const Vec3i& c) {
    ++version_;
    if (!rect_.contains(c.x, c.y)) return;
    std::uint32_t& cell = cells_[index(c.x, c.y)];
    if (cell == NoTile) return;
    release(cell);
    cell = NoTile;
    --count_;
}

const TileData* TileGrid::getTile(const Vec3i& c) const {
    const std::uint32_t k = kindAt(c.x, c.y);
    return k == NoTile ? nullptr : &kinds_[k].tile;
}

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

CellRect TileGrid::cellsWithin(const Mat4& m, float width, float height) const {
    if (rect_.empty() || cellSize.x == 0 || cellSize.y == 0) return {};
    // Screen = A * (cell units) + t on the grid's plane; invert A to bring the view's corners back.
    const double a = double(m[0][0]) * cellSize.x, b = double(m[1][0]) * cellSize.y;
    const double c = double(m[0][1]) * cellSize.x, d = double(m[1][1]) * cellSize.y;
    const double tx = m[3][0], ty = m[3][1];
    const double det = a * d - b * c;
    if (!(std::abs(det) > 1e-12)) return {}; // seen edge-on (or not a number): nothing shows
    double u0 = INFINITY, u1 = -INFINITY, v0 = INFINITY, v1 = -INFINITY;
    for (const auto& [sx, sy] : {std::pair{0.0, 0.0}, {double(width), 0.0}, {0.0, double(height)}, {double(width), double(height)}}) {
        const double u = (d * (sx - tx) - b * (sy - ty)) / det, v = (-c * (sx - tx) + a * (sy - ty)) / det;
        u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
    }
    // Cell (x, y) covers [x, x + 1] x [y, y + 1] in cell units, and its tile reaches past that.
    const Vec2 reach = tileReach();
    auto cellIndex = [](double u) {
        return static_cast<int>(std::clamp(std::floor(u), double(INT32_MIN) / 2, double(INT32_MAX) / 2));
    };
    if (!std::isfinite(u0 + u1 + v0 + v1)) return {};
    const CellRect view{cellIndex(u0 - reach.x), cellIndex(v0 - reach.y), cellIndex(u1 + reach.x), cellIndex(v1 + reach.y)};
    return view.intersect(rect_);
}

// ---------------------------------------------------------------- drawing

Color Material::tintOf(const Color& c) const {
    if (tint == TintMode::Multiply) return c * color;
    const float top = std::max({c.r, c.g, c.b});
    const auto soft = [&](float v) { return top + (v - top) * tintAmount; };
    return Color{soft(c.r), soft(c.g), soft(c.b), c.a} * color;
}

namespace {

BlendMode blendOf(const Material* m) {
    return m && m->shader == MaterialShader::Additive ? BlendMode::Additive : BlendMode::Alpha;
}

// Texture coordinates of a texture's full area, v down.
constexpr Vec2 kFullUv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

// The part of a sprite's picture that is drawn: its corners about the pivot in model units and its
// texture coordinates (v down). Where the sampler allows it only the part that shows anything is
// drawn, as the polygon that hugs it (the rest would blend fully transparent texels), so
// transparent margins and corners cost no pixels.
struct SpriteShape {
    int count = 0;
    Vec2 corner[8]; // model units, the pivot at 0
    Vec2 uv[8];
    bool opaque = false; // every texel a sample reads is opaque
};
// A corner more costs a vertex and a triangle, which is worth about this many pixels (measured on
// Mesa's llvmpipe: each triangle more of a 36-pixel sprite cost as much CPU, main thread and
// rasteriser threads together, as about 55 pixels; small cuts of small sprites lost more than
// they saved). The hugging polygon is drawn where it leaves out at least this much a corner more.
constexpr float kPixelsPerCorner = 64;

// `screenArea`: view pixels that one texel of the sprite covers.
bool drawnShape(const DrawContext& ctx, const Sprite& s, float screenArea, SpriteShape& out) {
    const Texture& t = *s.texture();
    const float ppu = s.pixelsPerUnit;
    const float px = s.x + s.pivot.x * s.width, py = s.y + s.pivot.y * s.height; // the pivot in texels
    auto put = [&](int k, Vec2 texel) {
        out.corner[k] = {(texel.x - px) / ppu, (texel.y - py) / ppu};
        out.uv[k] = {texel.x / t.width(), 1 - texel.y / t.height()};
    };
    auto putBox = [&](const TexelRect& b) {
        const Vec2 corners[4] = {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
        for (int k = 0; k < 4; ++k) put(k, corners[k]);
        out.count = 4;
    };
    if (!ctx.drawsVisiblePartsOnly()) {
        putBox({s.x, s.y, s.x + s.width, s.y + s.height});
        out.opaque = false;
        return true;
    }
    const VisibleShape& v = s.visibleShape();
    if (v.count == 0) return false;
    out.opaque = v.opaque;
    if (v.count == 4 || v.savedArea * screenArea < kPixelsPerCorner * static_cast<float>(v.count - 4)) {
        putBox(v.box);
        return true;
    }
    for (int k = 0; k < v.count; ++k) put(k, v.corners[static_cast<std::size_t>(k)]);
    out.count = v.count;
    return true;
}

// View pixels one texel covers through the xy part of a model-to-view map.
float texelArea(float xx, float xy, float yx, float yy, float pixelsPerUnit) {
    return std::abs(xx * yy - xy * yx) / (pixelsPerUnit * pixelsPerUnit);
}

// How a picture is blended: opaque pictures under an opaque tint need no blending (where pictures
// are drawn as they show, not on the software renderer nor when drawn as before).
BlendMode blendFor(BlendMode blend, bool opaque, const Color& tint) {
    return blend == BlendMode::Alpha && opaque && tint.a >= 1 ? BlendMode::Opaque : blend;
}

// A sprite's shape in view pixels through `toScreen` (world -> screen times the model matrix),
// with its pivot at `offset` in model space. False when it lies beside the view.
bool spriteCorners(const DrawContext& ctx, const PlaneToScreen& toScreen, const SpriteShape& shape, Vec2 offset,
                   bool flipX, bool flipY, Vec2 p[8]) {
    // Flipping mirrors the picture about the pivot; each corner keeps its texture coordinates.
    const float sx = flipX ? -1.0f : 1.0f, sy = flipY ? -1.0f : 1.0f;
    for (int k = 0; k < shape.count; ++k)
        p[k] = toScreen(shape.corner[k].x * sx + offset.x, shape.corner[k].y * sy + offset.y);
    return !ctx.offscreen(p, shape.count);
}

} // namespace

void SpriteRenderer::draw(DrawContext& ctx) {
    if (!sprite || !sprite->texture()) return;
    const PlaneToScreen m = planeToScreen(ctx.worldToScreen(), transform().localToWorldMatrix());
    SpriteShape shape;
    if (!drawnShape(ctx, *sprite, texelArea(m.xx, m.xy, m.yx, m.yy, sprite->pixelsPerUnit), shape)) return;
    Vec2 p[8];
    const Material* mat = material.get();
    if (mat && mat->shader == MaterialShader::Outline && mat->outlineWidth > 0) {
        // The silhouette in the outline colour, pushed out in eight directions, under the sprite.
        Color oc = mat->outlineColor;
        oc.a *= color.a;
        const float d = mat->outlineWidth / sprite->pixelsPerUnit;
        for (int i = 0; i < 8; ++i) {
            const float a = static_cast<float>(i) * 3.14159265f / 4;
            if (spriteCorners(ctx, m, shape, {d * std::cos(a), d * std::sin(a)}, flipX, flipY, p))
                ctx.silhouettePolygon(sprite->texture(), shape.count, p, shape.uv, oc);
        }
    }
    if (!spriteCorners(ctx, m, shape, {0, 0}, flipX, flipY, p)) return;
    const Color tint = mat ? mat->tintOf(color) : color;
    ctx.polygon(sprite->texture(), shape.count, p, shape.uv, tint, blendFor(blendOf(mat), shape.opaque, tint));
}

void SurfaceRenderer::draw(DrawContext& ctx) {
    if (materials.empty() || !materials[0]) return;
    const Material& mat = *materials[0];
    const Mat4 m = ctx.worldToScreen() * transform().localToWorldMatrix();
    const float hx = size.x / 2, hy = size.y / 2;
    const Vec2 p[4] = {applyAffine(m, -hx, -hy), applyAffine(m, hx, -hy), applyAffine(m, hx, hy), applyAffine(m, -hx, hy)};
    if (ctx.offscreen(p)) return;
    // A plain colour, or a picture opaque all over, covers what is under it.
    const Texture* t = mat.mainTexture.get();
    const bool opaque = ctx.drawsVisiblePartsOnly() &&
                        (!t || (t->width() > 0 && t->height() > 0 &&
                                t->visibleShape({0, 0, static_cast<float>(t->width()), static_cast<float>(t->height())}).opaque));
    ctx.quad(mat.mainTexture, p, kFullUv, mat.color, blendFor(blendOf(&mat), opaque, mat.color));
}

void LineRenderer::draw(DrawContext& ctx) {
    const std::size_t n = positions.size();
    if (n < 2 || width <= 0) return;
    const Mat4 model = transform().localToWorldMatrix();
    std::vector<Vec2> s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = ctx.toScreen(useWorldSpace ? positions[i] : Vec3(model * Vec4(positions[i], 1)));
    const float half = width * ctx.pixelsPerUnit() / 2;
    // Segment normals, then mitred offsets at the joints (limited so sharp turns stay short).
    std::vector<Vec2> normal(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        Vec2 d = s[i + 1] - s[i];
        const float len = glm::length(d);
        d = len > 1e-6f ? d / len : Vec2(1, 0);
        normal[i] = {-d.y, d.x};
    }
    std::vector<Vec2> off(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 a = normal[i == 0 ? 0 : i - 1], b = normal[i == n - 1 ? n - 2 : i];
        Vec2 m = a + b;
        const float ml = glm::length(m);
        m = ml > 1e-6f ? m / ml : a;
        const float cosHalf = std::max(0.5f, glm::dot(m, a));
        off[i] = m * (half / cosHalf);
    }
    static const Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Vec2 a = s[i], b = s[i + 1];
        const Vec2 q[4] = {a + off[i], b + off[i + 1], b - off[i + 1], a - off[i]};
        ctx.quad(nullptr, q, uv, color);
    }
}

// A tile grid draws only the cells whose tiles can reach the view, so its cost follows what is on
// screen. Each kind of tile is worked out once per frame (corners about the cell centre on screen,
// texture coordinates); each visible cell then costs one look-up and one quad.
void TileGrid::draw(DrawContext& ctx) {
    if (tileCount() == 0) return;
    const Mat4 m = ctx.worldToScreen() * transform().localToWorldMatrix();
    const CellRect cells = cellsWithin(m, ctx.viewSize().x, ctx.viewSize().y);
    if (cells.empty()) return;
    struct KindDraw {
        const std::shared_ptr<Texture>* texture = nullptr;
        SpriteShape shape; // corners about the cell's centre on screen
        Color color;
        BlendMode blend = BlendMode::Alpha;
    };
    static thread_local std::vector<KindDraw> kindDraws;
    static thread_local std::vector<std::vector<Vec2>> centres;
    kindDraws.assign(kindSlots(), KindDraw{});
    for (std::uint32_t k = 1; k < kindSlots(); ++k) {
        const TileData& tile = kind(k);
        if (kindUses(k) == 0 || !tile.sprite || !tile.sprite->texture()) continue;
        const Sprite& s = *tile.sprite;
        const Texture& t = *s.texture();
        if (t.width() <= 0 || t.height() <= 0) continue;
        KindDraw& d = kindDraws[k];
        if (!drawnShape(ctx, s, texelArea(m[0][0], m[0][1], m[1][0], m[1][1], s.pixelsPerUnit), d.shape)) continue;
        d.texture = &s.texture();
        // A tile's sprite sits with its pivot on the cell's centre.
        for (int i = 0; i < d.shape.count; ++i) {
            const Vec2 c = d.shape.corner[i];
            d.shape.corner[i] = {m[0][0] * c.x + m[1][0] * c.y, m[0][1] * c.x + m[1][1] * c.y};
        }
        d.color = tile.color;
        d.blend = blendFor(BlendMode::Alpha, d.shape.opaque, tile.color);
    }
    const Vec2 stepX{m[0][0] * cellSize.x, m[0][1] * cellSize.x};
    const Vec2 stepY{m[1][0] * cellSize.y, m[1][1] * cellSize.y};
    const Vec2 origin = applyAffine(m, 0.5f * cellSize.x, 0.5f * cellSize.y);
    auto centreOf = [&](int x, int y) { return origin + stepX * static_cast<float>(x) + stepY * static_cast<float>(y); };
    auto emit = [&](const KindDraw& d, Vec2 c) {
        Vec2 q[8];
        for (int i = 0; i < d.shape.count; ++i) q[i] = c + d.shape.corner[i];
        ctx.polygon(*d.texture, d.shape.count, q, d.shape.uv, d.color, d.blend);
    };
    if (tilesOverlapCells()) {
        // Tiles larger than their cells cover their neighbours: keep the grid's cell order.
        for (int x = cells.x0; x <= cells.x1; ++x)
            for (int y = cells.y0; y <= cells.y1; ++y)
                if (const std::uint32_t k = kindAt(x, y); k && kindDraws[k].texture) emit(kindDraws[k], centreOf(x, y));
        return;
    }
    // Tiles within their cells never cover each other: draw them kind by kind, one batch each.
    centres.resize(kindSlots());
    for (auto& list : centres) list.clear();
    for (int y = cells.y0; y <= cells.y1; ++y)
        for (int x = cells.x0; x <= cells.x1; ++x)
            if (const std::uint32_t k = kindAt(x, y); k && kindDraws[k].texture) centres[k].push_back(centreOf(x, y));
    for (std::uint32_t k = 1; k < kindSlots(); ++k)
        for (const Vec2& c : centres[k]) emit(kindDraws[k], c);
}

void TextMesh::draw(DrawContext& ctx) {
    // Rasterised near its size on screen, in steps, so it stays sharp when the camera zooms
    // without making a new picture for every zoom level.
    static constexpr int kSizes[] = {12, 16, 24, 32, 48, 64, 96, 128};
    const Vec3 sc = transform().lossyScale();
    const float onScreen = characterSize * ctx.pixelsPerUnit() * std::max(std::abs(sc.x), std::abs(sc.y));
    int px = kSizes[std::size(kSizes) - 1];
    for (int candidate : kSizes)
        if (static_cast<float>(candidate) >= onScreen) {
            px = candidate;
            break;
        }
    const auto img = ctx.text(text, px, 0, TextAlign::Center);
    if (!img || img->height <= 0) return;
    const float lineSkip = img->lineSkip > 0 ? img->lineSkip : img->height;
    const float h = characterSize * img->height / lineSkip;
    const float w = h * img->width / img->height;
    const Mat4 m = ctx.worldToScreen() * transform().localToWorldMatrix();
    const Vec2 p[4] = {applyAffine(m, -w / 2, -h / 2), applyAffine(m, w / 2, -h / 2), applyAffine(m, w / 2, h / 2),
                       applyAffine(m, -w / 2, h / 2)};
    if (ctx.offscreen(p)) return;
    ctx.textQuad(*img, p, color);
}

// ---------------------------------------------------------------- content

void SpriteRenderer::describe(Fields<SpriteRenderer>& f) {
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
    f.add("cellSize", &TileGrid::cellSize).add("sortingOrder", &TileGrid::sortingOrder);
}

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
    float x = 0, y = 0, w = static_cast<float>(tex->width()), h = static_cast<float>(tex->height());
    if (j.contains("rect")) {
        auto& r = j["rect"];
        x = r[0].get<float>(); y = r[1].get<float>(); w = r[2].get<float>(); h = r[3].get<float>();
    }
    if (j.value("filter", std::string("bilinear")) == "point") tex->filterMode = FilterMode::Point;
    v = Sprite::create(tex, x, y, w, h, pivot, ppu);
    v->name = j["texture"].get<std::string>();
}

void fromJson(const json& j, std::shared_ptr<Material>& v, LoadContext&) {
    if (j.is_null()) { v.reset(); return; }
    if (!j.is_string()) throw GameError("expected a material resource path");
    v = Engine::current().resources().material(j.get<std::string>());
}

void fromJson(const json& j, std::shared_ptr<Texture>& v, LoadContext&) {
    if (j.is_null()) { v.reset(); return; }
    if (!j.is_string()) throw GameError("expected a texture resource path");
    v = Engine::current().resources().texture(j.get<std::string>());
}

} // namespace gv
