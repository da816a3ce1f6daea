// One frame's drawing order: the world's drawables through the main camera (by sorting order,
// then farther first, then scene order), then every UI canvas on top in screen pixels.
#include "platform/components/camera.hpp"
#include "platform/components/ui.hpp"
#include "platform/core/draw.hpp"
#include "platform/core/engine.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace gv {

void DrawContext::setProjection(const Mat4& worldToView, float orthographicSize, Vec2 viewSize) {
    viewSize_ = viewSize;
    worldToView_ = worldToView;
    const float w = viewSize.x, h = viewSize.y;
    const float halfH = orthographicSize > 0 ? orthographicSize : 1e-4f;
    const float halfW = halfH * (h > 0 ? w / h : 1.0f);
    Mat4 s(1);
    s[0][0] = w / (2 * halfW);
    s[1][1] = -h / (2 * halfH);
    s[3][0] = w / 2;
    s[3][1] = h / 2;
    worldToScreen_ = s * worldToView;
    pixelsPerUnit_ = h / (2 * halfH);
}

bool DrawContext::offscreen(const Vec2 p[], int n) const {
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (int i = 1; i < n; ++i) {
        minX = std::min(minX, p[i].x);
        maxX = std::max(maxX, p[i].x);
        minY = std::min(minY, p[i].y);
        maxY = std::max(maxY, p[i].y);
    }
    return maxX < 0 || maxY < 0 || minX > viewSize_.x || minY > viewSize_.y;
}

namespace {

// A drawable's place in the frame: sorting order in the high half, depth (farther first) in the
// low half, and its scene position to keep ties in scene order.
struct Item {
    std::uint64_t key;
    std::uint32_t seq;
    Drawable* drawable;
};

std::uint32_t fartherFirst(float depth) {
    // Float bits mapped so that unsigned order is ascending depth, then flipped: farther first.
    const auto u = std::bit_cast<std::uint32_t>(depth);
    const std::uint32_t ascending = (u & 0x80000000u) ? ~u : (u | 0x80000000u);
    return ~ascending;
}

bool before(const Item& a, const Item& b) { return a.key != b.key ? a.key < b.key : a.seq < b.seq; }

// The items of the last frame in drawing order: a scene whose order did not change (the usual
// case) is checked in one pass instead of being sorted again.
class WorldOrder {
public:
    const std::vector<std::uint32_t>& sort(const std::vector<Item>& items) {
        bool reuse = items.size() == lastDrawables_.size();
        for (std::size_t i = 0; reuse && i < items.size(); ++i) reuse = items[i].drawable == lastDrawables_[i];
        if (reuse)
            for (std::size_t i = 1; reuse && i < order_.size(); ++i) reuse = before(items[order_[i - 1]], items[order_[i]]);
        if (!reuse) {
            order_.resize(items.size());
            for (std::uint32_t i = 0; i < order_.size(); ++i) order_[i] = i;
            std::sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) { return before(items[a], items[b]); });
            lastDrawables_.resize(items.size());
            for (std::size_t i = 0; i < items.size(); ++i) lastDrawables_[i] = items[i].drawable;
        }
        return order_;
    }

private:
    std::vector<Drawable*> lastDrawables_;
    std::vector<std::uint32_t> order_;
};

struct FrameState {
    std::vector<Item> items;
    WorldOrder order;
};

FrameState& frameState() {
    static thread_local FrameState state;
    return state;
}

void drawWorld(Scene& scene, const Camera& cam, Vec2 view, DrawContext& ctx) {
    ctx.setProjection(cam.viewMatrix(), cam.orthographicSize, view);
    FrameState& st = frameState();
    st.items.clear();
    const Mat4& toView = ctx.worldToView();
    for (const auto& o : scene.objects()) {
        if (o->drawables().empty() || o->pendingDestroy() || !o->activeInHierarchy()) continue;
        const Vec3 pos = o->transform().position();
        const float depth = toView[0][2] * pos.x + toView[1][2] * pos.y + toView[2][2] * pos.z + toView[3][2];
        for (const auto& [component, drawable] : o->drawables()) {
            if (!component->enabled) continue;
            const auto order = static_cast<std::uint32_t>(drawable->drawOrder()) ^ 0x80000000u;
            st.items.push_back({(std::uint64_t(order) << 32) | fartherFirst(depth),
                                static_cast<std::uint32_t>(st.items.size()), drawable});
        }
    }
    for (std::uint32_t i : st.order.sort(st.items)) st.items[i].drawable->draw(ctx);
}

} // namespace

void RenderBackend::render(Scene& scene) {
    if (!canDraw()) return;
    Camera* cam = Camera::main();
    DrawContext& ctx = beginFrame(cam ? cam->backgroundColor : Color{0, 0, 0, 1});
    if (cam) drawWorld(scene, *cam, Vec2(viewSize()), ctx);
    for (UIElement* e : UISystem::drawList(scene)) e->draw(ctx);
    if (overlay) overlay(ctx);
    endFrame();
}

} // namespace gv
