/*
 * Drains SDL's pending events once a frame and queues pointer, scroll and key changes on the
 * engine's Input. poll refreshes the window and view sizes first, then passes each event to
 * handle, which maps positions to view pixels with y growing upwards and records what is held
 * down. Mouse and fingers compete for pointer id 0, so mouseDown_ and fingers_ are checked against
 * each other before either takes it. releaseAll works from the same records to lift what is still
 * down.
 */
#include "platform/backend/sdl_input.hpp"

#include "platform/backend/sdl_renderer.hpp"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace gv {

std::string SdlInput::keyName(std::int32_t key) {
    std::string n = SDL_GetKeyName(key);
    // The cast matters for names with non-ASCII letters: their UTF-8 bytes can be negative as
    // char, which std::tolower must not be given.
    for (auto& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (n == "pageup") return "page up";
    if (n == "pagedown") return "page down";
    if (n == "keypad enter") return "enter";
    // Eight characters with a digit last: "keypad 7" becomes "[7]", while "keypad +" fits the
    // length but fails the digit test and keeps its name.
    if (n.size() == 8 && n.compare(0, 7, "keypad ") == 0 && std::isdigit(static_cast<unsigned char>(n[7])))
        return std::string("[") + n[7] + "]";
    return n;
}

// Scales by view over window size and turns y over, since SDL counts it downwards: with a 640x360
// window and a 1280x720 view, (160, 90) becomes (320, 540). A window size of zero gives scale 1
// instead of a division by zero.
Vec2 SdlInput::windowToView(float x, float y) const {
    const float sx = windowSize_.x > 0 ? static_cast<float>(viewSize_.x) / static_cast<float>(windowSize_.x) : 1.0f;
    const float sy = windowSize_.y > 0 ? static_cast<float>(viewSize_.y) / static_cast<float>(windowSize_.y) : 1.0f;
    return {x * sx, static_cast<float>(viewSize_.y) - y * sy};
}

Vec2 SdlInput::normalizedToView(float x, float y) const {
    return {x * static_cast<float>(viewSize_.x), (1.0f - y) * static_cast<float>(viewSize_.y)};
}

// Id 0 is given only while nothing is down: with just id 1 held the next finger gets 2, and with 0
// and 2 held it gets 1.
int SdlInput::fingerSlot(std::int64_t finger) {
    std::set<int> used;
    for (auto& [f, id] : fingers_) used.insert(id);
    if (!mouseDown_ && used.empty()) return fingers_[finger] = 0;
    int id = 1;
    while (used.count(id)) ++id;
    return fingers_[finger] = id;
}

bool SdlInput::poll(Input& input) {
    bool running = true;
    SDL_Event e;
    if (view_) setGeometry(view_->viewSize(), view_->windowSize());
    while (SDL_PollEvent(&e)) {
        if (view_ && e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            view_->followWindow();
            setGeometry(view_->viewSize(), view_->windowSize());
        }
        // A quit does not stop the loop: the events behind it are still handled, and the result
        // stays false.
        if (!handle(e, input)) running = false;
    }
    return running;
}

bool SdlInput::handle(const SDL_Event& e, Input& input) {
    switch (e.type) {
    case SDL_QUIT:
        return false;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) releaseAll(input);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        mousePos_ = windowToView(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        if (e.type == SDL_MOUSEBUTTONDOWN && !mouseDown_ && !fingers_.empty()) break; // a finger holds id 0
        if (e.type == SDL_MOUSEBUTTONDOWN) {
            if (!mouseDown_) input.queuePointer(0, PointerAction::Down, mousePos_);
            mouseDown_ = true;
        } else if (mouseDown_) {
            // Only a press that was queued gets a release, so one ignored because a finger held id
            // 0 ends silently too.
            input.queuePointer(0, PointerAction::Up, mousePos_);
            mouseDown_ = false;
        }
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        mousePos_ = windowToView(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        // Hovering moves the primary pointer too (buttons show their hover look), unless a finger has it.
        if (mouseDown_ || fingers_.empty()) input.queuePointer(0, PointerAction::Move, mousePos_);
        break;
    case SDL_MOUSEWHEEL: {
        float dy = e.wheel.preciseY != 0 ? e.wheel.preciseY : static_cast<float>(e.wheel.y);
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
        if (dy != 0) input.queueScroll(dy);
        break;
    }
    case SDL_FINGERDOWN: {
        if (fingers_.count(e.tfinger.fingerId)) break;
        const int id = fingerSlot(e.tfinger.fingerId);
        const Vec2 p = normalizedToView(e.tfinger.x, e.tfinger.y);
        fingerPos_[e.tfinger.fingerId] = p;
        input.queuePointer(id, PointerAction::Down, p);
        break;
    }
    case SDL_FINGERMOTION: {
        auto it = fingers_.find(e.tfinger.fingerId);
        // Fingers that releaseAll has lifted are no longer known, so their later motion and
        // release queue nothing.
        if (it == fingers_.end()) break;
        const Vec2 p = normalizedToView(e.tfinger.x, e.tfinger.y);
        fingerPos_[e.tfinger.fingerId] = p;
        input.queuePointer(it->second, PointerAction::Move, p);
        break;
    }
    case SDL_FINGERUP: {
        auto it = fingers_.find(e.tfinger.fingerId);
        if (it == fingers_.end()) break;
        const Vec2 p = normalizedToView(e.tfinger.x, e.tfinger.y);
        input.queuePointer(it->second, PointerAction::Up, p);
        fingers_.erase(it);
        fingerPos_.erase(e.tfinger.fingerId);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_Keycode sym = e.key.keysym.sym;
        if (sym == SDLK_UNKNOWN) break;
        if (hostHeld_.count(sym)) { // a key the host took: its repeats and its release are the host's too
            if (e.type == SDL_KEYUP) hostHeld_.erase(sym);
            break;
        }
        if (e.key.repeat) break; // a held key is one press
        const std::string name = keyName(sym);
        if (e.type == SDL_KEYDOWN && hostKeys_) {
            const Uint16 mod = e.key.keysym.mod;
            if (hostKeys_(KeyPress{name, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0, (mod & KMOD_SHIFT) != 0})) {
                hostHeld_.insert(sym);
                break;
            }
        }
        input.queueKey(name, e.type == SDL_KEYDOWN);
        break;
    }
    default:
        break;
    }
    return true;
}

// Uses the last positions handle stored, as a lost focus brings none of its own. Emptying the
// records afterwards keeps a late release from queueing a second Up.
void SdlInput::releaseAll(Input& input) {
    if (mouseDown_) input.queuePointer(0, PointerAction::Up, mousePos_);
    mouseDown_ = false;
    for (auto& [f, id] : fingers_) input.queuePointer(id, PointerAction::Up, fingerPos_[f]);
    fingers_.clear();
    fingerPos_.clear();
}

} // namespace gv
