// Texture decoding and PNG encoding through SDL_image; sprites as rectangles of a texture.
#include "platform/components/texture.hpp"

#include "platform/components/render.hpp"
#include "platform/core/text.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

namespace gv {
namespace {

// Owning the surfaces through a unique_ptr means that each throw in loadImage and encodePng still
// frees those already made.
struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// An SDL_RWops that appends everything written to a byte vector (PNG encoding into memory).
struct VectorSink {
    // Not owned: the vector belongs to the caller and has to outlive the stream.
    std::vector<std::uint8_t>* out;
    Sint64 pos = 0;
};

Sint64 sinkSize(SDL_RWops* rw) { return static_cast<Sint64>(static_cast<VectorSink*>(rw->hidden.unknown.data1)->out->size()); }
// A seek past the end is accepted and leaves the vector as it is; the next write grows it. A
// negative target sets the SDL error and returns -1, with the position unchanged.
Sint64 sinkSeek(SDL_RWops* rw, Sint64 offset, int whence) {
    auto* s = static_cast<VectorSink*>(rw->hidden.unknown.data1);
    Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? s->pos : static_cast<Sint64>(s->out->size());
    Sint64 p = base + offset;
    if (p < 0) return SDL_SetError("seek before start");
    s->pos = p;
    return p;
}
size_t sinkRead(SDL_RWops* rw, void* ptr, size_t size, size_t n) {
    auto* s = static_cast<VectorSink*>(rw->hidden.unknown.data1);
    size_t avail = s->pos < static_cast<Sint64>(s->out->size()) ? s->out->size() - static_cast<size_t>(s->pos) : 0;
    // Counts whole items: 10 bytes left and items of 4 give 2 items, and the last 2 bytes stay
    // unread. An item size of 0 must not reach the division.
    size_t count = size ? std::min(n, avail / size) : 0;
    std::memcpy(ptr, s->out->data() + s->pos, count * size);
    s->pos += static_cast<Sint64>(count * size);
    return count;
}
size_t sinkWrite(SDL_RWops* rw, const void* ptr, size_t size, size_t n) {
    auto* s = static_cast<VectorSink*>(rw->hidden.unknown.data1);
    size_t bytes = size * n;
    size_t end = static_cast<size_t>(s->pos) + bytes;
    // Grows but never shrinks, so an encoder may seek back and overwrite earlier bytes. After a
    // seek past the end, resize fills the gap with zeros: with 10 bytes held and position 12, a
    // write of 4 gives 16 bytes, of which 10 and 11 are zero.
    if (s->out->size() < end) s->out->resize(end);
    std::memcpy(s->out->data() + s->pos, ptr, bytes);
    s->pos = static_cast<Sint64>(end);
    // The RWops contract counts items here, not bytes.
    return n;
}
// Frees just the RWops; the sink and its vector are locals of encodePng.
int sinkClose(SDL_RWops* rw) {
    SDL_FreeRW(rw);
    return 0;
}

// The picture formats of the image database and the content. Anything else is refused before a
// decoder sees it, and so is a picture whose header declares a size past the limits: decoding
// allocates its full size at once, so a small hostile file could claim gigabytes.
constexpr std::uint32_t kMaxImageSide = 16384;
constexpr std::uint64_t kMaxImagePixels = std::uint64_t(1) << 25; // 128 MB of RGBA

// The bytes 0x01 0x02 give 0x0102, which is 258. The result has 32 bits, so at most 4 bytes fit.
std::uint32_t bigEndian(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

// Two separate failures: type is null when the signature is unknown, while sized stays false when
// the signature matched but no size was found. loadImage reports them differently.
struct ImageHeader {
    const char* type; // SDL_image's name of the format
    std::uint32_t width = 0, height = 0;
    bool sized = false;
};

// Reads just enough to know the format and the declared size, checking n before each access so
// that truncated data ends with sized false.
ImageHeader readHeader(const std::uint8_t* d, std::size_t n) {
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n >= 8 && std::memcmp(d, kPng, 8) == 0) {
        ImageHeader h{"PNG"};
        // The first chunk is IHDR: width and height right after its length and type.
        if (n >= 24 && std::memcmp(d + 12, "IHDR", 4) == 0) {
            h.width = bigEndian(d + 16, 4);
            h.height = bigEndian(d + 20, 4);
            h.sized = true;
        }
        return h;
    }
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) {
        ImageHeader h{"JPG"};
        // Walk the marker segments up to the first start-of-frame, which holds the size.
        std::size_t i = 2;
        while (i + 4 <= n && d[i] == 0xFF) {
            const std::uint8_t m = d[i + 1];
            if (m == 0xFF) { ++i; continue; } // fill byte
            // The length counts its own two bytes but not the two of the marker, hence the step of
            // 2 + len below: a segment at 2 with length 16 is followed by one at 20.
            const std::size_t len = bigEndian(d + i + 2, 2);
            // 0xC0 to 0xCF are start-of-frame markers except these three, which stand for Huffman
            // tables, a reserved extension and arithmetic coding conditions.
            const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
            if (sof && i + 9 <= n) {
                // After the marker and the length comes one byte of sample precision, then the
                // height before the width, the reverse of PNG.
                h.height = bigEndian(d + i + 5, 2);
                h.width = bigEndian(d + i + 7, 2);
                h.sized = true;
                break;
            }
            if (m == 0xDA || len < 2) break; // scan data without a frame header first
            i += 2 + len;
        }
        return h;
    }
    return {nullptr};
}

// Versions are unique in the process, so a texture whose store was replaced never shows an old version.
std::uint64_t nextVersion() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// A 0 x 0 texture is valid: copy, sharing and decode start from one and then replace its contents.
// New pixels are all zero, so fully transparent.
Texture::Texture(int width, int height) : width_(width), height_(height), store_(std::make_shared<Store>()) {
    if (width < 0 || height < 0) throw GameError("texture size must not be negative");
    store_->bytes.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    store_->version = nextVersion();
}

// Copies the pointer, not the pixels, so both textures also report the same version and use the
// same cache of visible shapes until one of them calls mutablePixels.
std::shared_ptr<Texture> Texture::copy() const {
    auto t = std::make_shared<Texture>(0, 0);
    t->width_ = width_;
    t->height_ = height_;
    t->store_ = store_;
    t->filterMode = filterMode;
    t->name = name;
    return t;
}

// Takes the store without copying, so its version stays as it came. The sign checks come before
// the size check because a negative number cast to size_t would turn into a huge one. A 4 x 2
// texture needs exactly 32 bytes.
std::shared_ptr<Texture> Texture::sharing(int width, int height, std::shared_ptr<Store> store) {
    if (!store || width < 0 || height < 0 ||
        store->bytes.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        throw GameError("texture pixels do not match a " + std::to_string(width) + "x" + std::to_string(height) + " texture");
    auto t = std::make_shared<Texture>(0, 0);
    t->width_ = width;
    t->height_ = height;
    t->store_ = std::move(store);
    return t;
}

// The new version is given on each call, before the caller has written anything. Fetch the
// reference again for each round of changes: writes through an old one leave the version
// unchanged, and after a copy() they would show in both textures.
std::vector<std::uint8_t>& Texture::mutablePixels() {
    if (store_.use_count() > 1) store_ = std::make_shared<Store>(*store_);
    store_->version = nextVersion();
    return store_->bytes;
}

void Texture::loadImage(const std::uint8_t* data, std::size_t size) {
    if (!data || size == 0) throw GameError("cannot decode an empty image");
    // The header is judged before SDL_image is called, so the limits apply before any pixels are
    // allocated.
    const ImageHeader header = readHeader(data, size);
    if (!header.type) throw GameError("cannot decode image: neither PNG nor JPEG data");
    if (!header.sized) throw GameError(std::string("cannot decode image: no picture size in its ") + header.type + " header");
    // Both limits are needed: 16384 x 16384 passes the side check but is eight times the pixel
    // limit, while 8192 x 4096 meets that limit exactly and is accepted. The product is taken in
    // 64 bits so that it cannot wrap.
    if ((header.width > kMaxImageSide || header.height > kMaxImageSide ||
                         std::uint64_t(header.width) * header.height > kMaxImagePixels))
        throw GameError("cannot decode image: " + std::to_string(header.width) + "x" + std::to_string(header.height) +
                        " pixels is past the limit (" + std::to_string(kMaxImageSide) + " a side, " +
                        std::to_string(kMaxImagePixels) + " in all)");
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) throw GameError("cannot decode image: too many bytes");
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (!rw) throw GameError(std::string("cannot read image bytes: ") + SDL_GetError());
    // The format's own decoder: SDL_image's typed load still guesses the format from the bytes,
    // and would hand a JPEG signature followed by "<svg" to its SVG reader.
    SurfacePtr loaded(std::strcmp(header.type, "PNG") == 0 ? IMG_LoadPNG_RW(rw) : IMG_LoadJPG_RW(rw));
    // Closed before the result is checked, so a failed decode does not leak the stream.
    SDL_RWclose(rw);
    if (!loaded) throw GameError(std::string("cannot decode image: ") + IMG_GetError());
    // RGBA32 means the bytes lie in the order R, G, B, A on any byte order of the machine, which
    // is the layout that Store and pixel() rely on.
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) throw GameError(std::string("cannot convert image: ") + SDL_GetError());

    // A picture that fails to decode or convert has thrown by now, so the texture keeps its old
    // contents in that case.
    width_ = rgba->w;
    height_ = rgba->h;
    // A fresh store instead of writing into the old one, so textures that share the old one keep
    // their picture.
    auto store = std::make_shared<Store>();
    store->bytes.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0);
    if (SDL_MUSTLOCK(rgba.get())) SDL_LockSurface(rgba.get());
    const auto* src = static_cast<const std::uint8_t*>(rgba->pixels);
    const std::size_t row = static_cast<std::size_t>(width_) * 4;
    // Copied row by row because SDL may pad its rows: the pitch can be larger than width * 4,
    // while the store holds rows without gaps.
    for (int y = 0; y < height_; ++y)
        std::memcpy(store->bytes.data() + static_cast<std::size_t>(y) * row, src + static_cast<std::size_t>(y) * rgba->pitch, row);
    if (SDL_MUSTLOCK(rgba.get())) SDL_UnlockSurface(rgba.get());
    store->version = nextVersion();
    store_ = std::move(store);
}

std::shared_ptr<Texture> Texture::decode(const std::uint8_t* data, std::size_t size) {
    auto t = std::make_shared<Texture>(0, 0);
    t->loadImage(data, size);
    return t;
}

// An empty file reaches loadImage with size 0 and is refused there. The catch puts the path in
// front of a GameError, since the decoder's messages do not know which file they speak of.
std::shared_ptr<Texture> Texture::fromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw GameError("cannot open image file " + path);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        auto t = decode(bytes.data(), bytes.size());
        t->name = path;
        return t;
    } catch (const GameError& e) {
        throw GameError(path + ": " + e.what());
    }
}

// Expects rows from the top without padding, width * height * 4 bytes in all; the length cannot be
// checked here.
std::vector<std::uint8_t> Texture::encodePng(int width, int height, const std::uint8_t* rgba) {
    if (width <= 0 || height <= 0 || !rgba) throw GameError("cannot encode an empty image as PNG");
    // The surface refers to the caller's pixels without copying them, and freeing it leaves them
    // alone. SDL takes a non-const pointer, hence the cast.
    SurfacePtr surf(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(rgba), width, height, 32, width * 4,
                                                       SDL_PIXELFORMAT_RGBA32));
    if (!surf) throw GameError(std::string("cannot wrap pixels for PNG: ") + SDL_GetError());
    std::vector<std::uint8_t> out;
    VectorSink sink{&out};
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) throw GameError("out of memory encoding PNG");
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->size = sinkSize;
    rw->seek = sinkSeek;
    rw->read = sinkRead;
    rw->write = sinkWrite;
    rw->close = sinkClose;
    rw->hidden.unknown.data1 = &sink;
    // The 1 tells SDL_image to close the stream when done, which runs sinkClose and frees rw;
    // closing it here as well would free it twice.
    if (IMG_SavePNG_RW(surf.get(), rw, 1) != 0) throw GameError(std::string("cannot encode PNG: ") + IMG_GetError());
    if (out.empty()) throw GameError("PNG encoder wrote nothing");
    return out;
}

namespace {

// The convex polygon `in` (n corners) on the side of the line a.p = c where a.p <= c.
int clipPolygon(const Vec2* in, int n, Vec2 a, float c, Vec2* out) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const Vec2 p = in[i], q = in[(i + 1) % n];
        const float dp = glm::dot(a, p) - c, dq = glm::dot(a, q) - c;
        // Corners on the line are kept, and the crossing test below is strict, so a corner with dp
        // == 0 is not added a second time as a crossing.
        if (dp <= 0) out[m++] = p;
        // dp / (dp - dq) is the share of the edge that lies before the line: dp = -1 and dq = 3
        // give 0.25, a quarter of the way from p to q.
        if ((dp < 0 && dq > 0) || (dp > 0 && dq < 0)) out[m++] = p + (q - p) * (dp / (dp - dq));
    }
    return m;
}

// Shoelace formula. The absolute value makes the result the same for either direction round the
// polygon.
float polygonArea(const Vec2* p, int n) {
    float a = 0;
    for (int i = 0; i < n; ++i) a += p[i].x * p[(i + 1) % n].y - p[(i + 1) % n].x * p[i].y;
    return std::abs(a) / 2;
}

} // namespace

// Looks in the store's cache, then scans the texels for the box and diagonal extremes, then trims
// the box's corners. Although const, it writes to the cache in the shared store without a lock, so
// calls for textures with a common store must not run at the same time.
VisibleShape Texture::visibleShape(const TexelRect& rect) const {
    Store& st = *store_;
    // Answers for older pixels are dropped together, as none of them holds for the new version.
    if (st.visibleVersion != st.version) {
        st.visible.clear();
        st.visibleVersion = st.version;
    }
    for (const auto& [asked, shape] : st.visible)
        if (asked == rect) return shape;
    // Texels a sample inside the rectangle can read: one past each side for bilinear filtering
    // (clamped at the texture's edges, where sampling repeats the edge texel).
    const int cx0 = std::max(0, static_cast<int>(std::floor(rect.x0)) - 1);
    // Here ceil already gives the texel just past the side: a rectangle from 2 to 6 reads texels 1
    // to 6, where texel 6 covers 6 to 7.
    const int cx1 = std::min(width_ - 1, static_cast<int>(std::ceil(rect.x1)));
    const int cy0 = std::max(0, static_cast<int>(std::floor(rect.y0)) - 1);
    const int cy1 = std::min(height_ - 1, static_cast<int>(std::ceil(rect.y1)));
    int bx0 = INT32_MAX, bx1 = INT32_MIN, by0 = INT32_MAX, by1 = INT32_MIN;
    // The visible texels' extremes along the diagonals: x + y and x - y.
    int sum0 = INT32_MAX, sum1 = INT32_MIN, diff0 = INT32_MAX, diff1 = INT32_MIN;
    bool opaque = cx1 >= cx0 && cy1 >= cy0;
    const auto& px = st.bytes;
    for (int y = cy0; y <= cy1; ++y) {
        // Rows are stored from the top but y counts from the bottom, so y = 0 is the last row.
        const std::uint8_t* row = &px[(static_cast<std::size_t>(height_ - 1 - y) * static_cast<std::size_t>(width_)) * 4];
        int first = -1, last = -1;
        for (int x = cx0; x <= cx1; ++x)
            if (row[x * 4 + 3]) {
                first = x;
                break;
            }
        // A row without a visible texel adds nothing to the extremes, yet it rules out drawing
        // without blending.
        if (first < 0) {
            opaque = false;
            continue;
        }
        for (int x = cx1; x >= first; --x)
            if (row[x * 4 + 3]) {
                last = x;
                break;
            }
        if (opaque)
            for (int x = cx0; x <= cx1 && opaque; ++x) opaque = row[x * 4 + 3] == 255;
        bx0 = std::min(bx0, first), bx1 = std::max(bx1, last);
        by0 = std::min(by0, y), by1 = std::max(by1, y);
        for (int x = first; x <= last; ++x)
            if (row[x * 4 + 3]) {
                sum0 = std::min(sum0, x + y), sum1 = std::max(sum1, x + y);
                diff0 = std::min(diff0, x - y), diff1 = std::max(diff1, x - y);
            }
    }
    VisibleShape shape; // nothing shows
    // With no visible texel the extremes keep their starting values and this test fails, which
    // leaves count at 0.
    if (bx1 >= bx0) {
        // A texel reaches samples up to one texel past its own square (bilinear), so keep that much.
        shape.box = {std::max(rect.x0, static_cast<float>(bx0 - 1)), std::max(rect.y0, static_cast<float>(by0 - 1)),
                     std::min(rect.x1, static_cast<float>(bx1 + 2)), std::min(rect.y1, static_cast<float>(by1 + 2))};
        // A rectangle without area can still find visible texels beside it; the box is reset so
        // that it counts as showing nothing.
        if (shape.box.empty()) shape.box = {};
    }
    if (!shape.box.empty()) {
        const TexelRect& b = shape.box;
        // Four cuts add at most one corner each to a convex polygon, so 4 corners grow to at most
        // 8, the size of these arrays and of shape.corners.
        Vec2 poly[8] = {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
        int n = 4;
        // The same reach along the diagonals: texel (x, y) is read by samples in the square
        // [x - 1, x + 2] x [y - 1, y + 2], whose corners bound x + y and x - y.
        const struct {
            Vec2 a;
            // Each cut keeps the points with a.p <= c, so lower bounds are negated: a smallest x +
            // y of 10 must keep x + y >= 8, written as -x - y <= -8.
            float c;
        } cuts[] = {{{-1, -1}, -static_cast<float>(sum0 - 2)}, {{1, 1}, static_cast<float>(sum1 + 4)},
                    {{-1, 1}, -static_cast<float>(diff0 - 3)}, {{1, -1}, static_cast<float>(diff1 + 3)}};
        const float boxArea = (b.x1 - b.x0) * (b.y1 - b.y0);
        for (const auto& cut : cuts) {
            Vec2 next[8];
            const int m = clipPolygon(poly, n, cut.a, cut.c, next);
            // A cut that saves too little is skipped and poly stays as it was. In an 8 x 8 box the
            // threshold is 2 texels: cutting off a triangle with legs of 2 just qualifies, one
            // with legs of 1 saves 0.5 and does not.
            if (m < 3 || m > 8 || polygonArea(poly, n) - polygonArea(next, m) < boxArea / 32) continue;
            std::copy(next, next + m, poly);
            n = m;
        }
        std::copy(poly, poly + n, shape.corners.begin());
        shape.count = n;
        shape.savedArea = boxArea - polygonArea(poly, n);
        shape.opaque = opaque;
    }
    // The cache is searched from front to back, so this bound limits the time of a lookup as well
    // as the memory.
    if (st.visible.size() >= 256) st.visible.clear(); // rectangles that keep changing
    st.visible.emplace_back(rect, shape);
    return shape;
}

// Keeps the last answer in the sprite, so an unchanged sprite skips the search in the store's
// cache. A new store, changed pixels or a moved rectangle each force a new answer. The reference
// is to that kept answer, which a later call may overwrite.
const VisibleShape& Sprite::visibleShape() const {
    const Texture& t = *texture_;
    const TexelRect rect{x, y, x + width, y + height};
    if (visible_.store != t.store().get() || visible_.version != t.version() || !(visible_.rect == rect))
        visible_ = {t.store().get(), t.version(), rect, t.visibleShape(rect)};
    return visible_.shape;
}

Color Texture::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        throw GameError("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") outside a " +
                        std::to_string(width_) + "x" + std::to_string(height_) + " texture");
    // In a 4 x 3 texture, pixel (1, 0) lies in stored row 2: (2 * 4 + 1) * 4 = 36.
    const std::size_t i = (static_cast<std::size_t>(height_ - 1 - y) * static_cast<std::size_t>(width_) +
                           static_cast<std::size_t>(x)) * 4;
    const auto& px = store_->bytes;
    return Color::fromBytes(px[i], px[i + 1], px[i + 2], px[i + 3]);
}

Sprite::Sprite(std::shared_ptr<Texture> tex, float x_, float y_, float w, float h, Vec2 pivot_, float ppu)
    : x(x_), y(y_), width(w), height(h), pivot(pivot_), pixelsPerUnit(ppu), texture_(std::move(tex)) {
    if (!texture_) throw GameError("a sprite needs a texture");
    if (w < 0 || h < 0) throw GameError("a sprite rectangle must not have a negative size");
    // Written as a negated comparison so that NaN is refused too.
    if (!(ppu > 0)) throw GameError("pixels per unit must be positive");
    // The small tolerance lets through a rectangle that meets the texture's edge but ends slightly
    // past it through float rounding.
    if (x_ < 0 || y_ < 0 || x_ + w > static_cast<float>(texture_->width()) + 0.001f ||
        y_ + h > static_cast<float>(texture_->height()) + 0.001f)
        throw GameError("sprite rectangle lies outside its " + std::to_string(texture_->width()) + "x" +
                        std::to_string(texture_->height()) + " texture");
    name = texture_->name;
}

} // namespace gv
