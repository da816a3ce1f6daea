#pragma once
// The drawing device of the SDL backend: the window or the offscreen target, the SDL renderer,
// the GPU images made on it, and the submission of each frame's vertices. It knows neither the
// engine's textures nor text: the texture and text caches (texture_cache.hpp, text_cache.hpp)
// keep CPU-side what they need and ask the device for images.
//
// A frame is begun, handed quads (image, blend mode, four corners with texture coordinates and a
// colour) and ended. Quads go to the GPU in runs of one image and blend mode, one
// SDL_RenderGeometry call per run; the runs stay until the next frame begins, so a read-back in a
// window draws the frame again into a target. A vertex path of its own (buffers kept across
// frames, polygons of any corner count) belongs behind `quad`, `beginFrame` and `endFrame`.
#include "platform/backend/render_options.hpp"
#include "platform/components/texture.hpp"
#include "platform/core/draw.hpp"
#include "platform/core/math.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace gv {

struct Rgba8 {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
};
Rgba8 toRgba8(const Color& c);

class GpuDevice {
public:
    using Image = SDL_Texture*;

    /// Opens the window or the offscreen target. Throws GameError when neither can start.
    explicit GpuDevice(const RenderOptions& options);
    ~GpuDevice();
    GpuDevice(const GpuDevice&) = delete;
    GpuDevice& operator=(const GpuDevice&) = delete;

    // ---- images ----
    /// An RGBA image of w x h texels, sampled with `filter`; `rgba` (rows from the top) may be
    /// null for an image written later. Null when the GPU refuses (lastError says why).
    Image createImage(int w, int h, FilterMode filter, const std::uint8_t* rgba);
    /// An image of the surface's pixels, bilinear.
    Image imageFromSurface(SDL_Surface* surface);
    /// Writes a w x h block at (x, y) of the image; `pitch` is the bytes of one row of `rgba`.
    void writeImage(Image image, int x, int y, int w, int h, const std::uint8_t* rgba, int pitch);
    /// Lets go of the image. It is destroyed when no quad handed over can sample it any more: at
    /// the start of the next frame, after the runs of the frame drawn now are gone.
    void releaseImage(Image image);
    /// SDL's text for the last failure.
    static std::string lastError();

    // ---- frames ----
    /// Starts a frame cleared to `background`; destroys the images let go of before.
    void beginFrame(const Color& background);
    void quad(Image image, BlendMode blend, const Vec2 p[4], const Vec2 uv[4], Rgba8 colour);
    /// When the run being filled samples `image`, sends it, so the quads queued so far draw the
    /// image's pixels of now (before they change).
    void cutIfUsing(Image image);
    /// Sends what was drawn and shows it (a window), or hands it to the GPU (offscreen).
    void endFrame();
    /// The pixels of the last drawn frame, RGBA8, rows from the top. Throws GameError.
    std::vector<std::uint8_t> read();
    /// Waits until the GPU has drawn every frame handed to it.
    void finish();
    std::uint64_t frame() const { return frame_; }
    /// Between beginFrame and endFrame.
    bool drawing() const { return drawing_; }
    int drawCalls() const;

    // ---- the view ----
    int width() const { return width_; }
    int height() const { return height_; }
    /// The window's size in SDL's window coordinates (the view size headless).
    Vec2i windowSize() const;
    /// Changes the view size (headless: the target; window: the window). Throws GameError for a
    /// size that is not positive or when the target cannot be made again.
    void resize(int width, int height);
    /// Takes the window's drawable size after the window changed size; true when it changed.
    bool followWindow();
    /// Whether `resize` replaces the SDL renderer (the offscreen software renderer draws into
    /// memory of the view's size), so every image must be let go of before.
    bool resizeReplacesImages() const;
    bool inWindow() const;
    /// The window's title (nothing headless).
    void setTitle(const std::string& title);
    std::string title() const;
    /// Puts the window over the whole display or back to its size; false when the system refuses
    /// (lastError says why) or there is no window.
    bool setFullscreen(bool on);
    bool fullscreen() const;
    bool headless() const { return options_.headless; }
    const std::string& driverName() const { return driver_; }
    /// Where the sampler maps texture coordinates exactly (not the software renderer's).
    bool exactSampling() const { return driver_ != "software"; }
    /// Images made on the device and not destroyed yet (let go of ones included).
    std::size_t liveImages() const { return liveImages_; }
    int targets() const { return target_ ? 1 : 0; }
    bool hasRenderer() const { return renderer_ != nullptr; }

    // ---- failures ----
    /// Logs a failure of the kind `kind` as the error line `text`: the first of a kind at once,
    /// later ones of that kind at most once every kReportFrames frames, in one line that says how
    /// many it stands for. A failure that repeats every frame writes a bounded number of lines,
    /// and one kind never hides another.
    void reportFailure(const std::string& kind, const std::string& text);
    static constexpr std::uint64_t kReportFrames = 300;

private:
    class Batcher;
    void release();
    void openVideo();
    void createRenderer();
    void destroyRenderer();
    void createHeadlessRenderer();
    void createWindowRenderer();
    void createTarget();
    void setUpView();
    void resizeTo(int w, int h);
    void clear();
    void destroyRetired();
    void reportLeftOut();

    RenderOptions options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* softwareSurface_ = nullptr; // headless without GL
    SDL_Texture* target_ = nullptr;          // headless: every frame; window: made for read-backs
    int width_ = 0, height_ = 0;
    bool videoInited_ = false, eventsInited_ = false;
    std::string noGl_;      // why offscreen drawing has no OpenGL ("" while it may have)
    void (*glFlush_)() = nullptr; // offscreen on OpenGL: hands a frame's commands to the GPU
    bool saidNoGl_ = false; // the log said so
    std::string driver_;
    std::uint64_t frame_ = 0;
    Rgba8 background_{0, 0, 0, 255};
    bool frameDrawn_ = false; // the runs of the last frame are kept (a read-back may replay them)
    bool drawing_ = false;
    std::unique_ptr<Batcher> batch_;
    std::vector<Image> retired_; // let go of, destroyed at the next frame's start
    std::size_t liveImages_ = 0;
    struct Failures {
        std::uint64_t since = 0;   // the frame of the last line written for the kind
        std::uint64_t leftOut = 0; // failures since then without a line of their own
        std::string last;
    };
    std::map<std::string, Failures> failures_;
};

} // namespace gv
