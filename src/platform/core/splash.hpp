#pragma once
// The start-up splash screen: begin showing it, draw it for the current frame, ask whether it has
// finished. It shows the texture resource "Textures/splash" as a full-screen UI image for
// `splash.seconds` of game time (default 1.5; 0 means it has already finished), or, when the
// setting `splash.frames` is given, for that many drawn frames.
#include <cstdint>

namespace gv {

class Scene;

class SplashScreen {
public:
    /// Starts showing the splash in the current scene (again from its beginning if it had begun).
    static void begin();
    /// Shows the splash in this frame.
    static void draw();
    /// Whether the splash has finished; the full-screen image is removed once it has.
    static bool isFinished();
    /// Number of frames drawn since begin (diagnostics and tests).
    static int drawCount();
};

} // namespace gv
