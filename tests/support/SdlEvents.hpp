#pragma once
// Posts input to SDL's event queue as the system would, for tests of the SDL input mapping:
// SdlInput::poll then turns it into engine input. Positions are window pixels from the top-left;
// finger positions are 0..1 of the view from the top-left.
#include "platform/core/input.hpp"

#include <cstdint>
#include <string>

namespace gv::test::sdl_events {

void mouseButton(int x, int y, bool down);
void mouseMotion(int x, int y);
void mouseWheel(float dy);
void finger(std::int64_t fingerId, float x, float y, PointerAction action);
/// `keyName` is SDL's name of the key ("Space", "G", "Left", "Escape"), with Ctrl or Alt held
/// when asked. Throws GameError for a name SDL does not know.
void key(const std::string& keyName, bool down, bool ctrl = false, bool alt = false);
void quit();

} // namespace gv::test::sdl_events
