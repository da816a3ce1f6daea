#pragma once
// Turns SDL events into the engine's input queue (internal to the SDL backend).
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
#include "platform/core/input.hpp"

#include <SDL.h>

#include <cstdint>
#include <map>
#include <string>

namespace gv {

class SdlInputMapper {
public:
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

    static std::string keyName(SDL_Keycode key);

private:
    Vec2 windowToView(float x, float y) const;
    Vec2 normalizedToView(float x, float y) const;
    int fingerSlot(SDL_FingerID finger);

    Vec2i viewSize_{1280, 720}, windowSize_{1280, 720};
    bool mouseDown_ = false;
    Vec2 mousePos_{0};
    std::map<SDL_FingerID, int> fingers_;
    std::map<SDL_FingerID, Vec2> fingerPos_;
};

} // namespace gv
