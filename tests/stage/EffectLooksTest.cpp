// What the outcome effects look like when drawn: each command adds pixels of its own kind (fire is
// warm, the guard blue, smoke light grey, a +1 popup green...) around the unit it is made for.
#include "animation/SpriteAnimator.hpp"
#include "effects/Tracer.hpp"
#include "platform/backend/sdl_renderer.hpp"
#include "platform/core/random.hpp"
#include "platform/io/resources.hpp"
#include "stage/StageFixture.hpp"

#include <cmath>
#include <functional>

namespace gv::test {
namespace {

struct Rgb {
    int r, g, b;
};

struct DrawnStage {
    explicit DrawnStage(bool deploy = true) {
        // Effects place and scale themselves at random: every case starts from the same random
        // state, whichever tests ran before it in this process.
        Random::seed(1);
        RenderOptions o;
        o.headless = true;
        o.font = stage.engine.resources().uiFont().string();
        auto r = createSdlRenderer(o);
        sdl = r.get();
        stage.engine.setRenderer(std::move(r));
        if (!deploy) return;
        stage.command("deployUnit", "640_300_0|0,sherman,0,36_61,95_121,0");
        unit = screenOf("c0");
    }
    Vec2i screenOf(const std::string& name) {
        const Vec3 s = stage.camera().worldToScreenPoint(stage.require(name).transform().position());
        return {static_cast<int>(s.x), static_cast<int>(s.y)};
    }
    /// The last frame's pixels within `radius` of a screen point (y up), row by row.
    std::vector<Rgb> pixelsAround(Vec2i at, int radius) {
        const auto px = sdl->readPixels();
        const Vec2i size = sdl->viewSize();
        std::vector<Rgb> out;
        for (int y = at.y - radius; y < at.y + radius; ++y)
            for (int x = at.x - radius; x < at.x + radius; ++x) {
                if (x < 0 || y < 0 || x >= size.x || y >= size.y) continue;
                const std::size_t i = (static_cast<std::size_t>(size.y - 1 - y) * size.x + x) * 4;
                out.push_back({px[i], px[i + 1], px[i + 2]});
            }
        return out;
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


float luminance(Rgb c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

struct Spread {
    float mean = 0, deviation = 0;
};
Spread spreadOf(const std::vector<float>& v) {
    Spread s;
    if (v.empty()) return s;
    for (float x : v) s.mean += x;
    s.mean /= static_cast<float>(v.size());
    for (float x : v) s.deviation += (x - s.mean) * (x - s.mean);
    s.deviation = std::sqrt(s.deviation / static_cast<float>(v.size()));
    return s;
}

// The red flash of a hit on a light, shaded picture (the sandbags of a fortification) must read as
// red and keep the picture's light and shade in every channel: a plain multiply by red leaves the
// green and blue channels black, one flat red.
TEST(EffectLooks, HitFlashKeepsTheShadingOfAFortificationPart) {
    DrawnStage s(false);
    s.stage.command("setFortificationPosistion", "800_130_0");
    s.stage.command("showFortification", "fortificationC_1"); // the sandbags alone
    const Vec2i at = s.screenOf("fortificationC_sandbags");
    s.stage.frames(1);
    const auto plain = s.pixelsAround(at, 40);
    s.stage.require("fortificationC_sandbags").getComponent<SpriteAnimator>()->hitColorChange(Color::red());
    s.stage.frames(1);
    const auto tinted = s.pixelsAround(at, 40);
    ASSERT_EQ(tinted.size(), plain.size());
    std::vector<float> before[3], after[3];
    float redder = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // The sand itself: the blue-grey ground behind the bags and the edges mixed with it are
        // left out.
        const Rgb a = plain[i], b = tinted[i];
        if (!(a.r > 110 && a.r > a.b + 40)) continue;
        ++n;
        for (int c = 0; c < 3; ++c) {
            before[c].push_back(static_cast<float>(c == 0 ? a.r : c == 1 ? a.g : a.b));
            after[c].push_back(static_cast<float>(c == 0 ? b.r : c == 1 ? b.g : b.b));
        }
        redder += static_cast<float>((b.r - b.g) - (a.r - a.g));
    }
    ASSERT_GT(n, 800u);
    EXPECT_GT(redder / static_cast<float>(n), 60) << "the flash does not read as red";
    for (int c = 0; c < 3; ++c) {
        const Spread p = spreadOf(before[c]), t = spreadOf(after[c]);
        EXPECT_GT(t.deviation, 0.2f * p.deviation)
            << "channel " << c << ": shading before " << p.deviation << ", under the flash " << t.deviation;
    }
    // The flash ends in white: the picture as it was.
    s.stage.frames(16);
    const auto back = s.pixelsAround(at, 40);
    int left = 0;
    for (std::size_t i = 0; i < plain.size(); ++i)
        left += (plain[i].r != back[i].r || plain[i].g != back[i].g || plain[i].b != back[i].b) ? 1 : 0;
    EXPECT_EQ(left, 0) << "pixels still tinted";
}


// Shots on the snow field: the machine-gun tracer and the artillery shell each draw a streak of
// their own colour well away from the gun, in every frame looked at while they fly (a dot added
// to white snow did not show at all).
TEST(EffectLooks, ShotsStayInSightOnSnowWhileTheyFly) {
    const auto tracer = [](Rgb c) { return c.r > 200 && c.g > 50 && c.g < 215 && c.b < 150 && c.r > c.b + 90; };
    struct Case {
        const char* command;
        const char* payload;
        std::vector<int> frames;              // frames after the command at which to look
        std::vector<std::string> keepOff;     // units whose surroundings are not counted
    };
    const Case cases[] = {
        {"startShoot", "c0_e1_W7_3_0_12.7_0.5|mg01.wav", {4, 7, 10}, {"c0", "e1"}},
        {"startUnitArtilleryShoot", "c2_all_W3_1_0_1.5|cannon01.wav", {15, 30, 45, 60}, {"c2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        DrawnStage s(false);
        s.stage.command("initEnvironment", "winter_5");
        s.stage.command("initEnemyCenter", "350_260_0");
        s.stage.command("deployUnit", "900_330_0|0,sherman,0,36_61,95_121,0");
        s.stage.command("deployUnit", "1110_210_0|2,howitzer,0,25_42,84_40,0");
        s.stage.command("deployUnit", "300_330_0|1,grenadier,1,150_34,90_172,0");
        s.stage.command("showAllEnemy");
        s.stage.frames(40);
        // Away from the gun (muzzle flash and dust) and the target.
        std::vector<Vec2i> keepOff;
        for (const auto& name : c.keepOff) keepOff.push_back(s.screenOf(name));
        const auto streak = [&] {
            const auto px = s.sdl->readPixels();
            const Vec2i size = s.sdl->viewSize();
            int n = 0;
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x) {
                    bool near = false;
                    for (const Vec2i k : keepOff) near = near || (x - k.x) * (x - k.x) + (y - k.y) * (y - k.y) < 110 * 110;
                    const std::size_t i = (static_cast<std::size_t>(size.y - 1 - y) * size.x + x) * 4;
                    if (!near && tracer({px[i], px[i + 1], px[i + 2]})) ++n;
                }
            return n;
        };
        const int before = streak();
        s.stage.command(c.command, c.payload);
        int done = 1;
        for (const int at : c.frames) {
            s.stage.frames(at - done);
            done = at;
            EXPECT_GE(streak() - before, 120) << "at frame " << at;
        }
        EXPECT_TRUE(s.stage.messages.empty()) << "the shot had already arrived";
    }
}


// A support effect plays over the unit it is for, but the unit stays readable: few of its pixels
// are lit up (a glow added over it once washed half of them out).
TEST(EffectLooks, SupportEffectsLeaveTheUnitReadable) {
    for (int kind = 0; kind <= 10; ++kind) {
        SCOPED_TRACE(kind);
        DrawnStage s;
        s.stage.frames(3);
        const auto plain = s.pixelsAround(s.unit, 70);
        s.stage.command("startHealing", "c0_" + std::to_string(kind));
        int done = 1;
        for (const int at : {10, 20, 30}) {
            s.stage.frames(at - done);
            done = at;
            const auto now = s.pixelsAround(s.unit, 70);
            ASSERT_EQ(now.size(), plain.size());
            int lit = 0;
            for (std::size_t i = 0; i < plain.size(); ++i) lit += luminance(now[i]) > luminance(plain[i]) + 50 ? 1 : 0;
            EXPECT_LT(static_cast<double>(lit) / static_cast<double>(plain.size()), 0.25) << "at frame " << at;
        }
    }
}

} // namespace
} // namespace gv::test
