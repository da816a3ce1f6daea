// What the outcome effects look like when drawn: each command adds pixels of its own kind (fire is
// warm, the guard blue, smoke light grey, a +1 popup green...) around the unit it is made for.
#include "platform/sdl_renderer.hpp"
#include "stage/StageFixture.hpp"

#include <functional>

namespace gv::testing {
namespace {

struct Rgb {
    int r, g, b;
};

struct DrawnStage {
    DrawnStage() {
        RenderOptions o;
        o.headless = true;
        auto r = createSdlRenderer(o);
        sdl = r.get();
        stage.engine.setRenderer(std::move(r));
        stage.command("deployUnit", "640_300_0|0,sherman,0,36_61,95_121,0");
        const Vec3 s = stage.camera().worldToScreenPoint(stage.require("c0").transform().position());
        unit = {static_cast<int>(s.x), static_cast<int>(s.y)};
    }
    /// Pixels within `radius` of the unit's screen point that match, in the frame drawn last.
    int count(const std::function<bool(Rgb)>& match, int radius = 220) {
        const auto px = sdl->readPixels();
        const Vec2i size = sdl->viewSize();
        int n = 0;
        for (int y = std::max(0, unit.y - radius); y < std::min(size.y, unit.y + radius); ++y)
            for (int x = std::max(0, unit.x - radius); x < std::min(size.x, unit.x + radius); ++x) {
                const std::size_t i = (static_cast<std::size_t>(size.y - 1 - y) * size.x + x) * 4;
                n += match({px[i], px[i + 1], px[i + 2]}) ? 1 : 0;
            }
        return n;
    }
    StageHarness stage;
    SdlRenderer* sdl = nullptr;
    Vec2i unit{0, 0};
};

TEST(EffectLooks, EachEffectDrawsItsOwnKindOfPixelsAroundTheUnit) {
    const auto warm = [](Rgb c) { return c.r > 200 && c.g > 60 && c.b < 110 && c.r > c.b + 120; };
    const auto bright = [](Rgb c) { return c.r > 220 && c.g > 170 && c.r >= c.b; };
    const auto blue = [](Rgb c) { return c.b > 170 && c.b > c.r + 50; };
    const auto light = [](Rgb c) {
        return c.r > 150 && c.g > 150 && c.b > 150 && std::abs(c.r - c.g) < 25 && std::abs(c.g - c.b) < 25;
    };
    const auto dark = [](Rgb c) { return c.r < 80 && c.g < 80 && c.b < 80; };
    const auto green = [](Rgb c) { return c.g > 180 && c.g > c.r + 60 && c.g > c.b + 30; };
    const auto orange = [](Rgb c) { return c.r > 200 && c.g > 60 && c.g < 180 && c.b < 70; };
    const auto red = [](Rgb c) { return c.r > 200 && c.g < 90 && c.b < 80; };
    struct Case {
        const char* command;
        const char* payload;
        int frames;
        std::function<bool(Rgb)> match;
        int atLeast; // new matching pixels
    };
    const std::vector<Case> cases = {
        {"startStatusFire", "c0", 30, warm, 150},
        {"startExplosion", "c0", 6, bright, 3000},
        {"startExplosion", "c0", 90, dark, 2000},            // the black smoke of the fire left behind
        {"startWhiteSmoke", "c0", 90, light, 800},
        {"startGuardAnimation", "c0", 8, blue, 400},
        {"startHitAnimation", "c0_1", 3, warm, 300},
        {"startHealing", "c0_10", 15, green, 300},
        {"startPopupText", "c0_+1", 5, green, 60},
        {"startPopupText", "c0_Critical", 5, red, 150},
        {"startAccumulativeHitPointPopupText", "c0_250", 5, orange, 120},
        {"showSpeechBubble", "c0_Forward!", 3, light, 3000},
        {"missVFX", "c0", 5, [](Rgb c) { return c.r > c.b + 25 && c.g > c.b + 10 && c.r < 200; }, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.payload);
        DrawnStage s;
        s.stage.frames(c.frames);
        const int before = s.count(c.match);
        s.stage.command(c.command, c.payload);
        s.stage.frames(c.frames - 1);
        EXPECT_FALSE(s.stage.log.hasError());
        const int after = s.count(c.match);
        EXPECT_GE(after - before, c.atLeast) << "before " << before << ", after " << after;
    }
}

} // namespace
} // namespace gv::testing
