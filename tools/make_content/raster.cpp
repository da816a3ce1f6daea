/*
 * Turns shapes, noise and pixel passes into RGBA images. Painter maps each shape's points through
 * its affine matrix, and poly fills the result row by row, asking the Paint for a colour at the
 * matching logical point and handing it to Image::blend. Pixels are filled whole or not at all, so
 * smooth edges come from drawing large and calling downsample, with outline run after it if the
 * line should stay one pixel wide. Colours are stored unpremultiplied, so the averaging passes
 * weight them by alpha first. Noise and random numbers depend on their seeds and inputs alone.
 */
#include "raster.hpp"

#include <algorithm>
#include <cmath>

namespace gvc {

namespace {
constexpr float kPi = 3.14159265358979f;
// Clamps and rounds to nearest: 63.75 becomes 64, negative values 0 and anything above 255 becomes
// 255.
uint8_t clamp8(float v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5f); }
}  // namespace

// t is clamped, so callers may pass values outside 0..1. Alpha is interpolated like the colour
// channels.
RGBA mix(RGBA a, RGBA b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {clamp8(a.r + (b.r - a.r) * t), clamp8(a.g + (b.g - a.g) * t), clamp8(a.b + (b.b - a.b) * t),
            clamp8(a.a + (b.a - a.a) * t)};
}

RGBA shade(RGBA c, float f) { return {clamp8(c.r * f), clamp8(c.g * f), clamp8(c.b * f), c.a}; }

// Scales the alpha already there instead of replacing it: 160 with a = 0.5 gives 80.
RGBA withAlpha(RGBA c, float a) {
    c.a = clamp8(c.a * std::clamp(a, 0.0f, 1.0f));
    return c;
}

// The cast comes before the multiplication so that the product is computed in size_t and not in
// int.
Image::Image(int width, int height, RGBA fill) : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}

// Drawing code relies on the range check here to clip at the image edge.
void Image::blend(int x, int y, RGBA c, float coverage) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    float sa = c.a / 255.0f * coverage;
    if (sa <= 0) return;
    RGBA& d = at(x, y);
    float da = d.a / 255.0f;
    float oa = sa + da * (1 - sa);
    if (oa <= 0) {
        d = {};
        return;
    }
    // Both colours are weighted by their alpha and the sum is divided by the resulting alpha,
    // because pixels are stored unpremultiplied. An opaque colour at coverage 0.5 over an empty
    // pixel keeps its full colour and gets alpha 128.
    auto ch = [&](uint8_t s, uint8_t dd) { return clamp8((s * sa + dd * da * (1 - sa)) / oa); };
    d = {ch(c.r, d.r), ch(c.g, d.g), ch(c.b, d.b), clamp8(oa * 255)};
}

uint32_t hash32(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// The casts make negative coordinates wrap in a defined way. Hashing y first keeps (x, y) and (y,
// x) from giving the same value by symmetry.
uint32_t hash2(int x, int y, uint32_t seed) {
    return hash32(static_cast<uint32_t>(x) * 0x8da6b343U ^ hash32(static_cast<uint32_t>(y) * 0xd8163841U ^ seed));
}

// Keeps the top 24 bits, which a float holds exactly, so the largest result is 16777215/16777216
// and stays below 1.
float hashf(int x, int y, uint32_t seed) { return (hash2(x, y, seed) >> 8) / 16777216.0f; }

// Blends the hashes of the four surrounding lattice points. floor, not a plain cast, picks the
// cell so that negative coordinates work, and the cubic weights have zero slope at the lattice
// lines, which hides the grid.
float vnoise(float x, float y, uint32_t seed) {
    int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    float fx = x - xi, fy = y - yi;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = hashf(xi, yi, seed), b = hashf(xi + 1, yi, seed);
    float c = hashf(xi, yi + 1, seed), d = hashf(xi + 1, yi + 1, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Each octave has half the weight of the one before and its own seed. Four octaves weigh 0.5 +
// 0.25 + 0.125 + 0.0625 = 0.9375, and dividing by that sum keeps the result in 0..1. octaves must
// be at least 1, or this divides zero by zero.
float fbm(float x, float y, uint32_t seed, int octaves) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += vnoise(x, y, seed + i * 7919) * amp;
        norm += amp;
        x *= 2.03f;
        y *= 2.03f;
        amp *= 0.5f;
    }
    return sum / norm;
}

// Xorshift step. A state of zero would stay zero for ever; the offset added in the constructor
// keeps seed 0 away from it.
uint64_t Rng::next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}
float Rng::uni() { return (next() >> 40) / 16777216.0f; }
float Rng::range(float a, float b) { return a + (b - a) * uni(); }
// b itself is not returned. An empty range returns a without drawing a number, so the sequence
// does not advance.
int Rng::irange(int a, int b) { return b <= a ? a : a + static_cast<int>(next() % static_cast<uint64_t>(b - a)); }

Paint solid(RGBA c) {
    return [c](float, float) { return c; };
}

// y0 and y1 must differ. Beyond them the end colours continue, because mix clamps.
Paint vgrad(RGBA a, RGBA b, float y0, float y1) {
    return [=](float, float y) { return mix(a, b, (y - y0) / (y1 - y0)); };
}

Painter::Painter(Image& img, float scale) : img_(img), m_{scale, 0, 0, scale, 0, 0} {}

// The offset is in logical units and passes through the current matrix: at scale 2, a dx of 10
// moves later shapes by 20 pixels.
void Painter::translate(float dx, float dy) {
    m_.e += m_.a * dx + m_.c * dy;
    m_.f += m_.b * dx + m_.d * dy;
}

// Moves the pivot to the origin, turns, and moves it back. As y points down, positive degrees turn
// clockwise on the image.
void Painter::rotate(float degrees, float cx, float cy) {
    translate(cx, cy);
    float r = degrees * kPi / 180.0f, cs = std::cos(r), sn = std::sin(r);
    // The new entries are built in a copy because each needs the old values of two others.
    Xf n = m_;
    n.a = m_.a * cs + m_.c * sn;
    n.b = m_.b * cs + m_.d * sn;
    n.c = -m_.a * sn + m_.c * cs;
    n.d = -m_.b * sn + m_.d * cs;
    m_ = n;
    translate(-cx, -cy);
}

void Painter::scaleAbout(float sx, float sy, float cx, float cy) {
    translate(cx, cy);
    m_.a *= sx;
    m_.b *= sx;
    m_.c *= sy;
    m_.d *= sy;
    translate(-cx, -cy);
}

void Painter::restore(const Xf& x) { m_ = x; }

Vec2 Painter::fwd(Vec2 p) const { return {m_.a * p.x + m_.c * p.y + m_.e, m_.b * p.x + m_.d * p.y + m_.f}; }

// Needs a matrix with a non-zero determinant, so a scale of 0 must not be set before drawing.
Vec2 Painter::inv(Vec2 p) const {
    float det = m_.a * m_.d - m_.b * m_.c;
    float x = p.x - m_.e, y = p.y - m_.f;
    return {(m_.d * x - m_.c * y) / det, (-m_.b * x + m_.a * y) / det};
}

// Even-odd scanline fill: for each pixel row it collects the edge crossings at the row's centre,
// sorts them and fills between pairs. Fewer than three points draw nothing.
void Painter::poly(const Poly& pts, const Paint& paint) {
    if (pts.size() < 3) return;
    std::vector<Vec2> q(pts.size());
    float miny = 1e9f, maxy = -1e9f;
    for (size_t i = 0; i < pts.size(); ++i) {
        q[i] = fwd(pts[i]);
        miny = std::min(miny, q[i].y);
        maxy = std::max(maxy, q[i].y);
    }
    int y0 = std::max(0, static_cast<int>(std::floor(miny))), y1 = std::min(img_.h - 1, static_cast<int>(std::ceil(maxy)));
    std::vector<float> xs;
    for (int y = y0; y <= y1; ++y) {
        float yc = y + 0.5f;
        xs.clear();
        for (size_t i = 0; i < q.size(); ++i) {
            const Vec2& p = q[i];
            const Vec2& r = q[(i + 1) % q.size()];
            // One end of the edge counts and the other does not, so a vertex lying on the scanline
            // is not counted twice. Horizontal edges never pass the test, which also rules out a
            // division by zero.
            if ((p.y <= yc && r.y > yc) || (r.y <= yc && p.y > yc)) xs.push_back(p.x + (yc - p.y) * (r.x - p.x) / (r.y - p.y));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            // A pixel is filled when its centre lies between the crossings. Crossings at 2.3 and
            // 5.5 fill pixels 2 to 4, and a neighbour starting at 5.5 begins with pixel 5, so
            // shared edges are not blended twice.
            int xa = std::max(0, static_cast<int>(std::ceil(xs[i] - 0.5f)));
            int xb = std::min(img_.w, static_cast<int>(std::ceil(xs[i + 1] - 0.5f)));
            for (int x = xa; x < xb; ++x) {
                Vec2 l = inv({x + 0.5f, yc});
                img_.blend(x, y, paint(l.x, l.y));
            }
        }
    }
}

void Painter::rect(float x0, float y0, float x1, float y1, const Paint& p) { poly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, p); }

Poly ellipsePoly(float cx, float cy, float rx, float ry, int n) {
    if (n <= 0) n = 48;
    Poly p(n);
    for (int i = 0; i < n; ++i) {
        float t = 2 * kPi * i / n;
        p[i] = {cx + rx * std::cos(t), cy + ry * std::sin(t)};
    }
    return p;
}

void Painter::ellipse(float cx, float cy, float rx, float ry, const Paint& p) {
    // The root of the determinant is the mean scale of the transform, so the segment count follows
    // the size in pixels: radius 10 at scale 2 gives 24 segments.
    float sc = std::sqrt(std::fabs(m_.a * m_.d - m_.b * m_.c));
    int n = std::clamp(static_cast<int>(std::max(rx, ry) * sc * 1.2f), 12, 360);
    poly(ellipsePoly(cx, cy, rx, ry, n), p);
}

void Painter::ring(float cx, float cy, float r, float width, RGBA c) {
    float sc = std::sqrt(std::fabs(m_.a * m_.d - m_.b * m_.c));
    int n = std::clamp(static_cast<int>(r * sc * 1.2f), 16, 360);
    // Outer circle forward, inner circle backward: even-odd fill leaves the hole.
    Poly p;
    // Running to i = n closes each circle, so the two joins between outer and inner circle lie on
    // the same line and cancel out in the fill. The width goes inward from r, and a width of r or
    // more leaves a full disc.
    for (int i = 0; i <= n; ++i) {
        float t = 2 * kPi * i / n;
        p.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    }
    float ri = std::max(0.0f, r - width);
    for (int i = n; i >= 0; --i) {
        float t = 2 * kPi * i / n;
        p.push_back({cx + ri * std::cos(t), cy + ri * std::sin(t)});
    }
    poly(p, c);
}

void Painter::roundRect(float x0, float y0, float x1, float y1, float r, const Paint& p) {
    // Limits the radius to half the shorter side, so that opposite corners cannot overlap.
    r = std::min({r, (x1 - x0) / 2, (y1 - y0) / 2});
    Poly pts;
    const int n = 8;
    auto corner = [&](float cx, float cy, float a0) {
        for (int i = 0; i <= n; ++i) {
            float t = (a0 + 90.0f * i / n) * kPi / 180.0f;
            pts.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
        }
    };
    corner(x1 - r, y1 - r, 0);
    corner(x0 + r, y1 - r, 90);
    corner(x0 + r, y0 + r, 180);
    corner(x1 - r, y0 + r, 270);
    poly(pts, p);
}

// A line of almost no length skips the body and leaves just its caps. Below a width of 2.5 there
// are no caps. Body and caps are blended separately, so a translucent colour comes out denser
// where they overlap.
void Painter::line(float x0, float y0, float x1, float y1, float width, RGBA c) {
    float dx = x1 - x0, dy = y1 - y0, len = std::sqrt(dx * dx + dy * dy);
    float hw = width / 2;
    if (len > 1e-4f) {
        float nx = -dy / len * hw, ny = dx / len * hw;
        poly({{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}}, c);
    }
    if (width >= 2.5f) {
        circle(x0, y0, hw, c);
        circle(x1, y1, hw, c);
    }
}

void Painter::star(float cx, float cy, float ro, float ri, int n, float rotDeg, RGBA c) {
    Poly p;
    for (int i = 0; i < 2 * n; ++i) {
        // The -90 degrees put the first outer point at the top; outer and inner radius then
        // alternate in 2n equal steps.
        float t = (rotDeg - 90.0f) * kPi / 180.0f + kPi * i / n;
        float r = (i % 2 == 0) ? ro : ri;
        p.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    }
    poly(p, c);
}

// Rows and columns left over when the size is not a multiple of f are dropped.
Image downsample(const Image& src, int f) {
    Image out(src.w / f, src.h / f);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < f; ++j)
                for (int i = 0; i < f; ++i) {
                    const RGBA& p = src.at(x * f + i, y * f + j);
                    float pa = p.a / 255.0f;
                    r += p.r * pa;
                    g += p.g * pa;
                    b += p.b * pa;
                    a += pa;
                }
            // One opaque pixel among three clear ones keeps its colour and gets alpha 64; without
            // the weighting, the clear pixels' black would darken the edges.
            if (a > 0) out.at(x, y) = {clamp8(r / a), clamp8(g / a), clamp8(b / a), clamp8(a / (f * f) * 255)};
        }
    return out;
}

void outline(Image& img, RGBA c, int threshold) {
    // Neighbours are read from this copy. Reading img itself would let freshly painted outline
    // pixels count as opaque and the line would spread.
    Image src = img;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            if (src.at(x, y).a >= threshold) continue;
            int best = 0;
            const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
            for (int k = 0; k < 4; ++k) {
                int nx = x + dx[k], ny = y + dy[k];
                if (nx < 0 || ny < 0 || nx >= img.w || ny >= img.h) continue;
                best = std::max(best, static_cast<int>(src.at(nx, ny).a));
            }
            if (best >= threshold) {
                // Put the outline behind whatever partial coverage the pixel already has.
                RGBA under = c;
                RGBA over = src.at(x, y);
                img.at(x, y) = under;
                img.blend(x, y, over);
            }
        }
}

void composite(Image& dst, const Image& src, int dx, int dy, float opacity) {
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x) dst.blend(x + dx, y + dy, src.at(x, y), opacity);
}

void drawScaled(Image& dst, const Image& src, float dx, float dy, float dw, float dh) {
    int x0 = std::max(0, static_cast<int>(std::floor(dx))), x1 = std::min(dst.w, static_cast<int>(std::ceil(dx + dw)));
    int y0 = std::max(0, static_cast<int>(std::floor(dy))), y1 = std::min(dst.h, static_cast<int>(std::ceil(dy + dh)));
    float sx = src.w / dw, sy = src.h / dh;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // Average the source footprint of this destination pixel (good for shrinking).
            float fx0 = (x - dx) * sx, fy0 = (y - dy) * sy;
            // Each range holds at least one source pixel, so enlarging repeats pixels. When 256
            // pixels shrink to 128, destination pixel 3 averages source pixels 6 and 7.
            int ix0 = std::max(0, static_cast<int>(fx0)), iy0 = std::max(0, static_cast<int>(fy0));
            int ix1 = std::min(src.w, std::max(ix0 + 1, static_cast<int>(fx0 + sx)));
            int iy1 = std::min(src.h, std::max(iy0 + 1, static_cast<int>(fy0 + sy)));
            float r = 0, g = 0, b = 0, a = 0;
            int n = 0;
            for (int j = iy0; j < iy1; ++j)
                for (int i = ix0; i < ix1; ++i) {
                    const RGBA& p = src.at(i, j);
                    float pa = p.a / 255.0f;
                    r += p.r * pa;
                    g += p.g * pa;
                    b += p.b * pa;
                    a += pa;
                    ++n;
                }
            if (n == 0 || a <= 0) continue;
            dst.blend(x, y, {clamp8(r / a), clamp8(g / a), clamp8(b / a), clamp8(a / n * 255)});
        }
}

Image mirrored(const Image& src) {
    Image out(src.w, src.h);
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x) out.at(src.w - 1 - x, y) = src.at(x, y);
    return out;
}

void grain(Image& img, float amount, uint32_t seed) {
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            RGBA& p = img.at(x, y);
            if (p.a == 0) continue;
            // An amount of 0.08 gives factors from 0.92 to 1.08. The hash uses the pixel position,
            // so the same seed repeats the same grain.
            float f = 1 + (hashf(x, y, seed) - 0.5f) * 2 * amount;
            uint8_t a = p.a;
            p = shade(p, f);
            p.a = a;
        }
}

// Parts of the rectangle that lie outside src stay transparent.
Image crop(const Image& src, int x, int y, int w, int h) {
    Image out(w, h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            if (x + i >= 0 && y + j >= 0 && x + i < src.w && y + j < src.h) out.at(i, j) = src.at(x + i, y + j);
    return out;
}

}  // namespace gvc
