#pragma once
// The SDL2 drawing backend: a window on a display, or an offscreen target for headless runs.
//
//   RenderOptions opt;              // headless = false: a resizable window with vsync
//   opt.headless = true;            // offscreen; default 1280x720
//   auto r = createSdlRenderer(opt); // throws GameError when neither mode can start
//   SdlRenderer* sdl = r.get();
//   engine.setRenderer(std::move(r));
//   while (sdl->pollEvents(engine)) engine.frame(); // window closed -> false
//
// The backend draws the quads that renderables hand it (draw.hpp) and knows no scene component;
// RenderBackend::render sets the drawing order (scene_draw.cpp). Headless, frames are drawn into
// a render target of the view's size. A window is drawn into directly, and a read-back
// (`screenshot`, `readPixels`) draws the last frame again into a target of the same size, so a
// screenshot is exactly what the window shows. Input (window mode and whatever is in SDL's event
// queue headless) is mapped as sdl_input.hpp describes: mouse = pointer 0, fingers = touches,
// wheel = scroll, key names.
#include "platform/core/engine.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gv {

struct RenderOptions {
    bool headless = false;  // offscreen target, no window
    int width = 1280;       // view size in pixels (the window's initial size in window mode)
    int height = 720;
    std::string title = "Game view";
    bool vsync = true;      // window mode: present at the display's refresh
    bool software = false;  // headless: SDL's software renderer even where OpenGL exists
    // How pictures are drawn (both on by default; off, frames are drawn as they were before, for
    // comparisons): small pictures packed onto shared atlas pages, and only the part of a
    // picture's rectangle that shows anything drawn. Neither applies to the software renderer.
    bool packPictures = true;
    bool trimMargins = true;
};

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

    /// Moves pending SDL events (mouse, fingers, wheel, keys, window changes) into the engine's
    /// input queue; call once before each frame. Returns false when the window was closed or the
    /// application was asked to quit.
    bool pollEvents(Engine& engine);
    /// Waits until the GPU has drawn every frame handed to it (reads one pixel back).
    void finish();
    /// The pixels of the last drawn frame, RGBA8, rows from the top.
    std::vector<std::uint8_t> readPixels() const;
    /// True between beginFrame and endFrame: a read-back then would cut into the frame under way.
    bool drawing() const;
    /// Changes the view size (headless: the target; window: the window).
    void resize(int width, int height);

    bool headless() const;
    /// The SDL render driver in use ("opengl", "opengles2", "software").
    std::string driverName() const;
    /// Draw calls issued by the last frame (batches of quads sharing a texture and blend mode).
    int lastDrawCalls() const;
    /// Textures held on the GPU now (sprite textures, outline silhouettes, text).
    std::size_t cachedTextureCount() const;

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

/// Posts input to SDL's event queue as the system would (demos and tests of the mapping);
/// `pollEvents` then turns it into engine input. Positions are window pixels from the top-left;
/// finger positions are 0..1 of the view from the top-left.
namespace sdl_events {
void mouseButton(int x, int y, bool down);
void mouseMotion(int x, int y);
void mouseWheel(float dy);
void finger(std::int64_t fingerId, float x, float y, PointerAction action);
/// `keyName` is SDL's name of the key ("Space", "G", "Left", "Escape").
void key(const std::string& keyName, bool down);
void quit();
} // namespace sdl_events

} // namespace gv
