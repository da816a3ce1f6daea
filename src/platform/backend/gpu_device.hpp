#pragma once
// The drawing device of the SDL backend: the window or the offscreen target, the GPU images made
// on it, and the submission of each frame's vertices. It knows neither the engine's textures nor
// text: the texture and text caches (texture_cache.hpp, text_cache.hpp) keep CPU-side what they
// need and ask the device for images.
//
// A frame is begun, handed polygons (image, blend mode, corners with texture coordinates and a
// colour; quads are polygons of four) and ended. The device keeps the frame's vertices (four a
// quad), indices (a fan per polygon) and runs of one image and blend mode; it sends the runs not
// sent yet when the frame ends or before an image they sample changes (`cutIfUsing`). The runs
// stay until the next frame begins, so a read-back in a window draws the frame again into a target.
//
// Two devices send them (openGpuDevice picks): our own OpenGL path (gl_device.cpp: the vertices
// and indices in buffer objects kept across frames and sent again only when they changed, one
// draw call per run, one texture sample and one multiply a pixel, no blending for opaque runs, at
// most two frames queued in the driver), and SDL's renderer (sdl_render_device.cpp:
// SDL_RenderGeometry per run), where OpenGL cannot start and for the software renderer.
#include "platform/backend/render_options.hpp"
#include "platform/components/texture.hpp"
#include "platform/core/draw.hpp"
#include "platform/core/math.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct SDL_Surface;
struct SDL_Window;

namespace gv {

struct Rgba8 {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
    bool operator==(const Rgba8&) const = default;
};
Rgba8 toRgba8(const Color& c);

/// An image made on a device (what it is, the device knows).
struct GpuImage;

class GpuDevice {
public:
    using Image = GpuImage*;
    /// One corner of the frame: view pixels, colour, texture coordinates (SDL_Vertex's layout).
    struct Vertex {
        float x, y;
        Rgba8 colour;
        float u, v;
    };

    virtual ~GpuDevice();
    GpuDevice(const GpuDevice&) = delete;
    GpuDevice& operator=(const GpuDevice&) = delete;

    // ---- images ----
    /// An RGBA image of w x h texels, sampled with `filter`; `rgba` (rows from the top) may be
    /// null for an image written later. Null when the GPU refuses (lastError says why).
    virtual Image createImage(int w, int h, FilterMode filter, const std::uint8_t* rgba) = 0;
    /// An image of the surface's pixels, bilinear.
    Image imageFromSurface(SDL_Surface* surface);
    /// Writes a w x h block at (x, y) of the image; `pitch` is the bytes of one row of `rgba`.
    virtual void writeImage(Image image, int x, int y, int w, int h, const std::uint8_t* rgba, int pitch) = 0;
    /// Lets go of the image. It is destroyed when no quad handed over can sample it any more: at
    /// the start of the next frame, after the runs of the frame drawn now are gone.
    void releaseImage(Image image);
    /// What the last failure of the device was.
    const std::string& lastError() const { return lastError_; }

    // ---- frames ----
    /// Starts a frame cleared to `background`; destroys the images let go of before.
    void beginFrame(const Color& background);
    /// A convex polygon of `n` corners (3 or more, in order round it), drawn as a fan of
    /// triangles from its first corner.
    void polygon(Image image, BlendMode blend, int n, const Vec2 p[], const Vec2 uv[], Rgba8 colour);
    void quad(Image image, BlendMode blend, const Vec2 p[4], const Vec2 uv[4], Rgba8 colour) {
        polygon(image, blend, 4, p, uv, colour);
    }
    /// When a run not sent yet samples `image`, sends the runs, so the quads queued so far draw
    /// the image's pixels of now (before they change).
    void cutIfUsing(Image image);
    /// Sends what was drawn and shows it (a window), or hands it to the GPU (offscreen).
    void endFrame();
    /// The pixels of the last drawn frame, RGBA8, rows from the top. Throws GameError.
    virtual std::vector<std::uint8_t> read() = 0;
    /// Waits until the GPU has drawn every frame handed to it (reads one pixel back).
    virtual void finish() = 0;
    std::uint64_t frame() const { return frame_; }
    /// Between beginFrame and endFrame.
    bool drawing() const { return drawing_; }
    /// Draw calls of the last frame (runs of one image and blend mode).
    int drawCalls() const { return static_cast<int>(runs_.size()); }
    /// Vertices and indices of the frame (so far).
    std::size_t vertexCount() const { return vertexCount_; }
    std::size_t indexCount() const { return indexCount_; }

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
    /// Whether `resize` replaces the device (the offscreen software renderer draws into memory of
    /// the view's size), so every image must be let go of before.
    virtual bool resizeReplacesImages() const { return false; }
    virtual bool inWindow() const = 0;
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
    /// Render targets held (the offscreen frame; a window's read-back).
    virtual int targets() const = 0;
    /// Whether the device holds its renderer or context (with its buffers) now.
    virtual bool hasRenderer() const = 0;

    // ---- the surface ----
    /// Destroys everything made on the GPU: the context or renderer with its buffers, targets
    /// and images (which must all have been let go of). The window stays (offscreen, the hidden
    /// one the contexts are made on: making one for every context costs the driver memory that
    /// it does not give back). Until `restoreSurface` nothing may be drawn or read; `takeSize`
    /// keeps a new view size for then.
    void loseSurface();
    /// Makes the context or renderer again at the view size. Throws GameError when it cannot
    /// (the surface stays lost).
    void restoreSurface();
    bool surfaceLost() const { return lost_; }
    /// While the surface is lost: the view size it comes back at. Throws GameError for a size
    /// that is not positive.
    void takeSize(int width, int height);

    // ---- failures ----
    /// Logs a failure of the kind `kind` as the error line `text`: the first of a kind at once,
    /// later ones of that kind at most once every kReportFrames frames, in one line that says how
    /// many it stands for. A failure that repeats every frame writes a bounded number of lines,
    /// and one kind never hides another.
    void reportFailure(const std::string& kind, const std::string& text);
    static constexpr std::uint64_t kReportFrames = 300;

protected:
    explicit GpuDevice(const RenderOptions& options);

    /// A run of one image and blend mode: its vertices from `firstVertex`, its indices (counted
    /// from that vertex) from `firstIndex`, up to the next run's.
    struct Run {
        Image image;
        BlendMode blend;
        std::uint32_t firstVertex, firstIndex;
    };
    std::size_t runVertexEnd(std::size_t k) const {
        return k + 1 < runs_.size() ? runs_[k + 1].firstVertex : vertexCount_;
    }
    std::size_t runIndexEnd(std::size_t k) const {
        return k + 1 < runs_.size() ? runs_[k + 1].firstIndex : indexCount_;
    }
    /// Whether the frame's vertices and indices so far differ from the last frame's (a device
    /// that kept the last frame's need not be given them again).
    bool frameChanged() const {
        return changed_ || vertexCount_ != lastVertexCount_ || indexCount_ != lastIndexCount_;
    }

    /// The window's size in pixels (which a high-density display makes larger than windowSize).
    virtual Vec2i drawableSize() const = 0;
    /// Makes the target (and what depends on its size) w x h; throws GameError when it cannot.
    virtual void resizeTo(int w, int h) = 0;
    /// Clears the target of the frame to `background` (starting the frame).
    virtual void startFrame(Rgba8 background) = 0;
    /// Draws runs [from, to) of the frame.
    virtual void send(std::size_t from, std::size_t to) = 0;
    /// Shows the frame (a window) or hands it to the GPU (offscreen).
    virtual void present() = 0;
    virtual void destroyImage(Image image) = 0;
    /// Destroys the context or renderer and everything made on it, the window excepted.
    virtual void dropGpu() = 0;
    /// Makes them again at the view size; throws GameError when it cannot.
    virtual void makeGpu() = 0;
    /// Destroys every image let go of (the device goes, or its renderer is replaced).
    void destroyRetired();
    /// Opens SDL's video for the options: offscreen (SDL's offscreen driver, EGL) unless software
    /// drawing is asked for, or a display for a window. False headless when there is none (then
    /// `noGl_` says why).
    void openVideo();
    void closeVideo();
    /// The runs of the frame drawn last were kept (a read-back may draw them again).
    bool frameDrawn() const { return frameDrawn_; }
    /// The view changed: the last frame is not drawn again.
    void forgetFrame() { frameDrawn_ = false; }
    /// Sends every run of the frame again (into a read-back target).
    void replay() { send(0, runs_.size()); }

    RenderOptions options_;
    SDL_Window* window_ = nullptr; // the window, or the hidden one that carries the GL context
    int width_ = 0, height_ = 0;
    std::string driver_;
    std::string lastError_;
    std::string noGl_; // why offscreen drawing has no OpenGL ("" while it may have)
    Rgba8 background_{0, 0, 0, 255};
    // The frame's vertices and indices: the first vertexCount_ and indexCount_ (each frame writes
    // over the last one's, noting whether anything differs).
    std::vector<Vertex> vertices_;
    std::vector<std::uint32_t> indices_;
    std::vector<Run> runs_;
    std::size_t liveImages_ = 0;

private:
    void reportLeftOut();

    bool videoInited_ = false, eventsInited_ = false;
    std::uint64_t frame_ = 0;
    bool frameDrawn_ = false;
    bool drawing_ = false;
    bool lost_ = false;
    std::size_t vertexCount_ = 0, indexCount_ = 0, lastVertexCount_ = 0, lastIndexCount_ = 0;
    bool changed_ = false;
    std::size_t sent_ = 0;     // runs sent so far
    bool open_ = false;        // the next polygon may join the last run
    std::vector<Image> retired_; // let go of, destroyed at the next frame's start
    struct Failures {
        std::uint64_t since = 0;   // the frame of the last line written for the kind
        std::uint64_t leftOut = 0; // failures since then without a line of their own
        std::string last;
    };
    std::map<std::string, Failures> failures_;
};

/// Opens the device for the options: our own OpenGL path where OpenGL starts (not with
/// `software`), SDL's renderer otherwise. Throws GameError when nothing can draw.
std::unique_ptr<GpuDevice> openGpuDevice(const RenderOptions& options);

} // namespace gv
