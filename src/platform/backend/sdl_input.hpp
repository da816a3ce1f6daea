#pragma once
// Turns SDL events into the engine's input queue.
//
//   SdlInput events(sdl);                  // the renderer whose window the events are for
//   while (events.poll(engine.input())) engine.frame();
//
// - The mouse is the primary pointer (id 0); SDL's mouse events synthesised from touches are
//   ignored, so a finger never counts twice.
// - Fingers are touches: the first finger that goes down while no pointer is down becomes the
//   primary pointer (id 0, so a tap clicks buttons as a mouse click would), every further finger
//   takes the lowest free id from 1 up. Two fingers give two touches: a pinch reads as on a phone.
// - The wheel is the scroll delta (one notch = 1).
// - Keys are named as scripts name them: SDL's key name in lower case ("space", "g", "escape",
//   "left", "return", "left shift"), with "page up", "page down", "enter" (keypad) and "[1]" for
//   keypad digits.
// - The host may take keys for itself (fullscreen, quit, ...): a key press it takes, and the
//   release of that key, do not reach the input.
// - A window that changed size resizes the view (SdlRenderer::followWindow) before any event after
//   it is mapped, so positions map to the new size.
#include "platform/core/input.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

union SDL_Event;

namespace gv {

class SdlRenderer;

/// A key pressed in the window, as the host's own keys see it.
struct KeyPress {
    std::string name; // as keys are named for the input ("f11", "return", "q", ".")
    bool ctrl = false, alt = false, shift = false;
};
/// Sees each key press (not its repeats) before the input does; true takes it for the host.
using HostKeys = std::function<bool(const KeyPress&)>;

class SdlInput {
public:
    /// `view` (may be null: positions then map onto 1280x720) is the renderer whose window the
    /// events come from.
    explicit SdlInput(SdlRenderer* view = nullptr) : view_(view) {}

    /// Moves pending SDL events (mouse, fingers, wheel, keys, window changes) into `input`; call
    /// once before each frame. Returns false when the window was closed or the application was
    /// asked to quit.
    bool poll(Input& input);

    /// `viewSize` is the drawable size in pixels, `windowSize` the window's size in SDL's window
    /// coordinates (they differ on high-density displays).
    void setGeometry(Vec2i viewSize, Vec2i windowSize) {
        viewSize_ = viewSize;
        windowSize_ = windowSize;
    }
    /// Queues what `e` means for `input`. Returns false for a quit request.
    bool handle(const SDL_Event& e, Input& input);
    /// Releases every pointer that is down (focus lost): nothing stays stuck.
    void releaseAll(Input& input);
    /// The host's keys (none unless set).
    void setHostKeys(HostKeys keys) { hostKeys_ = std::move(keys); }

    static std::string keyName(std::int32_t sdlKeycode);

private:
    Vec2 windowToView(float x, float y) const;
    Vec2 normalizedToView(float x, float y) const;
    int fingerSlot(std::int64_t finger);

    SdlRenderer* view_;
    Vec2i viewSize_{1280, 720}, windowSize_{1280, 720};
    bool mouseDown_ = false;
    Vec2 mousePos_{0};
    std::map<std::int64_t, int> fingers_; // SDL finger id -> pointer id
    std::map<std::int64_t, Vec2> fingerPos_;
    HostKeys hostKeys_;
    std::set<std::int32_t> hostHeld_; // keys the host took, until they are released
};

} // namespace gv
