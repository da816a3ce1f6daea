#pragma once
// The interface of the drawing side of the engine (the SDL backend, or nothing in pure logic tests).
#include "platform/core/math.hpp"

#include <functional>
#include <string>

namespace gv {

class Scene;
class DrawContext;

/// The drawing side (SDL backend, or nothing in pure logic tests). It draws what renderables hand
/// it through a DrawContext and knows no scene component.
class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    /// Draws the scene: the world's drawables through the main camera, then the UI on top
    /// (scene_draw.cpp), then the overlay.
    void render(Scene& scene);
    /// Drawn over every frame, after the scene's UI: what the program that shows the view puts on
    /// top (the desktop host's frame rate and hints). Screenshots show it as the view does.
    std::function<void(DrawContext&)> overlay;
    /// Starts a frame cleared to `background`; the frame's quads go to the returned context.
    virtual DrawContext& beginFrame(const Color& background) = 0;
    /// Sends what was drawn and shows the frame.
    virtual void endFrame() = 0;
    virtual Vec2i viewSize() const = 0;
    /// False while there is nothing to draw on (the drawing surface is lost): render draws nothing.
    virtual bool canDraw() const { return true; }
    /// Writes what the view shows now as a PNG. Throws GameError on failure.
    virtual void screenshot(const std::string& path) = 0;
};

} // namespace gv
