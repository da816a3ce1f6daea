#include "platform/render.hpp"

#include "platform/engine.hpp"
#include "platform/resources.hpp"

#include <cmath>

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

void TileGrid::setTile(const Vec3i& c, const TileData& tile) {
    tiles_[{c.x, c.y}] = tile; // copied: the caller may reuse its tile object
    ++version_;
}

void TileGrid::clearTile(const Vec3i& c) {
    tiles_.erase({c.x, c.y});
    ++version_;
}

const TileData* TileGrid::getTile(const Vec3i& c) const {
    auto it = tiles_.find({c.x, c.y});
    return it == tiles_.end() ? nullptr : &it->second;
}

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
