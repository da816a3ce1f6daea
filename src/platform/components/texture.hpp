#pragma once
// A decoded picture on the CPU. Textures can share their pixels (copy()): a change through
// mutablePixels gives the changed texture its own copy first, and the drawing backend keeps one
// GPU copy per shared pixel store, so units showing the same picture draw in one batch.
#include "platform/core/math.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gv {

enum class FilterMode { Point, Bilinear };

/// A rectangle of texels, x right and y up from the bottom (as sprite rectangles count).
struct TexelRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return !(x1 > x0 && y1 > y0); }
    bool operator==(const TexelRect&) const = default;
};

/// What of a rectangle of a picture has to be drawn (Texture::visibleShape): `box`, the part that
/// can show anything; the same cut at its corners where a whole corner shows nothing, as a convex
/// polygon of `count` corners (4 to 8, in order round it; texel coordinates, y up) that leaves out
/// `savedArea` texels of the box; `opaque` when
/// every texel a sample inside the rectangle reads is fully opaque (then drawing it over anything
/// needs no blending). Nothing shows when `count` is 0.
struct VisibleShape {
    TexelRect box;
    std::array<Vec2, 8> corners{};
    int count = 0;
    float savedArea = 0; // texels of the box the polygon leaves out
    bool opaque = false;
    bool operator==(const VisibleShape&) const = default;
};

/// A decoded picture: RGBA8 pixels on the CPU, rows from the top.
class Texture {
public:
    /// The pixels with their version; shared by the textures that copy() and sharing() made.
    struct Store {
        std::vector<std::uint8_t> bytes;
        std::uint64_t version = 0;
        // visibleShape answers for `visibleVersion`, by rectangle asked for.
        std::vector<std::pair<TexelRect, VisibleShape>> visible;
        std::uint64_t visibleVersion = 0;
    };
    Texture(int width, int height);
    /// Decodes PNG or JPEG bytes, replacing size and pixels. Throws GameError when undecodable.
    void loadImage(const std::uint8_t* data, std::size_t size);
    static std::shared_ptr<Texture> decode(const std::uint8_t* data, std::size_t size);
    static std::shared_ptr<Texture> fromFile(const std::string& path);
    /// Encodes as PNG (screenshots, tools). Throws GameError on failure.
    static std::vector<std::uint8_t> encodePng(int width, int height, const std::uint8_t* rgba);

    /// A new texture with this one's size, pixels, filter and name; the two share the pixels
    /// until either changes them.
    std::shared_ptr<Texture> copy() const;
    /// A new texture over pixels kept elsewhere (width x height RGBA8). Throws GameError when the
    /// store does not hold that many pixels.
    static std::shared_ptr<Texture> sharing(int width, int height, std::shared_ptr<Store> store);

    int width() const { return width_; }
    int height() const { return height_; }
    FilterMode filterMode = FilterMode::Bilinear;
    const std::vector<std::uint8_t>& pixels() const { return store_->bytes; }
    /// The pixels to change (this texture's own copy from now on).
    std::vector<std::uint8_t>& mutablePixels();
    /// Pixel (x, y) with y counted from the bottom, as sprite rectangles count.
    Color pixel(int x, int y) const;
    /// The part of `rect` that can show anything when drawn: every texel that a nearest or
    /// bilinear sample outside it reads (texels just past the rectangle included) is fully
    /// transparent, so drawing only this part leaves the same picture with fewer pixels. Empty
    /// when nothing in the rectangle shows. Worked out once per rectangle and pixel version (the
    /// pixels are scanned on the drawing thread).
    TexelRect visiblePart(const TexelRect& rect) const { return visibleShape(rect).box; }
    /// The visible part, and the polygon that hugs what shows in it: the box with those corners
    /// cut off (along 45-degree lines) where every texel a sample past the cut reads is fully
    /// transparent, when the cut leaves out at least 1/32 of the box. Worked out with
    /// visiblePart, in the same scan.
    VisibleShape visibleShape(const TexelRect& rect) const;
    /// Changes whenever the pixels change.
    std::uint64_t version() const { return store_->version; }
    std::string name;

    const std::shared_ptr<Store>& store() const { return store_; }

private:
    int width_, height_;
    std::shared_ptr<Store> store_;
};

} // namespace gv
