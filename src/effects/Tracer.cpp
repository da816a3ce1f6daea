#include "effects/Tracer.hpp"

#include "platform/core/engine.hpp"

#include <algorithm>
#include <cmath>

namespace gv {

void Tracer::start() { record(); }

void Tracer::update() {
    clock_ += Time::deltaTime();
    record();
}

void Tracer::record() {
    samples_.push_back({transform().position(), clock_});
    // Keep one sample older than the drawn length, so the tail can be cut at exactly `length`.
    while (samples_.size() > 2 && clock_ - samples_[1].time >= length) samples_.pop_front();
}

std::vector<Tracer::PathPoint> Tracer::path() const {
    std::vector<PathPoint> out;
    out.push_back({transform().position(), 0});
    for (auto it = samples_.rbegin(); it != samples_.rend(); ++it) {
        const float age = clock_ - it->time;
        const PathPoint& newer = out.back();
        if (age >= length) {
            // The tail: the point `length` behind the head on the segment that reaches past it.
            const float span = age - newer.age;
            const float t = span > 0 ? (length - newer.age) / span : 0;
            out.push_back({newer.position + (it->position - newer.position) * t, length});
            break;
        }
        if (glm::length(it->position - newer.position) > 1e-5f) out.push_back({it->position, age});
    }
    return out;
}

namespace {
// A band from a to b, `wa` and `wb` pixels across at its ends, in one colour.
void band(DrawContext& ctx, Vec2 a, Vec2 b, float wa, float wb, const Color& c) {
    Vec2 d = b - a;
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    if (len <= 0 || c.a <= 0) return;
    const Vec2 n{-d.y / len, d.x / len};
    const Vec2 q[4] = {a + n * (wa / 2), b + n * (wb / 2), b - n * (wb / 2), a - n * (wa / 2)};
    static const Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    if (!ctx.offscreen(q)) ctx.quad(nullptr, q, uv, c);
}

Color faded(Color c, float f) {
    c.a *= f;
    return c;
}
} // namespace

void Tracer::draw(DrawContext& ctx) {
    const std::vector<PathPoint> points = path();
    const float ppu = ctx.pixelsPerUnit();
    const float span = length > 0 ? length : 1;
    // Glow first, then the core over it, each tapering from the head to nothing at the tail.
    for (const bool core : {false, true}) {
        const float w = (core ? coreWidth : width) * ppu;
        const Color& c = core ? coreColor : color;
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            const float fa = 1 - points[i].age / span, fb = 1 - points[i + 1].age / span;
            band(ctx, ctx.toScreen(points[i].position), ctx.toScreen(points[i + 1].position), w * fa, w * fb,
                 faded(c, (fa + fb) / 2));
        }
    }
    if (headSize <= 0) return;
    const Vec2 head = ctx.toScreen(points.front().position);
    for (const bool core : {false, true}) {
        const float h = (core ? headSize * 0.4f : headSize) * ppu / 2;
        const Vec2 q[4] = {{head.x - h, head.y + h}, {head.x + h, head.y + h}, {head.x + h, head.y - h}, {head.x - h, head.y - h}};
        if (!ctx.offscreen(q)) ctx.softDotQuad(q, core ? coreColor : color, BlendMode::Alpha);
    }
}

void Tracer::describe(Fields<Tracer>& f) {
    f.add("length", &Tracer::length)
        .add("width", &Tracer::width)
        .add("coreWidth", &Tracer::coreWidth)
        .add("headSize", &Tracer::headSize)
        .add("color", &Tracer::color)
        .add("coreColor", &Tracer::coreColor)
        .add("sortingOrder", &Tracer::sortingOrder);
}

} // namespace gv
