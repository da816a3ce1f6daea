#pragma once
// The one kind of failure the game view throws: a missing field, a number that does not parse, a
// scene object or resource that does not exist. Nothing catches it in between; the boundary that
// started the work (a hook, a host command, a timed sequence, a repeating call, an event handler, a
// scene load) writes it to the log as an error and goes on.
#include <stdexcept>

namespace gv {

struct GameError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace gv
