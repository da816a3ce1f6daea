// The SDL2 backend's drawing context: what renderables hand over goes through the texture and
// text caches to the device (gpu_device.hpp), which sends it in runs of one image and blend mode.
#include "platform/backend/sdl_renderer.hpp"

#include "platform/backend/gpu_device.hpp"
#include "platform/backend/text_cache.hpp"
#include "platform/backend/texture_cache.hpp"
#include "platform/components/texture.hpp"
#include "platform/core/draw.hpp"
#include "platform/core/game_error.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace gv {
namespace {

constexpr int kSoftDotSize = 64;
constexpr int kMaxCorners = 8; // of a polygon handed over

// A round dot, white with an alpha that falls from a bright core to a soft edge.
std::vector<std::uint8_t> softDotPixels() {
    std::vector<std::uint8_t> px(kSoftDotSize * kSoftDotSize * 4);
    for (int y = 0; y < kSoftDotSize; ++y)
        for (int x = 0; x < kSoftDotSize; ++x) {
            // Pixel centres map into -1..1: column 0 gives -0.984 and column 63 gives 0.984, so
            // the dot is symmetric about the middle of the image.
            const float dx = (x + 0.5f) / kSoftDotSize * 2 - 1, dy = (y + 0.5f) / kSoftDotSize * 2 - 1;
            // Capping the distance at 1 keeps the base of pow from going negative in the corners,
            // which come out fully transparent. Halfway out, 0.5 to the power 1.6 is about 0.33,
            // an alpha of 84.
            const float d = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
            const float a = std::pow(1 - d, 1.6f);
            std::uint8_t* p = &px[static_cast<std::size_t>((y * kSoftDotSize + x) * 4)];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<std::uint8_t>(std::clamp(a, 0.0f, 1.0f) * 255);
        }
    return px;
}

// Paired by index with the four corners given to device.quad, so callers must hand over their
// corners in this same order round the image.
const Vec2 kWholeImage[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

} // namespace

// Member order is part of the design: the caches are built on the device, so the device is
// declared before them and, as members are destroyed in reverse, outlives them. The destructor's
// body runs before any member goes, so the soft dot can still be released there.
struct SdlRenderer::Impl : DrawContext {
    std::unique_ptr<GpuDevice> opened;
    GpuDevice& device;
    TextureCache textures;
    TextCache texts;
    GpuDevice::Image softDot = nullptr;
    // The last tint converted and its bytes; both start as opaque white, so the pair already
    // agrees before the first draw.
    struct {
        Color color{1, 1, 1, 1};
        Rgba8 bytes{255, 255, 255, 255};
    } lastTint;

    explicit Impl(const RenderOptions& o)
        : opened(openGpuDevice(o)), device(*opened), textures(device, o.packPictures && device.exactSampling()),
          texts(device, o.font) {
        visiblePartsOnly_ = o.trimMargins && device.exactSampling();
        createSoftDot();
    }
    ~Impl() override { device.releaseImage(softDot); }

    void createSoftDot() {
        const auto px = softDotPixels();
        softDot = device.createImage(kSoftDotSize, kSoftDotSize, FilterMode::Bilinear, px.data());
        if (!softDot) throw GameError("cannot create a texture: " + device.lastError());
    }

    // Every GPU object the caches hold (the device's renderer is about to be replaced).
    void releaseImages() {
        textures.releaseAll();
        texts.releaseAll();
        device.releaseImage(softDot);
        softDot = nullptr;
    }

    // Images belong to the renderer that made them, so they are released before the device drops
    // it. A second call does nothing, and a call in mid-frame throws because the frame's runs
    // still name those images.
    void loseSurface() {
        if (device.drawing()) throw GameError("the drawing surface cannot go while a frame is being drawn");
        if (device.surfaceLost()) return;
        releaseImages();
        device.loseSurface();
    }

    void restoreSurface() {
        if (!device.surfaceLost()) return;
        device.restoreSurface();
        // The dot is made here because nothing else creates it on demand; it needs the renderer
        // that the line above brought back.
        createSoftDot();
    }

    std::vector<std::uint8_t> read() {
        if (device.surfaceLost()) throw GameError("the drawing surface is lost: nothing is drawn until it is restored");
        return device.read();
    }

    // While the surface is lost only the size is noted, as there is no renderer to resize. Where a
    // resize replaces the renderer, the images must go first and the dot is made anew. The extra
    // tests keep them when nothing is replaced: an unchanged 1280x720 or a width of 0 goes
    // straight to the device.
    void resize(int w, int h) {
        if (device.surfaceLost()) return device.takeSize(w, h);
        if (device.resizeReplacesImages() && w > 0 && h > 0 && (w != device.width() || h != device.height())) {
            releaseImages();
            device.resize(w, h);
            createSoftDot();
        } else {
            device.resize(w, h);
        }
    }

    // ---- DrawContext: what renderables hand over ----

    void polygon(const std::shared_ptr<Texture>& texture, int n, const Vec2 p[], const Vec2 uv[], const Color& tint,
                 BlendMode blend) override {
        // Fewer than three corners enclose no area, and more than kMaxCorners would overrun the
        // mapped array below.
        if (n < 3 || n > kMaxCorners) return;
        if (!texture) {
            device.polygon(nullptr, blend, n, p, uv, toRgba8(tint));
            return;
        }
        const TextureCache::Picture* pic = textures.picture(*texture);
        if (!pic) return;
        if (!(tint == lastTint.color)) lastTint = {tint, toRgba8(tint)}; // most quads repeat the last tint
        if (!pic->onAtlas) {
            device.polygon(pic->image, blend, n, p, uv, lastTint.bytes);
            return;
        }
        Vec2 mapped[kMaxCorners];
        // Moves coordinates of the picture to its place on the atlas page: on an axis with scale
        // 0.25 and offset 0.5, 0..1 becomes 0.5..0.75.
        for (int k = 0; k < n; ++k) mapped[k] = uv[k] * pic->uvScale + pic->uvOffset;
        device.polygon(pic->image, blend, n, p, mapped, lastTint.bytes);
    }

    void silhouettePolygon(const std::shared_ptr<Texture>& texture, int n, const Vec2 p[], const Vec2 uv[],
                           const Color& tint) override {
        if (!texture || n < 3 || n > kMaxCorners) return;
        // The silhouette is an image apart from the picture's atlas entry, so the coordinates are
        // passed on unmapped.
        if (GpuDevice::Image image = textures.silhouette(*texture))
            device.polygon(image, BlendMode::Alpha, n, p, uv, toRgba8(tint));
    }

    void softDotQuad(const Vec2 p[4], const Color& tint, BlendMode blend) override {
        if (softDot) device.quad(softDot, blend, p, kWholeImage, toRgba8(tint));
    }

    // The handle in the result is borrowed: the text cache keeps the image, and loseSurface or a
    // resize that replaces images releases it. textQuad casts it back to the device's image type.
    std::optional<TextImage> text(const std::string& s, int sizePx, int wrap, TextAlign align) override {
        const TextCache::Image* t = texts.rasterise(s, sizePx, wrap, align);
        if (!t) return std::nullopt;
        return TextImage{t->image, static_cast<float>(t->w), static_cast<float>(t->h), t->lineSkip};
    }

    void textQuad(const TextImage& t, const Vec2 p[4], const Color& tint) override {
        auto image = static_cast<GpuDevice::Image>(const_cast<void*>(t.handle));
        if (image) device.quad(image, BlendMode::Alpha, p, kWholeImage, toRgba8(tint));
    }

    // ---- frames ----

    DrawContext& beginFrame(const Color& bg) {
        device.beginFrame(bg);
        // After the last frame's runs can no longer be replayed.
        textures.releaseDead();
        texts.releaseUnused();
        // Each frame starts from the identity over the current view size, so a projection set
        // during an earlier frame does not carry over.
        setProjection(Mat4(1), 1, {static_cast<float>(device.width()), static_cast<float>(device.height())});
        return *this;
    }
};

// ---------------------------------------------------------------------------------------------

SdlRenderer::SdlRenderer(const RenderOptions& options) : impl_(std::make_unique<Impl>(options)) {}
// Defaulted here, where Impl is a complete type, because the unique_ptr has to delete it.
SdlRenderer::~SdlRenderer() = default;

DrawContext& SdlRenderer::beginFrame(const Color& background) { return impl_->beginFrame(background); }
void SdlRenderer::endFrame() { impl_->device.endFrame(); }
Vec2i SdlRenderer::viewSize() const { return {impl_->device.width(), impl_->device.height()}; }

// The pixels are read and encoded before the file is opened, so a read that throws, as on a lost
// surface, leaves an existing file at the path untouched.
void SdlRenderer::screenshot(const std::string& path) {
    const auto px = impl_->read();
    const auto png = Texture::encodePng(impl_->device.width(), impl_->device.height(), px.data());
    std::ofstream out(path, std::ios::binary);
    if (!out) throw GameError("cannot write screenshot " + path);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out) throw GameError("cannot write screenshot " + path);
}

std::vector<std::uint8_t> SdlRenderer::readPixels() const { return impl_->read(); }
bool SdlRenderer::drawing() const { return impl_->device.drawing(); }
void SdlRenderer::loseSurface() { impl_->loseSurface(); }
void SdlRenderer::restoreSurface() { impl_->restoreSurface(); }
bool SdlRenderer::surfaceLost() const { return impl_->device.surfaceLost(); }
void SdlRenderer::finish() {
    if (!impl_->device.surfaceLost()) impl_->device.finish();
}
void SdlRenderer::resize(int width, int height) { impl_->resize(width, height); }
Vec2i SdlRenderer::windowSize() const { return impl_->device.windowSize(); }
// SdlInput::poll calls this on every size change, also while the surface is lost; the guard makes
// it do nothing then.
void SdlRenderer::followWindow() {
    if (!impl_->device.surfaceLost()) impl_->device.followWindow();
}
void SdlRenderer::setTitle(const std::string& title) { impl_->device.setTitle(title); }
std::string SdlRenderer::title() const { return impl_->device.title(); }
void SdlRenderer::setFullscreen(bool on) {
    if (!impl_->device.inWindow()) throw GameError("there is no window to put over the display");
    if (!impl_->device.setFullscreen(on)) throw GameError("the window cannot change to fullscreen: " + impl_->device.lastError());
}
bool SdlRenderer::fullscreen() const { return impl_->device.fullscreen(); }

bool SdlRenderer::headless() const { return impl_->device.headless(); }
std::string SdlRenderer::driverName() const { return impl_->device.driverName(); }
int SdlRenderer::lastDrawCalls() const { return impl_->device.drawCalls(); }
std::size_t SdlRenderer::lastVertexCount() const { return impl_->device.vertexCount(); }
// The soft dot belongs to neither cache and is not counted.
std::size_t SdlRenderer::cachedTextureCount() const { return impl_->texts.count() + impl_->textures.count(); }
SdlRenderer::GpuObjects SdlRenderer::gpuObjects() const {
    return {impl_->device.liveImages(), impl_->device.targets(), impl_->device.hasRenderer()};
}

// The game view runs inside a host process, whose signals are the host's: SDL must not install
// its SIGINT/SIGTERM handlers when it starts video.
static void leaveSignalsToTheHost() { SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); }

// The hint has to be set before the renderer is built, since SDL reads it when it starts up.
std::unique_ptr<SdlRenderer> createSdlRenderer(const RenderOptions& options) {
    leaveSignalsToTheHost();
    return std::make_unique<SdlRenderer>(options);
}

// Frees the calling thread's own SDL data, so it must run on the thread that used SDL, once that
// thread is done with it.
void releaseSdlThreadState() { SDL_TLSCleanup(); }

// Answers by starting video for a moment, after the environment has ruled out the plain cases. A
// forced driver other than "offscreen" or "dummy", such as "x11", skips the display variables and
// is tried directly.
bool displayAvailable() {
    leaveSignalsToTheHost();
    const char* forced = SDL_getenv("SDL_VIDEODRIVER");
    if (forced && (std::string(forced) == "offscreen" || std::string(forced) == "dummy")) return false;
    // Without a display server named there is none to open: asking SDL would have each video
    // driver try, and Wayland's client library write a line of its own to standard error.
    if (!forced && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const char* drv = SDL_GetCurrentVideoDriver();
    // Starting video is not proof enough, as the driver SDL settled on may show nothing. Its name
    // must be looked at before the subsystem is shut down.
    const bool ok = drv && std::string(drv) != "offscreen" && std::string(drv) != "dummy";
    // Balances the start above; SDL counts these calls, so video that was already running for
    // someone else stays up.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return ok;
}

} // namespace gv
