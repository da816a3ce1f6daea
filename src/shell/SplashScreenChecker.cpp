/*
 * Starts a coroutine on awake that draws the splash once per frame until it finishes, then sends
 * the host "SplashEnded".
 */
#include "shell/SplashScreenChecker.hpp"

#include "platform/core/host.hpp"
#include "platform/core/scheduler.hpp"
#include "platform/core/splash.hpp"

namespace gv {

void SplashScreenChecker::awake() { startSequence(checkSplash()); }

Sequence SplashScreenChecker::checkSplash() {
    SplashScreen::begin();
    while (!SplashScreen::isFinished()) {
        SplashScreen::draw();
        co_await nextFrame();
    }
    sendResultToJava("SplashEnded");
}

} // namespace gv
