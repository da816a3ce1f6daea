/*
 * Awake starts a sequence that begins the splash, draws it until it is finished and then reports
 * to the host.
 */
#include "shell/SplashScreenChecker.hpp"

#include "platform/host.hpp"
#include "platform/scheduler.hpp"
#include "platform/splash.hpp"

namespace gv {

void SplashScreenChecker::awake() { startSequence(checkSplash()); }

Sequence SplashScreenChecker::checkSplash() {
    SplashScreen::begin();
    while (!SplashScreen::isFinished()) {
        SplashScreen::draw();
        // Gives the frame back; without it the loop would never let the frame end.
        co_await nextFrame();
    }
    sendResultToJava("SplashEnded");
}

} // namespace gv
