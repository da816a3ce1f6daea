/*
 * Keeps one process-wide splash state and shows a canvas overlay while it runs. begin() resets the
 * state and builds the overlay inactive, draw() counts a frame and activates it, and isFinished()
 * compares the elapsed game time or the drawn frames with the limit. Callers must keep polling
 * isFinished(), because that is what takes the overlay down once the limit is reached.
 */
#include "platform/core/splash.hpp"

#include "platform/components/render.hpp"
#include "platform/components/ui.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/io/resources.hpp"

namespace gv {

namespace {
struct SplashState {
    bool begun = false;
    double startTime = 0;
    double seconds = 1.5;
    int frames = -1; // >= 0: a splash of that many drawn frames
    int drawn = 0;
    ObjectRef overlay;
};

SplashState& state() {
    static SplashState s;
    return s;
}

void removeOverlay() {
    auto& s = state();
    if (auto* obj = s.overlay.get()) destroy(*obj);
    s.overlay = ObjectRef();
}

GameObject& makeOverlay(Scene& scene) {
    GameObject& root = scene.createObject("SplashScreen");
    root.addComponent<Canvas>().sortingOrder = 10000;
    GameObject& pic = scene.createObject("SplashImage", &root.transform());
    auto& img = pic.addComponent<Image>();
    img.anchorMin = {0, 0};
    img.anchorMax = {1, 1};
    img.sizeDelta = {0, 0};
    img.color = Color(1, 1, 1, 1);
    try {
        img.sprite = Engine::current().resources().sprite("Textures/splash");
    } catch (const GameError& e) {
        // Without the picture the splash is a plain dark screen of the same length.
        Log::error(std::string("Splash: ") + e.what());
        img.color = Color(0.05f, 0.05f, 0.06f, 1);
    }
    // The overlay stays hidden until the first draw().
    root.setActive(false);
    return root;
}
} // namespace

void SplashScreen::begin() {
    // Must come before the reset below, which would drop the only reference to an earlier overlay.
    removeOverlay();
    auto& s = state();
    Engine& e = Engine::current();
    s = SplashState{};
    s.begun = true;
    s.startTime = e.clock().time();
    s.seconds = e.settings().number("splash.seconds");
    s.frames = e.settings().has("splash.frames") ? static_cast<int>(e.settings().number("splash.frames")) : -1;
    // With a limit of 0 the splash is already finished, so no overlay is built.
    if (e.scene() && !isFinished()) s.overlay = &makeOverlay(*e.scene());
}

void SplashScreen::draw() {
    auto& s = state();
    if (!s.begun) return;
    ++s.drawn;
    if (auto* obj = s.overlay.get()) obj->setActive(true);
}

bool SplashScreen::isFinished() {
    auto& s = state();
    if (!s.begun) return true;
    // A frame limit takes precedence over the time: with 3 frames the splash is done after the
    // third draw(). The 1e-9 absorbs rounding in summed frame times.
    const bool done = s.frames >= 0 ? s.drawn >= s.frames
                                    : Engine::current().clock().time() - s.startTime >= s.seconds - 1e-9;
    if (done) removeOverlay();
    return done;
}

int SplashScreen::drawCount() { return state().drawn; }

} // namespace gv
