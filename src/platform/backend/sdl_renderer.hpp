#pragma once
// The SDL2 drawing backend: a window on a display, or an offscreen target for headless runs.
//
//   RenderOptions opt;              // headless = false: a resizable window with vsync
//   opt.headless = true;            // offscreen; default 1280x720
//   opt.font = resources.uiFont();  // the font of text
//   auto r = createSdlRenderer(opt); // throws GameError when neither mode can start
//   SdlRenderer* sdl = r.get();
//   engine.setRenderer(std::move(r));
//   SdlInput events(sdl);            // sdl_input.hpp
//   while (events.poll(engine.input())) engine.frame(); // window closed -> false
//
// The backend draws the quads that renderables hand it (draw.hpp) and knows neither the engine
// nor a scene component; RenderBackend::render sets the drawing order (scene_draw.cpp). It is cut
// into the device (gpu_device.hpp: the window or offscreen target, images, the frame's vertices),
// the GPU copies of textures (texture_cache.hpp) and of text (text_cache.hpp). Headless, frames
// are drawn into a render target of the view's size. A window is drawn into directly, and a
// read-back (`screenshot`, `readPixels`) draws the last frame again into a target of the same
// size, so a screenshot is exactly what the window shows.
#include "platform/backend/render_options.hpp"
#include "platform/core/render_backend.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gv {

class SdlRenderer : public RenderBackend {
public:
    explicit SdlRenderer(const RenderOptions& options);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    DrawContext& beginFrame(const Color& background) override;
    void endFrame() override;
    Vec2i viewSize() const override;
    void screenshot(const std::string& path) override;

    /// Waits until the GPU has drawn every frame handed to it (reads one pixel back).
    void finish();
    /// The pixels of the last drawn frame, RGBA8, rows from the top.
    std::vector<std::uint8_t> readPixels() const;
    /// True between beginFrame and endFrame: a read-back then would cut into the frame under way.
    bool drawing() const;
    /// Changes the view size (headless: the target; window: the window).
    void resize(int width, int height);

    /// The drawing surface is gone (a phone's app went to the background): lets go of every GPU
    /// object (textures, atlas pages, text, targets, the SDL renderer with its context and buffers).
    /// Until `restoreSurface` nothing is drawn and a read-back fails; the view size may change.
    /// Throws GameError while a frame is being drawn.
    void loseSurface();
    /// Makes the renderer again, at the view size of now; every picture and text is made again
    /// from its CPU-side copy when it is next drawn. Throws GameError when no renderer can start
    /// (the surface stays lost).
    void restoreSurface();
    bool surfaceLost() const;
    bool canDraw() const override { return !surfaceLost(); }
    /// The window's size in SDL's window coordinates (differs from the view size on high-density
    /// displays; the view size headless).
    Vec2i windowSize() const;
    /// After the window changed size: the view takes the window's drawable size.
    void followWindow();
    /// The window's title (nothing headless).
    void setTitle(const std::string& title);
    std::string title() const;
    /// Puts the window over the whole display or back to its size (the view follows the window's
    /// new size). Throws GameError when there is no window or the system refuses.
    void setFullscreen(bool on);
    bool fullscreen() const;

    bool headless() const;
    /// The drawing in use: "opengl" (our own OpenGL path, or SDL's), "opengles2", "software".
    std::string driverName() const;
    /// Draw calls issued by the last frame (batches of quads sharing a texture and blend mode).
    int lastDrawCalls() const;
    /// Vertices handed over in the last frame (four a quad, more for a polygon).
    std::size_t lastVertexCount() const;
    /// Textures held on the GPU now (sprite textures, outline silhouettes, text).
    std::size_t cachedTextureCount() const;
    /// Every GPU object the backend holds now.
    struct GpuObjects {
        std::size_t images = 0;  // textures, atlas pages, silhouettes, text, the soft dot
        int targets = 0;         // render targets (the offscreen frame; a window's read-back)
        bool renderer = false;   // the SDL renderer with its context and buffers
    };
    GpuObjects gpuObjects() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// Starts the backend. Throws GameError when no renderer can be created.
std::unique_ptr<SdlRenderer> createSdlRenderer(const RenderOptions& options);

/// Whether a display can be opened (a window mode is possible): false without X/Wayland.
bool displayAvailable();

/// Frees what SDL keeps for the calling thread (its error text). A thread that SDL did not start
/// and that called SDL calls this before it ends; otherwise that memory is lost with the thread.
void releaseSdlThreadState();

} // namespace gv
