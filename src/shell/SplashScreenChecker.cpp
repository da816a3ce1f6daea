#include "shell/SplashScreenChecker.hpp"

#include "platform/splash.hpp"
#include "stage/AndroidCommunicator.hpp"

namespace gv {

void SplashScreenChecker::awake() { startSequence(checkSplash()); }

Sequence SplashScreenChecker::checkSplash() {
    SplashScreen::begin();
    while (!SplashScreen::isFinished()) {
        SplashScreen::draw();
        co_await nextFrame();
    }
    AndroidCommunicator::sendResultToJava("SplashEnded");
}

GV_REGISTER_COMPONENT(SplashScreenChecker)

} // namespace gv
