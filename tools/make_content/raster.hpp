// Small software raster used by the content generator: RGBA images, filled
// polygons under an affine transform (every shape is a polygon), value noise
// and a few image-level passes (downsampling, outlines, compositing).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gvc {

struct RGBA {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

inline RGBA rgb(int r, int g, int b, int a = 255) {
    auto c = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    return {c(r), c(g), c(b), c(a)};
}
RGBA mix(RGBA a, RGBA b, float t);
// Multiplies the colour channels by f (f > 1 brightens), alpha unchanged.
RGBA shade(RGBA c, float f);
RGBA withAlpha(RGBA c, float alpha01);

struct Vec2 {
    float x = 0, y = 0;
};
using Poly = std::vector<Vec2>;

struct Image {
    int w = 0, h = 0;
    std::vector<RGBA> px;
    Image() = default;
    Image(int width, int height, RGBA fill = {});
    RGBA& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
    const RGBA& at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
    // Source-over blend of c (its alpha scaled by coverage) onto pixel (x, y); ignores out-of-range.
    void blend(int x, int y, RGBA c, float coverage = 1.0f);
};

// Deterministic hashing and noise.
uint32_t hash32(uint32_t x);
uint32_t hash2(int x, int y, uint32_t seed);
float hashf(int x, int y, uint32_t seed);  // [0,1)
float vnoise(float x, float y, uint32_t seed);  // smooth value noise, [0,1]
float fbm(float x, float y, uint32_t seed, int octaves = 4);

struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {}
    uint64_t next();
    float uni();                      // [0,1)
    float range(float a, float b);    // [a,b)
    int irange(int a, int b);         // [a,b)
};

// A fill: colour for a pixel, given the point in the painter's logical coordinates.
using Paint = std::function<RGBA(float lx, float ly)>;
Paint solid(RGBA c);
// Vertical gradient between logical y0 (colour a) and y1 (colour b).
Paint vgrad(RGBA a, RGBA b, float y0, float y1);

// Draws shapes given in logical coordinates through an affine transform onto an image.
class Painter {
public:
    explicit Painter(Image& img, float scale = 1.0f);

    // Transform edits (apply to shapes drawn afterwards).
    void translate(float dx, float dy);
    void rotate(float degrees, float cx, float cy);  // about a logical point
    void scaleAbout(float sx, float sy, float cx, float cy);
    struct Xf {
        float a, b, c, d, e, f;
    };
    Xf save() const { return m_; }
    void restore(const Xf& x);

    void poly(const Poly& pts, const Paint& p);
    void poly(const Poly& pts, RGBA c) { poly(pts, solid(c)); }
    void rect(float x0, float y0, float x1, float y1, const Paint& p);
    void rect(float x0, float y0, float x1, float y1, RGBA c) { rect(x0, y0, x1, y1, solid(c)); }
    void ellipse(float cx, float cy, float rx, float ry, const Paint& p);
    void ellipse(float cx, float cy, float rx, float ry, RGBA c) { ellipse(cx, cy, rx, ry, solid(c)); }
    void circle(float cx, float cy, float r, const Paint& p) { ellipse(cx, cy, r, r, p); }
    void circle(float cx, float cy, float r, RGBA c) { ellipse(cx, cy, r, r, solid(c)); }
    void ring(float cx, float cy, float r, float width, RGBA c);
    void roundRect(float x0, float y0, float x1, float y1, float r, const Paint& p);
    void roundRect(float x0, float y0, float x1, float y1, float r, RGBA c) { roundRect(x0, y0, x1, y1, r, solid(c)); }
    // Thick line with round caps.
    void line(float x0, float y0, float x1, float y1, float width, RGBA c);
    // Star with n points.
    void star(float cx, float cy, float rOuter, float rInner, int n, float rotDeg, RGBA c);

    Image& image() { return img_; }

private:
    Vec2 fwd(Vec2 p) const;
    Vec2 inv(Vec2 p) const;
    Image& img_;
    Xf m_;
};

Poly ellipsePoly(float cx, float cy, float rx, float ry, int n = 0);

// Halves (factor 2) or thirds the image size with a box filter on premultiplied colour.
Image downsample(const Image& src, int factor);
// Paints a 1 px outline of colour c around the opaque parts (alpha >= threshold).
void outline(Image& img, RGBA c, int threshold = 110);
// Composites src over dst at (dx, dy).
void composite(Image& dst, const Image& src, int dx, int dy, float opacity = 1.0f);
// Bilinear scaled draw of src into the rectangle (dx, dy, dw, dh) of dst (source-over).
void drawScaled(Image& dst, const Image& src, float dx, float dy, float dw, float dh);
Image mirrored(const Image& src);
// Adds grain: multiplies colour of visible pixels by 1 +/- amount.
void grain(Image& img, float amount, uint32_t seed);
Image crop(const Image& src, int x, int y, int w, int h);

}  // namespace gvc
