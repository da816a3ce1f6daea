#pragma once
// How the engine calls game code: a failure is logged where it happened, never fatal, so one
// failing hook, command or call does not stop the frame or the ones after it.
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"

#include <exception>
#include <string>

namespace gv {

/// Runs `fn`. When it throws, writes "<where()>: <what>" to the log as an error ("<where()>: unknown
/// failure" for an exception that is not a std::exception) and returns. `where` is only called then.
template <class Where, class Fn>
void guarded(Where&& where, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        Log::error(std::string(where()) + ": " + e.what());
    } catch (...) {
        Log::error(std::string(where()) + ": unknown failure");
    }
}

/// A hook of a component: a failure is logged as "<object>.<Type>.<hook>: <what>".
template <class Fn>
void callHook(const Component& c, const char* hook, Fn&& fn) {
    guarded([&] { return c.gameObject().name + "." + c.typeName() + "." + hook; }, fn);
}

} // namespace gv
