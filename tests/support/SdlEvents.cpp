/*
 * Each function fills a zeroed SDL_Event with the fields of one kind of input and passes it to
 * push, which stamps it and puts it in SDL's queue. The event then waits there until the queue is
 * polled. No state is kept between calls, so a press and its release are two calls.
 */
#include "support/SdlEvents.hpp"

#include "platform/core/game_error.hpp"

#include <SDL.h>

namespace gv::test::sdl_events {
namespace {
void push(SDL_Event& e) {
    // Starts the events subsystem only when it is not yet running, so a test can post before other
    // SDL setup.
    if (!SDL_WasInit(SDL_INIT_EVENTS)) SDL_InitSubSystem(SDL_INIT_EVENTS);
    e.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&e);
}
} // namespace

void mouseButton(int x, int y, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    push(e);
}

void mouseMotion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    push(e);
}

void mouseWheel(float dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    // The cast drops the fraction: a dy of 0.5 gives y 0, while preciseY keeps 0.5.
    e.wheel.y = static_cast<Sint32>(dy);
    e.wheel.preciseY = dy;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    push(e);
}

void finger(std::int64_t fingerId, float x, float y, PointerAction action) {
    SDL_Event e{};
    e.type = action == PointerAction::Down ? SDL_FINGERDOWN : action == PointerAction::Up ? SDL_FINGERUP : SDL_FINGERMOTION;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = fingerId;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.pressure = 1;
    push(e);
}

void key(const std::string& keyName, bool down, bool ctrl, bool alt) {
    const SDL_Keycode k = SDL_GetKeyFromName(keyName.c_str());
    // Checked before the event is built, so an unknown name queues nothing.
    if (k == SDLK_UNKNOWN) throw GameError("unknown key " + keyName);
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = k;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(k);
    e.key.keysym.mod = static_cast<Uint16>((ctrl ? KMOD_LCTRL : 0) | (alt ? KMOD_LALT : 0));
    push(e);
}

void quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    push(e);
}

} // namespace gv::test::sdl_events
