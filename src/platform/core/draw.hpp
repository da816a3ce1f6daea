#pragma once
// What scene renderables hand to the drawing backend. A renderable turns its own state into quads
// in view pixels through a DrawContext; the backend (sdl_renderer.cpp) implements the context and
// never sees a scene component. The frame (scene_draw.cpp) sets the camera's projection, orders
// the world's drawables and then draws the UI on top.
#include "platform/core/math.hpp"

#include <memory>
#include <optional>
#include <string>

namespace gv {

class Texture;

enum class TextAlign { Left, Center, Right };
/// How a quad's pixels meet what is under them. Opaque: the quad covers them (every texel it
/// samples and its tint are opaque, so blending would change nothing and is left out).
enum class BlendMode { Alpha, Additive, Opaque };

/// The backend's drawing surface for one frame. Positions are view pixels, x right and y down
/// from the top-left corner; texture coordinates are 0..1 with v down.
class DrawContext {
public:
    virtual ~DrawContext() = default;

    /// A convex polygon of `n` corners (3 to 8, in order round it) sampling `texture` (null: a
    /// plain colour), multiplied by `tint`.
    virtual void polygon(const std::shared_ptr<Texture>& texture, int n, const Vec2 p[], const Vec2 uv[],
                         const Color& tint, BlendMode blend = BlendMode::Alpha) = 0;
    void quad(const std::shared_ptr<Texture>& texture, const Vec2 p[4], const Vec2 uv[4], const Color& tint,
              BlendMode blend = BlendMode::Alpha) {
        polygon(texture, 4, p, uv, tint, blend);
    }
    /// The same sampling the texture's silhouette: white with the texture's alpha, so the tint is
    /// the silhouette's colour.
    virtual void silhouettePolygon(const std::shared_ptr<Texture>& texture, int n, const Vec2 p[], const Vec2 uv[],
                                   const Color& tint) = 0;
    /// A soft round dot filling the quad (particles without a texture).
    virtual void softDotQuad(const Vec2 p[4], const Color& tint, BlendMode blend) = 0;

    /// White text rasterised at `sizePx` pixels and wrapped at `wrap` pixels (0: only at line
    /// breaks); `handle` is the backend's, for textQuad in the same frame.
    struct TextImage {
        const void* handle = nullptr;
        float width = 0, height = 0; // pixels
        float lineSkip = 0;          // pixels from one line to the next
    };
    virtual std::optional<TextImage> text(const std::string& s, int sizePx, int wrap, TextAlign align) = 0;
    /// The text image over the quad, tinted.
    virtual void textQuad(const TextImage& text, const Vec2 p[4], const Color& tint) = 0;

    // The main camera's projection for this frame (orthographic).
    void setProjection(const Mat4& worldToView, float orthographicSize, Vec2 viewSize);
    /// World -> view pixels.
    const Mat4& worldToScreen() const { return worldToScreen_; }
    const Mat4& worldToView() const { return worldToView_; }
    float pixelsPerUnit() const { return pixelsPerUnit_; }
    Vec2 viewSize() const { return viewSize_; }
    Vec2 toScreen(const Vec3& world) const {
        const Vec4 p = worldToScreen_ * Vec4(world, 1);
        return {p.x, p.y};
    }
    /// Whether a polygon of `n` corners lies wholly beside the view (then it need not be sent).
    bool offscreen(const Vec2 p[], int n = 4) const;
    /// Whether pictures are drawn over only the part of their rectangle that shows anything
    /// (Texture::visiblePart): true where the sampler maps texture coordinates exactly, so the
    /// pixels stay the same; the software renderer's does not.
    bool drawsVisiblePartsOnly() const { return visiblePartsOnly_; }

protected:
    bool visiblePartsOnly_ = true;

private:
    Mat4 worldToScreen_{1}, worldToView_{1};
    float pixelsPerUnit_ = 1;
    Vec2 viewSize_{0};
};

/// A component drawn in world space: ordered by `drawOrder` (the sorting order), then farther
/// first, then in scene order, and asked to draw itself each frame while enabled and active.
class Drawable {
public:
    virtual ~Drawable() = default;
    virtual int drawOrder() const = 0;
    virtual void draw(DrawContext& ctx) = 0;
};

/// The part of a 4x4 map that takes points of a local xy plane (z = 0) to view pixels.
struct PlaneToScreen {
    float xx, xy, yx, yy, tx, ty; // screen = (xx x + yx y + tx, xy x + yy y + ty)
    Vec2 operator()(float x, float y) const { return {xx * x + yx * y + tx, xy * x + yy * y + ty}; }
};
/// The xy rows of `toScreen * model` for z = 0: 24 products instead of the full 64, summed in
/// the same order as the full product, so the corners come out the same.
inline PlaneToScreen planeToScreen(const Mat4& toScreen, const Mat4& model) {
    auto e = [&](int c, int r) {
        return toScreen[0][r] * model[c][0] + toScreen[1][r] * model[c][1] + toScreen[2][r] * model[c][2] +
               toScreen[3][r] * model[c][3];
    };
    return {e(0, 0), e(0, 1), e(1, 0), e(1, 1), e(3, 0), e(3, 1)};
}

/// (x, y) through the xy part of `m` (a 2D affine map in a 4x4 matrix).
inline Vec2 applyAffine(const Mat4& m, float x, float y) {
    return {m[0][0] * x + m[1][0] * y + m[3][0], m[0][1] * x + m[1][1] * y + m[3][1]};
}

} // namespace gv
