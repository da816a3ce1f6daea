// Battle unit pictures: tanks, infantry squads, field guns and planes, all facing left (toward -x).
// Each unit is drawn at twice the size and box-filtered down, then outlined like a sprite.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

#include "content.hpp"
#include "parallel.hpp"

namespace gvc {

namespace {

// All drawing coordinates below are final frame pixels, with x growing to the right and y growing
// downward. Painter gets kSS as its scale, so a 256-pixel frame is drawn on a 512-pixel canvas
// without the drawing code knowing it.
constexpr int kSize = 256;  // frame side in pixels
constexpr int kSS = 2;      // supersampling factor
constexpr float kPi = 3.14159265358979f;

// The colours of one unit plus the switches that drawing code reads from them. axis picks the
// helmet shape, leg wear and gas mask canister of a soldier, wreck sends bodyPaint down its
// charred branch, and seed fixes the camouflage pattern so that it is the same in every frame.
struct Pal {
    RGBA body, camo1, camo2;
    bool camo = false;
    RGBA under;  // plane underside
    RGBA track = rgb(54, 52, 48), rubber = rgb(34, 33, 31), metal = rgb(70, 72, 70), glass = rgb(150, 182, 196);
    RGBA uniform, trousers, helmet, skin = rgb(222, 178, 140), gear, boots = rgb(40, 34, 28), wood = rgb(120, 78, 42);
    bool axis = true;
    bool wreck = false;
    uint32_t seed = 1;
};

// The numeric values matter as well as the names: renderBody and renderFrame cast the mode to an
// integer and mix it into their noise seeds. Reordering the entries would change grain, smoke and
// flashes in the pictures.
enum class Mode { Still, Idle, Atk1, Atk2, Wreck };

// What differs between two frames of the same unit. A default Pose is the still picture, which
// defs() relies on when it measures a unit. renderFrame fills in the rest, and each draw function
// reads just the fields that concern it, so a squad ignores recoil.
struct Pose {
    Mode mode = Mode::Still;
    int frame = 0;
    float recoil = 0;    // barrel pushed back, pixels
    float elev = 0;      // extra gun elevation for field guns, degrees
    float propPhase = 0; // propeller rotation, degrees
    bool propBlur = false;
    bool wreck() const { return mode == Mode::Wreck; }
};

using DrawFn = std::function<void(Painter&, const Pal&, const Pose&)>;

// Everything needed to draw one unit. The muzzles in info, exhaust and wreckSmoke are in the
// coordinates of the draw function, before shift is applied. Moving a barrel or muffler in a draw
// function therefore means changing the matching numbers in defs() too.
struct UnitDef {
    UnitInfo info;
    Pal pal;
    DrawFn draw;
    std::vector<Muzzle> gun2High;  // atk2 muzzles of field guns (high elevation)
    // A negative x means the unit has no exhaust, and renderFrame then draws no puffs in the idle
    // strip.
    Vec2 exhaust{-1, -1};
    Vec2 wreckSmoke{128, 150};
    // Stays at zero until defs() has measured the still picture. Body and effects are both
    // translated by it, so they keep their places relative to each other.
    Vec2 shift{0, 0};  // moves the drawing so that the still picture is centred in its frame
};

// Takes the palette by value, so the unit's own colours survive for its other pictures. The
// camouflage colours are reused as rust and soot, which bodyPaint blends in as patches. The seed
// is kept, as are axis and the colours not set here.
Pal wreckPal(Pal p) {
    p.wreck = true;
    p.body = mix(p.body, rgb(48, 44, 40), 0.88f);
    p.camo1 = rgb(88, 52, 32);  // rust
    p.camo2 = rgb(26, 24, 22);  // soot
    p.camo = true;
    p.under = mix(p.under, rgb(44, 40, 36), 0.8f);
    p.track = rgb(34, 32, 30);
    p.metal = rgb(46, 44, 42);
    p.glass = rgb(30, 30, 32);
    p.uniform = mix(p.uniform, rgb(40, 38, 34), 0.6f);
    p.trousers = mix(p.trousers, rgb(40, 38, 34), 0.6f);
    p.helmet = mix(p.helmet, rgb(40, 38, 34), 0.5f);
    p.gear = mix(p.gear, rgb(40, 38, 34), 0.6f);
    p.skin = mix(p.skin, rgb(90, 70, 60), 0.5f);
    return p;
}

// Body colour with camouflage and top-to-bottom shading.
Paint bodyPaint(const Pal& pal, float y0, float y1, RGBA base) {
    // The capture by value copies the whole palette into the returned function, so the paint stays
    // valid after the caller's palette is gone.
    return [=](float x, float y) {
        RGBA c = base;
        if (pal.wreck) {
            // Charred metal: soot-dark all over, a few rust-brown burn patches.
            float n = fbm(x / 18.0f, y / 14.0f, pal.seed + 77, 3);
            // The blend grows with the distance from the threshold, giving soft edges. Noise of
            // 0.64 adds no rust, 0.70 gives a weight of 0.48, and from 0.765 the rust is full.
            // Soot mirrors this below 0.4 and is full at 0.275. Values between 0.4 and 0.64 keep
            // the base colour.
            if (n > 0.64f)
                c = mix(base, pal.camo1, std::min(1.0f, (n - 0.64f) * 8));
            else if (n < 0.4f)
                c = mix(base, pal.camo2, std::min(1.0f, (0.4f - n) * 8));
        } else if (pal.camo) {
            // Camouflage has hard edges, unlike the burn patches: above 0.6 is camo1, below 0.36
            // is camo2. Both replace the base colour outright, so a base passed in by the caller
            // shows only between the patches.
            float n = fbm(x / 26.0f, y / 20.0f, pal.seed, 3);
            if (n > 0.6f)
                c = pal.camo1;
            else if (n < 0.36f)
                c = pal.camo2;
        }
        // t runs from 0 at y0 to 1 at y1, so brightness falls from 1.16 to 0.80, with 0.98
        // halfway. Clamping keeps points outside the span at the end values, and the minimum span
        // of 1 prevents a division by zero when y0 equals y1.
        float t = std::clamp((y - y0) / std::max(1.0f, y1 - y0), 0.0f, 1.0f);
        return shade(c, 1.16f - 0.36f * t);
    };
}
Paint bodyPaint(const Pal& pal, float y0, float y1) { return bodyPaint(pal, y0, y1, pal.body); }

void wheel(Painter& P, const Pal& pal, float cx, float cy, float r, bool spoked = false) {
    P.circle(cx, cy, r, pal.rubber);
    RGBA w = shade(pal.body, 0.82f);
    P.circle(cx, cy, r * 0.78f, vgrad(shade(w, 1.15f), shade(w, 0.75f), cy - r, cy + r));
    P.ring(cx, cy, r * 0.78f, std::max(0.8f, r * 0.08f), shade(w, 0.6f));
    P.circle(cx, cy, r * 0.3f, shade(w, 0.62f));
    P.circle(cx - r * 0.07f, cy - r * 0.07f, r * 0.14f, shade(w, 1.25f));
    if (spoked) {
        for (int i = 0; i < 6; ++i) {
            float a = i * kPi / 3;
            P.line(cx + std::cos(a) * r * 0.3f, cy + std::sin(a) * r * 0.3f, cx + std::cos(a) * r * 0.72f,
                   cy + std::sin(a) * r * 0.72f, std::max(1.0f, r * 0.1f), shade(w, 0.6f));
        }
    } else {
        // Six bolts, 60 degrees apart and turned by 0.3 radians, sit at 0.47 r, between the hub at
        // 0.3 r and the rim at 0.78 r.
        for (int i = 0; i < 6; ++i) {
            float a = i * kPi / 3 + 0.3f;
            P.circle(cx + std::cos(a) * r * 0.47f, cy + std::sin(a) * r * 0.47f, std::max(0.7f, r * 0.06f), shade(w, 0.55f));
        }
    }
}

// The twelve-pointed star is nearly a disc, its notches reaching in to 0.8 r, so once the 0.72 r
// disc covers the middle only the teeth remain visible.
void sprocket(Painter& P, const Pal& pal, float cx, float cy, float r) {
    P.star(cx, cy, r, r * 0.8f, 12, 0, pal.metal);
    P.circle(cx, cy, r * 0.72f, shade(pal.body, 0.75f));
    P.circle(cx, cy, r * 0.32f, shade(pal.body, 0.5f));
}

// Draws the belt as a rounded bar whose radius is half its height, which makes both ends
// semicircles. For y0 = 166 and y1 = 204 the radius is 19. Tanks call this first, because wheels,
// sprocket and hull have to cover its dark inside.
void trackBelt(Painter& P, const Pal& pal, float x0, float y0, float x1, float y1) {
    float r = (y1 - y0) / 2;
    P.roundRect(x0, y0, x1, y1, r, pal.track);
    P.roundRect(x0 + 3, y0 + 3, x1 - 3, y1 - 3, r - 3, shade(pal.track, 0.7f));
    // Track links along the top and bottom runs.
    for (float x = x0 + r * 0.6f; x < x1 - r * 0.6f; x += 5.0f) {
        // Links start and stop 0.6 of the radius short of the ends, where the belt curves away and
        // a flat rectangle would stick out.
        P.rect(x, y1 - 2.5f, x + 2.2f, y1, shade(pal.track, 1.45f));
        P.rect(x, y0, x + 2.2f, y0 + 2.0f, shade(pal.track, 1.35f));
    }
}

// s is half the length of an arm. The white cross goes down first, and the black one, shorter and
// thinner, leaves a white border all round. With s = 11 the white arm is 22 long and 7.9 wide, the
// black one 18.9 by 4.4.
void balkenkreuz(Painter& P, float cx, float cy, float s) {
    RGBA white = rgb(236, 236, 228), black = rgb(18, 18, 18);
    P.rect(cx - s, cy - s * 0.36f, cx + s, cy + s * 0.36f, white);
    P.rect(cx - s * 0.36f, cy - s, cx + s * 0.36f, cy + s, white);
    P.rect(cx - s * 0.86f, cy - s * 0.2f, cx + s * 0.86f, cy + s * 0.2f, black);
    P.rect(cx - s * 0.2f, cy - s * 0.86f, cx + s * 0.2f, cy + s * 0.86f, black);
}

// r is the radius of the star itself; the optional ring lies outside it at 1.2 r, so r = 15 needs
// room for a radius of a little over 18.
void whiteStar(Painter& P, float cx, float cy, float r, bool ring) {
    RGBA white = rgb(238, 238, 230);
    if (ring) P.ring(cx, cy, r * 1.2f, r * 0.14f, white);
    P.star(cx, cy, r, r * 0.4f, 5, 0, white);
}

// The layers depend on their order: blue bar, narrower white bar, blue disc over the middle of
// both, then the star. The bars reach 2.1 r to each side, so r = 8 takes almost 34 pixels of
// width.
void starAndBars(Painter& P, float cx, float cy, float r) {
    RGBA white = rgb(238, 238, 232), blue = rgb(30, 44, 100);
    P.rect(cx - r * 2.1f, cy - r * 0.45f, cx + r * 2.1f, cy + r * 0.45f, blue);
    P.rect(cx - r * 1.95f, cy - r * 0.3f, cx + r * 1.95f, cy + r * 0.3f, white);
    P.circle(cx, cy, r, blue);
    P.star(cx, cy, r * 0.92f, r * 0.37f, 5, 0, white);
}

// x0 is the muzzle end and x1 the breech end, since units face left. Callers add the recoil to x0,
// and also to x1 when the whole tube slides. The bright strip along the top is a fifth of the
// thickness, but at least 0.8 so that it survives the downsampling.
void barrel(Painter& P, const Pal& pal, float x0, float x1, float yc, float th) {
    P.rect(x0, yc - th / 2, x1, yc + th / 2, vgrad(shade(pal.body, 1.2f), shade(pal.body, 0.62f), yc - th / 2, yc + th / 2));
    P.rect(x0, yc - th / 2, x1, yc - th / 2 + std::max(0.8f, th * 0.2f), shade(pal.body, 1.32f));
}

// ---------------------------------------------------------------- tanks

void drawPz4(Painter& P, const Pal& pal, const Pose& pose) {
    // Paints from back to front: running gear, hull, skirts, then turret and gun. The muzzle brake
    // begins at x = 15 with the barrel centred on y = 97.5, and the bow gun ends at (52, 130);
    // defs() repeats these numbers as muzzles.
    bool w = pose.wreck();
    trackBelt(P, pal, 42, 166, 216, 204);
    sprocket(P, pal, 53, 177, 11);
    wheel(P, pal, 207, 180, 9.5f);
    for (int i = 0; i < 8; ++i) {
        // A wreck lacks the road wheel at x = 67 + 5 * 18.6 = 160, so the dark belt shows through
        // the gap.
        if (w && i == 5) continue;
        wheel(P, pal, 67 + i * 18.6f, 192, 9.5f);
    }
    // Lower nose, superstructure, engine deck.
    P.poly({{34, 168}, {40, 146}, {62, 138}, {62, 168}}, bodyPaint(pal, 138, 168));
    P.poly({{54, 140}, {64, 116}, {204, 116}, {216, 124}, {216, 142}}, bodyPaint(pal, 116, 142));
    P.rect(64, 116, 204, 118.5f, shade(pal.body, 1.3f));
    P.rect(70, 123, 82, 127, rgb(30, 30, 28));  // driver's visor
    P.circle(66, 131, 3.5f, shade(pal.body, 0.7f));
    P.line(66, 131, 52, 130, 2.2f, pal.metal);  // bow MG
    P.rect(214, 126, 224, 138, pal.metal);      // muffler
    P.line(90, 121, 196, 121, 1.2f, shade(pal.metal, 0.8f));  // tow cable
    // Side skirts.
    P.rect(58, 140, 208, 177, bodyPaint(pal, 140, 177));
    P.rect(58, 140, 208, 142, shade(pal.body, 1.3f));
    // Seams between the skirt plates, at x = 88, 118, 148 and 178; the loop stops before the rear
    // edge at 208.
    for (float x = 88; x < 208; x += 30) P.rect(x, 140, x + 1.2f, 177, shade(pal.body, 0.6f));
    if (!w) balkenkreuz(P, 133, 158, 11);

    // Turret (knocked askew on a wreck).
    auto xf = P.save();
    // A positive angle is clockwise on screen and raises a gun that points left, a negative one
    // lowers it. Everything up to restore(xf) shares this turn, so the turret moves as one piece
    // while the hull stays put.
    if (w) {
        P.translate(6, -6);
        P.rotate(-9, 135, 112);
    }
    P.poly({{84, 114}, {90, 90}, {102, 80}, {172, 80}, {180, 88}, {182, 114}}, bodyPaint(pal, 80, 114));
    P.rect(102, 80, 172, 82.5f, shade(pal.body, 1.32f));
    P.roundRect(152, 69, 172, 82, 3, bodyPaint(pal, 69, 82));
    P.rect(112, 94, 120, 98, rgb(30, 30, 28));  // vision port
    P.rect(186, 86, 194, 110, shade(pal.body, 0.8f));  // stowage bin
    // The barrel of a wreck turns a further 10 degrees about the mantlet, on top of the turret's
    // 9, so it hangs 19 degrees down. The inner state has to be restored before the mantlet is
    // drawn, or the mantlet would tilt with the barrel.
    auto bx = P.save();
    if (w) P.rotate(-10, 88, 98);
    float rc = pose.recoil;
    // Only the front end of the sleeve moves with the recoil. Its rear end stays at 82, under the
    // mantlet drawn later, so no gap opens. The tube overlaps the sleeve by two pixels at any
    // recoil.
    P.rect(60 + rc, 93.5f, 82, 101.5f, bodyPaint(pal, 93, 101));  // barrel sleeve
    barrel(P, pal, 22 + rc, 62 + rc, 97.5f, 5);
    P.rect(15 + rc, 93, 26 + rc, 102, shade(pal.body, 0.7f));  // muzzle brake
    P.restore(bx);
    P.roundRect(76, 89, 92, 107, 3, bodyPaint(pal, 89, 107));  // mantlet
    P.restore(xf);
}

void drawTiger(Painter& P, const Pal& pal, const Pose& pose) {
    bool w = pose.wreck();
    trackBelt(P, pal, 38, 158, 224, 208);
    sprocket(P, pal, 51, 175, 13);
    wheel(P, pal, 212, 177, 11);
    // A darker copy of the palette paints the inner row of wheels. The rows are set 11 pixels
    // apart, half the spacing of 22, so the outer wheels at 66, 88 and so on overlap the inner
    // ones at 77, 99 and so on. The inner row must come first.
    Pal back = pal;
    back.body = shade(pal.body, 0.8f);
    for (int i = 0; i < 6; ++i) wheel(P, back, 77 + i * 22, 182, 15);
    for (int i = 0; i < 7; ++i) {
        // The missing outer wheel of a wreck is the one at x = 110; the darker inner wheels behind
        // it come into view.
        if (w && i == 2) continue;
        wheel(P, pal, 66 + i * 22, 187, 15);
    }
    // Hull: slab sides, near-vertical front plate.
    P.poly({{34, 164}, {34, 128}, {42, 118}, {218, 118}, {228, 128}, {228, 164}}, bodyPaint(pal, 118, 164));
    P.rect(42, 118, 218, 121, shade(pal.body, 1.3f));
    P.rect(34, 160, 228, 166, shade(pal.body, 0.7f));  // mudguard edge
    P.rect(46, 126, 58, 132, rgb(28, 28, 26));        // driver's visor
    P.circle(44, 140, 4.5f, shade(pal.body, 0.72f));
    P.line(44, 140, 30, 140, 2.4f, pal.metal);
    P.line(60, 148, 210, 148, 1.4f, shade(pal.body, 0.65f));  // tow cable
    P.rect(216, 104, 223, 118, pal.metal);                    // exhaust stacks
    P.rect(206, 106, 212, 118, pal.metal);
    if (!w) balkenkreuz(P, 196, 138, 11);

    // Here the turret of a wreck tips 7 degrees back while the gun drops 12 about its mantlet,
    // which leaves the barrel 5 degrees below level.
    auto xf = P.save();
    if (w) {
        P.translate(-4, -3);
        P.rotate(7, 135, 118);
    }
    P.roundRect(84, 74, 192, 120, 12, bodyPaint(pal, 74, 120));
    P.rect(94, 74, 182, 77, shade(pal.body, 1.3f));
    P.roundRect(164, 63, 184, 77, 3, bodyPaint(pal, 63, 77));  // cupola
    P.rect(190, 86, 200, 112, shade(pal.body, 0.78f));         // stowage bin
    P.rect(120, 92, 128, 96, rgb(28, 28, 26));
    auto bx = P.save();
    if (w) P.rotate(-12, 78, 98);
    float rc = pose.recoil;
    // Tube, sleeve and muzzle brake all slide by rc. At the tank recoil of 5 their rear ends reach
    // x = 81, still hidden by the mantlet that spans 70 to 94. The front of the brake at x = 12 is
    // the main muzzle in defs().
    barrel(P, pal, 22 + rc, 76 + rc, 97, 6.5f);
    P.rect(52 + rc, 93, 76 + rc, 101, bodyPaint(pal, 93, 101));
    P.rect(12 + rc, 90.5f, 26 + rc, 103.5f, shade(pal.body, 0.75f));  // double-baffle muzzle brake
    P.rect(18 + rc, 90.5f, 20 + rc, 103.5f, shade(pal.body, 0.45f));
    P.restore(bx);
    P.roundRect(70, 82, 94, 114, 5, bodyPaint(pal, 82, 114));  // mantlet
    P.restore(xf);
}

void drawSherman(Painter& P, const Pal& pal, const Pose& pose) {
    bool w = pose.wreck();
    trackBelt(P, pal, 44, 168, 214, 206);
    sprocket(P, pal, 52, 175, 12);
    wheel(P, pal, 207, 187, 9);
    // Three bogies centred at x = 86, 130 and 174, each with wheels 12 pixels to either side. A
    // wreck loses both wheels of the middle one but keeps its bracket and return roller.
    for (int b = 0; b < 3; ++b) {
        float cx = 86 + b * 44;
        P.circle(cx + 9, 173, 4.5f, pal.metal);  // return roller
        if (!(w && b == 1)) {
            wheel(P, pal, cx - 12, 194, 10);
            wheel(P, pal, cx + 12, 194, 10);
        }
        P.poly({{cx - 11, 190}, {cx - 8, 176}, {cx + 8, 176}, {cx + 11, 190}}, bodyPaint(pal, 176, 190));
        P.rect(cx - 2, 178, cx + 2, 188, shade(pal.body, 0.6f));
    }
    // Hull: tall, sloped glacis.
    P.poly({{38, 170}, {40, 154}, {80, 110}, {198, 110}, {218, 124}, {218, 170}}, bodyPaint(pal, 110, 170));
    P.rect(80, 110, 198, 112.5f, shade(pal.body, 1.3f));
    P.ellipse(50, 158, 13, 11, bodyPaint(pal, 147, 169));  // transmission cover
    P.rect(44, 160, 218, 170, shade(pal.body, 0.72f));       // sponson line
    P.circle(70, 126, 4, shade(pal.body, 0.7f));
    P.line(70, 126, 58, 128, 2.2f, pal.metal);  // bow MG
    P.ellipse(58, 140, 3.5f, 3, rgb(200, 200, 170));  // headlight
    if (!w) whiteStar(P, 150, 140, 15, true);

    auto xf = P.save();
    if (w) {
        P.translate(10, -4);
        P.rotate(-12, 130, 110);
    }
    // Angles from pi to two pi have a negative sine, which is upward here, so the points trace the
    // upper half of an ellipse from (90, 112) over (130, 76) to (170, 112). Closing the polygon
    // gives the flat base. Helmets and the bubble canopy are built the same way.
    Poly dome;
    for (int i = 0; i <= 24; ++i) {
        float a = kPi + kPi * i / 24;
        dome.push_back({130 + 40 * std::cos(a), 112 + 36 * std::sin(a)});
    }
    P.poly(dome, bodyPaint(pal, 76, 112));
    P.ellipse(140, 78, 9, 3.5f, shade(pal.body, 0.8f));  // hatch
    P.line(150, 76, 146, 66, 2, pal.metal);             // .50 cal pintle and gun
    P.line(146, 67, 120, 64, 2.2f, pal.metal);
    auto bx = P.save();
    if (w) P.rotate(-14, 92, 100);
    // At rest the muzzle piece starts at x = 33, matching the muzzle in defs(). The mantlet covers
    // x = 86 to 100 and hides the end of the tube, at 92 at rest and 97 at full recoil.
    float rc = pose.recoil;
    barrel(P, pal, 36 + rc, 92 + rc, 101.5f, 5.5f);
    P.rect(33 + rc, 98, 38 + rc, 105, shade(pal.body, 0.75f));
    P.restore(bx);
    P.roundRect(86, 92, 100, 112, 4, bodyPaint(pal, 92, 112));  // mantlet
    P.restore(xf);
}

// ---------------------------------------------------------------- infantry

enum class Stance { Standing, Kneeling, Prone, Dead };

// One soldier, feet (or belly) at (x, y), facing left. mg: carries a machine gun.
void soldier(Painter& P, const Pal& pal, float x, float y, Stance st, bool mg, float bob) {
    // After this translation the ground point is the origin, so heights are negative: a standing
    // man's hips are at -50. bob shifts the upper body alone; boots and legs keep fixed
    // coordinates and stay planted.
    auto xf = P.save();
    P.translate(x, y);
    RGBA uni = pal.uniform, tro = pal.trousers, helm = pal.helmet, skin = pal.skin, gear = pal.gear;
    // Two joined strokes from a over the joint b to c, the second slightly thinner, used for both
    // legs and arms.
    auto limb = [&](Vec2 a, Vec2 b, Vec2 c, float wdt, RGBA col) {
        P.line(a.x, a.y, b.x, b.y, wdt, col);
        P.line(b.x, b.y, c.x, c.y, wdt * 0.92f, col);
    };
    auto helmet = [&](float hx, float hy) {
        Poly dome;
        for (int i = 0; i <= 16; ++i) {
            float a = kPi + kPi * i / 16;
            dome.push_back({hx + 1 + 10.5f * std::cos(a), hy - 2 + 8.5f * std::sin(a)});
        }
        if (pal.axis) {
            // Stahlhelm: flared skirt over neck and ears, short visor.
            dome.push_back({hx + 13.5f, hy + 5});
            // The skirt points continue the dome, which ends at its right side, and run from the
            // neck forward to the visor on the left. Their order is the outline of the polygon, so
            // shuffling them would make it cross itself.
            dome.push_back({hx + 9, hy + 5.5f});
            dome.push_back({hx + 5, hy + 2});
            dome.push_back({hx - 7, hy + 1});
            dome.push_back({hx - 12, hy});
            P.poly(dome, vgrad(shade(helm, 1.25f), shade(helm, 0.8f), hy - 11, hy + 5));
        } else {
            // M1 helmet: round dome with a straight brim.
            P.poly(dome, vgrad(shade(helm, 1.25f), shade(helm, 0.8f), hy - 11, hy - 2));
            P.rect(hx - 11, hy - 2.5f, hx + 13, hy, shade(helm, 0.8f));
            P.line(hx + 4, hy, hx + 1, hy + 8, 1, shade(helm, 0.6f));  // chin strap
        }
    };
    // The helmet has to come last, as it covers the upper part of the face disc.
    auto head = [&](float hx, float hy) {
        P.circle(hx, hy + 3, 7.5f, skin);
        P.circle(hx - 7.5f, hy + 3, 2.2f, skin);  // nose
        P.circle(hx - 3, hy + 1.5f, 1.1f, rgb(40, 30, 24));
        helmet(hx, hy);
    };
    // The weapon is split at 55 percent of its length into a thick rear part and a thin barrel.
    // Both ends come from the caller, and the muzzle ends used further down are repeated in
    // squadMuzzles().
    auto rifle = [&](Vec2 butt, Vec2 muzzle) {
        float dx = muzzle.x - butt.x, dy = muzzle.y - butt.y;
        Vec2 mid{butt.x + dx * 0.55f, butt.y + dy * 0.55f};
        if (mg) {
            P.line(butt.x, butt.y, mid.x, mid.y, 5, rgb(50, 48, 44));
            P.line(mid.x, mid.y, muzzle.x, muzzle.y, 3.4f, rgb(60, 60, 58));
            for (float t = 0.62f; t < 0.95f; t += 0.07f)
                P.circle(butt.x + dx * t, butt.y + dy * t, 0.8f, rgb(20, 20, 20));  // barrel jacket holes
            P.rect(butt.x + dx * 0.4f - 3, butt.y + dy * 0.4f + 1, butt.x + dx * 0.4f + 4, butt.y + dy * 0.4f + 7,
                   rgb(56, 56, 50));  // ammo box
        } else {
            P.line(butt.x, butt.y, mid.x, mid.y, 4.2f, pal.wood);
            P.line(mid.x, mid.y, muzzle.x, muzzle.y, 2.2f, rgb(50, 50, 50));
        }
    };

    // The standing hip height; the kneeling case lowers it to -32. The torso, head and weapon are
    // all placed from it below.
    float hipY = -50, lift = bob;
    switch (st) {
        case Stance::Standing: {
            // The far leg and its boot are drawn first, so the near leg, in a slightly lighter
            // shade, passes in front.
            limb({5, -50}, {11, -26}, {15, -4}, 8.5f, tro);
            P.rect(9, -9, 23, 0, pal.boots);
            limb({-2, -50}, {-9, -25}, {-14, -4}, 8.5f, shade(tro, 1.08f));
            P.rect(-22, -9, -8, 0, pal.boots);
            if (!pal.axis) {  // canvas leggings
                P.rect(-16, -20, -9, -8, rgb(170, 156, 116));
                P.rect(11, -20, 18, -8, rgb(160, 146, 108));
            } else {
                P.rect(-17, -22, -8, -8, pal.boots);  // jackboots
                P.rect(10, -22, 19, -8, pal.boots);
            }
            break;
        }
        case Stance::Kneeling: {
            hipY = -32;
            limb({4, -32}, {9, -6}, {28, -3}, 8.5f, tro);
            P.rect(24, -8, 34, 0, pal.boots);
            limb({-2, -32}, {-18, -30}, {-18, -4}, 8.5f, shade(tro, 1.08f));
            P.rect(-26, -9, -12, 0, pal.boots);
            break;
        }
        case Stance::Prone:
        case Stance::Dead:
            break;
    }

    // Lying men are drawn completely in this branch, because the torso below is built on a hip
    // height. It returns early and so must restore the painter itself, or later soldiers would be
    // drawn from this one's origin.
    if (st == Stance::Prone || st == Stance::Dead) {
        float dy = lift * 0.5f;
        P.line(18, -7, 44, -5, 8, tro);
        P.line(20, -5, 46, -2, 8, shade(tro, 1.08f));
        P.rect(44, -11, 52, 0, pal.boots);
        P.rect(46, -7, 54, 2, pal.boots);
        P.roundRect(-14, -17 + dy, 22, -2, 6, vgrad(shade(uni, 1.15f), shade(uni, 0.8f), -17, -2));
        P.rect(-4, -9 + dy, 16, -5 + dy, gear);
        P.roundRect(0, -22 + dy, 16, -14 + dy, 3, gear);  // pack
        if (st == Stance::Prone) {
            head(-18, -27 + dy);
            P.line(-12, -12 + dy, -26, -10 + dy, 6, uni);  // arms propped on elbows
            rifle({-8, -18 + dy}, {-58, -20 + dy});
            if (mg) {
                // The bipod's top follows the bob while its feet stay at -4, so the gun seems to
                // rock on the ground.
                P.line(-44, -19 + dy, -48, -4, 1.4f, rgb(40, 40, 40));  // bipod
                P.line(-44, -19 + dy, -40, -4, 1.4f, rgb(40, 40, 40));
            }
            P.circle(-26, -16 + dy, 3, skin);
        } else {
            head(-18, -16);
            P.line(-8, -6, -30, -2, 6, uni);
        }
        P.restore(xf);
        return;
    }

    // Upper body.
    float t0 = hipY - 36 + lift, s0 = hipY + lift;
    // t0 is the shoulder line, 36 above the hips: -86 standing and -68 kneeling when there is no
    // bob. The pack is drawn before the torso so that it sits behind the back.
    P.roundRect(10, t0 + 4, 21, t0 + 28, 3, gear);  // pack
    if (pal.axis) P.roundRect(12, t0 + 24, 19, t0 + 36, 3, rgb(84, 92, 80));  // gas mask canister
    P.poly({{-11, s0}, {-13, t0 + 8}, {-5, t0}, {10, t0}, {14, t0 + 10}, {12, s0}},
           vgrad(shade(uni, 1.18f), shade(uni, 0.82f), t0, s0));
    P.rect(-12, s0 - 5, 13, s0 - 1, gear);
    P.rect(-10, s0 - 11, -4, s0 - 5, shade(gear, 0.85f));
    P.rect(-2, s0 - 11, 4, s0 - 5, shade(gear, 0.85f));
    head(-1, t0 - 12);
    // Aiming: butt in the shoulder, rifle level to the left.
    Vec2 butt{6, t0 + 8}, muz{-52, t0 + 6};
    // The order puts the weapon between the arms: the rear arm first, then the rifle, then the
    // supporting arm across it, and the hands on top.
    limb({6, t0 + 4}, {4, t0 + 16}, {-5, t0 + 9}, 6.5f, shade(uni, 0.9f));
    rifle(butt, muz);
    limb({-3, t0 + 4}, {-14, t0 + 13}, {-26, t0 + 9}, 6.5f, uni);
    P.circle(-26, t0 + 8, 3, skin);
    P.circle(-5, t0 + 9, 3, skin);
    P.restore(xf);
}

// Squad layout (shared by the picture and its muzzle table).
struct SquadSlot {
    float x, y;
    Stance st;
    bool mg;
};
// Listed from the back of the scene to the front: each man stands lower in the frame than the one
// before and is painted over him. The index also sets the phase of the idle movement.
const SquadSlot kSquad[3] = {{196, 190, Stance::Standing, false}, {138, 200, Stance::Kneeling, false}, {86, 212, Stance::Prone, true}};

void drawSquad(Painter& P, const Pal& pal, const Pose& pose) {
    if (pose.wreck()) {
        // Scorched ground, fallen men, a dropped helmet.
        P.ellipse(130, 208, 96, 16, rgb(46, 40, 34, 230));
        P.ellipse(130, 206, 70, 10, rgb(30, 27, 24, 240));
        soldier(P, pal, 96, 208, Stance::Dead, false, 0);
        soldier(P, pal, 170, 214, Stance::Dead, true, 0);
        Poly h;
        for (int i = 0; i <= 12; ++i) h.push_back({210 + 9 * std::cos(kPi + kPi * i / 12), 206 + 7 * std::sin(kPi + kPi * i / 12)});
        P.poly(h, pal.helmet);
        P.line(40, 200, 80, 194, 3, pal.wood);  // dropped rifle
        return;
    }
    for (int i = 0; i < 3; ++i) {
        float bob = 0;
        // Each man runs a quarter cycle ahead of the one before. The first gets offsets of 0, 1.2,
        // 0 and -1.2 pixels over the four frames, the second starts at 1.2, and the strip loops
        // without a jump.
        if (pose.mode == Mode::Idle) bob = std::sin((pose.frame + i) * kPi / 2) * 1.2f;
        soldier(P, pal, kSquad[i].x, kSquad[i].y, kSquad[i].st, kSquad[i].mg, bob);
    }
}

// Returns the muzzles of either the riflemen or the machine gunner, by repeating the weapon
// offsets of soldier() without bob. The standing man at (196, 190) fires from (196 - 52, 190 - 50
// - 36 + 6) = (144, 110), the prone gunner from (28, 192). Changing a pose there requires the same
// change here.
std::vector<Muzzle> squadMuzzles(bool mg) {
    std::vector<Muzzle> m;
    for (const auto& s : kSquad) {
        if (s.mg != mg) continue;
        if (s.st == Stance::Prone)
            m.push_back({s.x - 58, s.y - 20, 180});
        else {
            float hip = s.st == Stance::Kneeling ? -32 : -50;
            m.push_back({s.x - 52, s.y + hip - 36 + 6, 180});
        }
    }
    return m;
}

// ---------------------------------------------------------------- field guns

void drawFlak88(Painter& P, const Pal& pal, const Pose& pose) {
    bool w = pose.wreck();
    // Transport bogies with twin wheels under the cruciform platform.
    for (float bx : {70.0f, 190.0f}) {
        P.rect(bx - 26, 170, bx + 26, 180, bodyPaint(pal, 170, 180));
        Pal back = pal;
        back.body = shade(pal.body, 0.8f);
        wheel(P, back, bx - 10, 186, 15);
        // A wreck loses the near wheel of the right-hand bogie, the one centred at 190; its darker
        // far wheel remains.
        if (!(w && bx > 100)) wheel(P, pal, bx + 10, 190, 15);
    }
    P.line(44, 176, 24, 186, 3, pal.metal);  // drawbar
    P.rect(36, 162, 224, 172, bodyPaint(pal, 162, 172));
    P.poly({{36, 162}, {28, 150}, {40, 148}, {50, 162}}, bodyPaint(pal, 148, 162));  // folded outriggers
    P.poly({{224, 162}, {232, 150}, {220, 148}, {210, 162}}, bodyPaint(pal, 148, 162));
    P.poly({{110, 162}, {116, 140}, {156, 140}, {162, 162}}, bodyPaint(pal, 140, 162));  // pedestal
    P.rect(150, 126, 166, 150, shade(pal.body, 0.75f));                              // equilibrators
    // Total elevation in degrees. The direct shot uses 12, and renderFrame adds 28 for the high
    // one, giving the 40 that defs() passes to elevated(). On a wreck it is 12 - 16 = -4, so the
    // barrel sinks below level.
    float elev = 12 + pose.elev + (w ? -16 : 0);
    float tx = 138, ty = 124;
    auto xf = P.save();
    P.rotate(elev, tx, ty);
    float rc = pose.recoil;
    // Drawn as if level; the rotation about the trunnion at (tx, ty) raises it. Only the front end
    // takes the recoil: the rear end stays at tx + 30, beneath the breech block, so the tube
    // appears to slide into it.
    barrel(P, pal, tx - 128 + rc, tx + 30, ty, 7);
    P.rect(tx - 60 + rc, ty - 4.5f, tx - 56 + rc, ty + 4.5f, shade(pal.body, 0.7f));
    P.rect(tx - 40, ty - 12, tx + 34, ty - 4, bodyPaint(pal, ty - 12, ty - 4));  // recuperator
    P.rect(tx + 14, ty - 6, tx + 36, ty + 8, shade(pal.body, 0.8f));             // breech
    P.restore(xf);
    // Painted after the gun's rotation is undone, so the carriage stays level and covers the
    // pivot.
    P.poly({{118, 146}, {124, 116}, {150, 112}, {158, 146}}, bodyPaint(pal, 112, 146));  // carriage side
    P.circle(tx, ty, 5, shade(pal.body, 0.6f));
    // Gun shield with its cut-away top.
    auto sx = P.save();
    if (w) P.rotate(-14, 106, 150);
    P.poly({{94, 152}, {92, 108}, {98, 100}, {112, 100}, {116, 108}, {118, 152}}, bodyPaint(pal, 100, 152));
    P.rect(95, 126, 117, 129, shade(pal.body, 0.7f));  // shield fold
    P.rect(94, 150, 118, 153, shade(pal.body, 0.6f));
    P.restore(sx);
    P.circle(164, 138, 6, pal.metal);  // elevation handwheel
    P.ring(164, 138, 6, 1.5f, shade(pal.metal, 0.6f));
    if (!w) balkenkreuz(P, 190, 166, 5.5f);
}

void drawM2(Painter& P, const Pal& pal, const Pose& pose) {
    // Layers run from the far trail leg through the gun, carriage and shield to the wheel, which
    // is nearest and hides the foot of the shield.
    bool w = pose.wreck();
    // Far trail leg, near trail leg with spade.
    P.poly({{134, 152}, {214, 196}, {210, 203}, {130, 162}}, bodyPaint(pal, 150, 200, shade(pal.body, 0.75f)));
    P.poly({{130, 156}, {226, 196}, {222, 204}, {126, 166}}, bodyPaint(pal, 156, 204));
    P.poly({{220, 194}, {234, 192}, {236, 208}, {224, 206}}, pal.metal);
    float tx = 140, ty = 128;
    // 10 degrees for the direct shot and 10 + 24 = 34 for the high one, the same angles that
    // defs() gives to the muzzles. On a wreck the barrel drops to -4.
    float elev = 10 + pose.elev + (w ? -14 : 0);
    auto xf = P.save();
    P.rotate(elev, tx, ty);
    float rc = pose.recoil;
    barrel(P, pal, tx - 112 + rc, tx + 20, ty - 2, 7);
    P.rect(tx - 115 + rc, ty - 6.5f, tx - 108 + rc, ty + 2.5f, shade(pal.body, 0.75f));
    P.rect(tx - 64, ty + 2, tx + 10, ty + 11, bodyPaint(pal, ty + 2, ty + 11));  // recoil cylinder
    // The breech follows at half the barrel's travel, 3.5 pixels at the full recoil of 7, while
    // the recoil cylinder above stays fixed.
    P.rect(tx + 10 + rc * 0.5f, ty - 8, tx + 28 + rc * 0.5f, ty + 8, shade(pal.body, 0.7f));  // breech
    P.restore(xf);
    P.poly({{112, 172}, {122, 136}, {156, 134}, {150, 168}}, bodyPaint(pal, 134, 172));  // carriage
    P.circle(tx, ty, 5, shade(pal.body, 0.6f));
    // Shield.
    auto sx = P.save();
    if (w) P.rotate(12, 114, 170);
    P.poly({{100, 172}, {96, 112}, {104, 94}, {122, 92}, {128, 112}, {132, 170}}, bodyPaint(pal, 92, 172));
    P.rect(96, 112, 128, 114, shade(pal.body, 0.7f));
    if (!w) whiteStar(P, 114, 144, 10, false);
    P.restore(sx);
    // Wheel with a pneumatic tyre.
    auto wx = P.save();
    // The pivot lies below the hub, so the turn also carries the wheel sideways: the hub moves
    // from (118, 176) to about (125, 177).
    if (w) P.rotate(20, 118, 198);
    P.circle(118, 176, 27, rgb(30, 30, 30));
    P.ring(118, 176, 27, 2, rgb(52, 52, 50));
    P.circle(118, 176, 16, bodyPaint(pal, 160, 192));
    P.circle(118, 176, 6, shade(pal.body, 0.6f));
    for (int i = 0; i < 8; ++i) {
        float a = i * kPi / 4;
        P.circle(118 + 10.5f * std::cos(a), 176 + 10.5f * std::sin(a), 1.2f, shade(pal.body, 0.5f));
    }
    P.restore(wx);
}

// ---------------------------------------------------------------- planes

void propeller(Painter& P, float cx, float cy, float len, int blades, float phase, bool blur, RGBA spinner) {
    // The propeller is seen from the side, so a blade's height is the sine of its angle times len
    // and its sideways reach is at most 3 pixels. With three blades at phase 0 one points at the
    // viewer and all but vanishes, and the others reach about 0.87 len up and down. When blurred,
    // a translucent disc and fainter blades replace the solid ones.
    if (blur) P.ellipse(cx - 1, cy, 4, len, rgb(60, 60, 60, 70));
    for (int b = 0; b < blades; ++b) {
        float a = (phase + 360.0f * b / blades) * kPi / 180.0f;
        float ey = std::sin(a) * len, ex = std::cos(a) * 3.0f;
        RGBA col = blur ? rgb(40, 40, 40, 110) : rgb(36, 36, 36);
        P.line(cx + ex * 0.2f, cy, cx - 1 + ex, cy + ey, blur ? 3.0f : 5.0f, col);
        // Tip marks are left out on blades that look short from this side, where they would crowd
        // the hub.
        if (!blur && std::fabs(ey) > len * 0.6f) P.circle(cx - 1 + ex, cy + ey * 0.97f, 2.2f, rgb(220, 190, 40));
    }
    P.ellipse(cx + 4, cy, 8, 7, spinner);
}

void drawStuka(Painter& P, const Pal& pal, const Pose& pose) {
    bool w = pose.wreck();
    auto xf = P.save();
    // A negative angle lowers the left end, so the whole wrecked plane, markings and propeller
    // included, lies nose down.
    if (w) P.rotate(-16, 130, 112);
    // Chooses upper camouflage or pale underside by height, along a line that drops slightly
    // toward the tail: 110 at x = 130 and 112 at x = 230. Sharing it between fuselage, wing and
    // tailplane keeps the division in one place. It holds pal by reference and so must not be kept
    // beyond this call.
    Paint skin = [&pal](float x, float y) {
        float line = 110 + (x - 130) * 0.02f;
        if (y > line + 4) return shade(pal.under, 1.05f - (y - line) * 0.006f);
        return bodyPaint(pal, 80, 116)(x, y);
    };
    // Far-side spat and wing behind the fuselage.
    P.poly({{122, 126}, {128, 126}, {130, 166}, {124, 170}, {118, 166}}, shade(pal.under, 0.7f));
    P.rect(194, 104, 238, 109, shade(pal.body, 0.7f));  // far tailplane
    // Fuselage.
    P.poly({{30, 104}, {40, 95}, {70, 91}, {100, 88}, {150, 90}, {200, 98}, {232, 100}, {238, 104}, {232, 110}, {200, 114},
            {150, 122}, {100, 127}, {62, 125}, {38, 120}, {30, 114}},
           skin);
    P.poly({{44, 119}, {72, 122}, {68, 140}, {48, 138}}, shade(pal.body, 0.72f));  // chin radiator
    for (int i = 0; i < 4; ++i) P.rect(46 + i * 6, 102, 49 + i * 6, 106, rgb(40, 36, 32));  // exhausts
    P.rect(34, 96, 44, 118, w ? pal.body : rgb(214, 184, 48));                            // yellow nose band
    // Tail fin and rudder.
    P.poly({{204, 99}, {214, 66}, {228, 63}, {236, 70}, {238, 102}}, bodyPaint(pal, 63, 102));
    P.line(222, 66, 226, 101, 1, shade(pal.body, 0.6f));
    P.ellipse(214, 108, 25, 4, skin);
    P.line(204, 110, 212, 118, 1.4f, pal.metal);  // tailplane strut
    // Long greenhouse canopy.
    P.poly({{86, 90}, {94, 78}, {148, 78}, {156, 90}}, vgrad(shade(pal.glass, 1.2f), shade(pal.glass, 0.7f), 78, 90));
    for (float x = 100; x < 150; x += 11) P.line(x, 78, x, 90, 1.4f, shade(pal.body, 0.7f));
    P.line(94, 78.5f, 148, 78.5f, 1.4f, shade(pal.body, 0.7f));
    P.line(154, 84, 168, 80, 1.6f, pal.metal);  // rear gun
    // Bomb under the belly.
    P.ellipse(122, 133, 20, 5.5f, rgb(70, 76, 66));
    P.poly({{140, 133}, {150, 127}, {150, 139}}, rgb(60, 66, 58));
    // Near inverted-gull wing, seen a little from below.
    P.poly({{90, 122}, {82, 140}, {56, 152}, {62, 161}, {98, 157}, {126, 142}, {150, 124}}, skin);
    // Repaints the outer wing in the underside colour over the full wing shape, leaving only the
    // root in the fuselage paint.
    P.poly({{82, 140}, {56, 152}, {62, 161}, {98, 157}, {126, 142}}, shade(pal.under, 0.95f));
    P.line(82, 140, 126, 142, 1.2f, shade(pal.under, 0.7f));  // gull kink
    P.line(56, 152, 62, 161, 1.4f, shade(pal.under, 0.75f));
    if (!w) balkenkreuz(P, 78, 151, 5);
    // Fixed spatted undercarriage.
    P.line(106, 142, 102, 162, 4, shade(pal.under, 0.8f));
    P.poly({{94, 156}, {108, 154}, {112, 174}, {104, 186}, {96, 182}, {92, 168}}, vgrad(shade(pal.under, 1.05f), shade(pal.under, 0.7f), 154, 186));
    P.circle(103, 184, 4, rgb(30, 30, 30));
    if (!w) balkenkreuz(P, 172, 106, 9);
    // The idle strip blurs the propeller as the attacks do, so solid blades appear only in the
    // still picture and on the wreck.
    propeller(P, 26, 109, 34, 3, pose.propPhase, pose.propBlur || pose.mode == Mode::Idle, shade(pal.body, 0.9f));
    P.restore(xf);
}

void drawP51(Painter& P, const Pal& pal, const Pose& pose) {
    bool w = pose.wreck();
    auto xf = P.save();
    if (w) P.rotate(-16, 130, 110);
    // The same two-tone rule as on the other plane, with the dividing line two pixels higher to
    // suit this fuselage.
    Paint skin = [&pal](float x, float y) {
        float line = 108 + (x - 130) * 0.02f;
        if (y > line + 3) return shade(pal.under, 1.05f - (y - line) * 0.006f);
        return bodyPaint(pal, 86, 114)(x, y);
    };
    P.rect(196, 105, 236, 110, shade(pal.body, 0.7f));  // far tailplane
    P.poly({{30, 106}, {38, 99}, {62, 95}, {100, 93}, {150, 96}, {200, 101}, {232, 103}, {236, 108}, {232, 112}, {200, 114},
            {150, 118}, {110, 122}, {62, 118}, {38, 114}},
           skin);
    // Belly air scoop.
    P.poly({{118, 119}, {160, 116}, {176, 124}, {172, 130}, {128, 130}}, skin);
    P.rect(120, 121, 126, 129, rgb(30, 30, 30));
    for (int i = 0; i < 6; ++i) P.rect(46 + i * 5, 99, 49 + i * 5, 102, rgb(40, 36, 32));  // exhaust stacks
    P.poly({{204, 102}, {212, 74}, {224, 68}, {234, 72}, {238, 104}}, bodyPaint(pal, 68, 104));
    P.line(224, 72, 228, 103, 1, shade(pal.body, 0.6f));
    P.ellipse(214, 109, 23, 3.5f, skin);
    // Bubble canopy.
    Poly bub;
    for (int i = 0; i <= 16; ++i) bub.push_back({118 + 20 * std::cos(kPi + kPi * i / 16), 95 + 13 * std::sin(kPi + kPi * i / 16)});
    P.poly(bub, vgrad(shade(pal.glass, 1.25f), shade(pal.glass, 0.7f), 82, 95));
    P.line(110, 83, 106, 95, 1.4f, shade(pal.metal, 0.8f));
    P.ellipse(124, 86, 5, 3, rgb(240, 250, 255, 150));  // glint
    // Near wing, low on the fuselage.
    P.poly({{84, 117}, {66, 162}, {96, 167}, {142, 120}}, skin);
    // The outer wing is covered with the underside colour. The muzzles that defs() gives this
    // plane lie along this panel, so they have to move with it.
    P.poly({{80, 128}, {66, 162}, {96, 167}, {128, 130}}, shade(pal.under, 0.95f));
    if (!w) {
        starAndBars(P, 176, 108, 8);
        whiteStar(P, 84, 155, 6, false);
    }
    // Rockets under the wing.
    if (pose.mode != Mode::Atk2 || pose.frame == 0) P.line(80, 150, 102, 150, 3, rgb(70, 74, 66));
    propeller(P, 24, 106, 33, 4, pose.propPhase, pose.propBlur || pose.mode == Mode::Idle, shade(pal.body, 0.9f));
    P.poly({{20, 106}, {26, 100}, {30, 112}}, shade(pal.body, 0.8f));
    P.restore(xf);
}

// ---------------------------------------------------------------- effects

void flash(Painter& P, Muzzle m, float size, uint32_t seed) {
    // The flash is drawn pointing right from the muzzle and then turned by m.dir, so the usual 180
    // makes it point left and an elevated gun's flash follows its barrel.
    auto xf = P.save();
    P.rotate(m.dir, m.x, m.y);
    float L = size, x = m.x, y = m.y;
    P.ellipse(x + L * 0.4f, y, L * 0.75f, L * 0.5f, rgb(255, 150, 40, 110));
    Poly spikes;
    Rng r(seed);
    const int n = 9;
    // Eighteen points fan from -90 to +90 degrees, long spikes alternating with short notches of
    // 0.22 L. The squared cosine favours the forward direction: a spike near the axis keeps its
    // full random length, one at the side 45 percent. The shape depends only on the seed, so
    // reruns give the same picture.
    for (int i = 0; i < n * 2; ++i) {
        float a = -kPi / 2 + kPi * i / (n * 2 - 1);
        float len = (i % 2 == 0) ? L * r.range(0.55f, 1.0f) * (0.45f + 0.55f * std::cos(a) * std::cos(a)) : L * 0.22f;
        spikes.push_back({x + std::cos(a) * len * 1.5f, y + std::sin(a) * len * 0.7f});
    }
    spikes.push_back({x, y + L * 0.1f});
    spikes.push_back({x, y - L * 0.1f});
    P.poly(spikes, rgb(255, 140, 30, 235));
    P.ellipse(x + L * 0.35f, y, L * 0.45f, L * 0.22f, rgb(255, 215, 80));
    P.ellipse(x + L * 0.2f, y, L * 0.22f, L * 0.12f, rgb(255, 255, 225));
    P.restore(xf);
}

void smokePuff(Painter& P, float x, float y, float r, float alpha, uint32_t seed, int grey = 150) {
    // Seven random discs, each with a lighter one up and to the left as a highlight. An alpha of
    // 0.5 gives the discs an opacity of 100 out of 255 and the highlights 60. The random calls
    // happen in a fixed order, so adding one changes the look of every puff.
    Rng rng(seed);
    for (int i = 0; i < 7; ++i) {
        float ox = rng.range(-r, r) * 0.7f, oy = rng.range(-r, r) * 0.5f, rr = r * rng.range(0.45f, 0.8f);
        int g = grey + rng.irange(-14, 14);
        P.circle(x + ox, y + oy, rr, rgb(g, g, g - 4, static_cast<int>(alpha * 200)));
        P.circle(x + ox - rr * 0.25f, y + oy - rr * 0.25f, rr * 0.5f, rgb(g + 25, g + 25, g + 20, static_cast<int>(alpha * 120)));
    }
}

// A short streak along m.dir that starts off pixels from the muzzle; callers raise off with the
// frame to make it fly.
void tracer(Painter& P, Muzzle m, float off, float len) {
    float c = std::cos(m.dir * kPi / 180), s = std::sin(m.dir * kPi / 180);
    P.line(m.x + c * off, m.y + s * off, m.x + c * (off + len), m.y + s * (off + len), 1.8f, rgb(255, 230, 120, 230));
}

// Five triangles standing on the line y, between one and two times size tall. Each yellow core has
// half the width and 0.6 of the height of its orange flame and is drawn over it.
void flames(Painter& P, float x, float y, float size, uint32_t seed) {
    Rng r(seed);
    for (int i = 0; i < 5; ++i) {
        float ox = r.range(-size, size), h = size * r.range(1.0f, 2.0f), wd = size * r.range(0.35f, 0.6f);
        P.poly({{x + ox - wd, y}, {x + ox + wd, y}, {x + ox + wd * 0.2f, y - h}}, rgb(240, 110, 20, 220));
        P.poly({{x + ox - wd * 0.5f, y}, {x + ox + wd * 0.5f, y}, {x + ox, y - h * 0.6f}}, rgb(255, 210, 70, 230));
    }
}

void wreckSmoke(Painter& P, Vec2 base, uint32_t seed) {
    // Runs from the top of the plume down, so the dense puffs near the fire cover the thin ones.
    // The lowest has radius 9, grey 52 and alpha 0.85; the highest, 72 pixels up, has radius 25.8,
    // grey 102 and alpha 0.4.
    for (int i = 6; i >= 0; --i) {
        float t = i / 6.0f;
        smokePuff(P, base.x + i * 5.0f + std::sin(i * 1.3f) * 4, base.y - i * 12.0f, 9 + i * 2.8f, 0.85f - t * 0.45f, seed + i,
                  static_cast<int>(52 + t * 50));
    }
}

// ---------------------------------------------------------------- units

Image renderBody(const UnitDef& u, const Pose& pose);

// Builds the unit table in two steps: palettes and data first, then a trial rendering of each unit
// to find the shift that centres it. That makes a call costly, as every unit is drawn once.
std::vector<UnitDef> defs() {
    Pal dunkelgelb;
    dunkelgelb.body = rgb(192, 166, 106);
    dunkelgelb.camo1 = rgb(96, 106, 60);
    dunkelgelb.camo2 = rgb(126, 80, 50);
    dunkelgelb.camo = true;
    dunkelgelb.seed = 11;
    Pal grey;
    grey.body = rgb(106, 112, 104);
    grey.seed = 12;
    Pal od;
    od.body = rgb(98, 102, 56);
    od.axis = false;
    od.seed = 13;
    Pal wehr;
    wehr.uniform = rgb(104, 112, 94);
    wehr.trousers = rgb(92, 98, 84);
    wehr.helmet = rgb(76, 84, 72);
    wehr.gear = rgb(60, 50, 38);
    wehr.body = wehr.uniform;
    Pal gi;
    gi.axis = false;
    gi.uniform = rgb(124, 112, 74);
    gi.trousers = rgb(112, 104, 70);
    gi.helmet = rgb(88, 94, 58);
    gi.gear = rgb(150, 136, 96);
    gi.body = gi.uniform;
    Pal stuka;
    stuka.body = rgb(74, 88, 62);
    stuka.camo1 = rgb(52, 64, 48);
    // The second pattern colour equals the body colour, so only the darker camo1 patches show.
    stuka.camo2 = rgb(74, 88, 62);
    stuka.camo = true;
    stuka.under = rgb(150, 178, 200);
    stuka.seed = 21;
    Pal p51;
    p51.body = rgb(96, 100, 58);
    p51.under = rgb(150, 152, 150);
    p51.axis = false;
    p51.seed = 22;
    Pal flakPal = dunkelgelb;
    flakPal.camo = false;
    Pal m2 = od;
    m2.body = rgb(92, 98, 56);

    // Muzzle of a barrel of length len pivoting at (tx, ty), elevated deg degrees above the -x axis.
    auto elevated = [](float tx, float ty, float len, float deg) {
        // For a length of 128 from (138, 124), 12 degrees gives about (12.8, 97.4) and direction
        // 192; 40 degrees gives about (39.9, 41.7) and direction 220. Directions above 180 point
        // up and to the left, because y grows downward.
        float a = deg * kPi / 180;
        return Muzzle{tx - len * std::cos(a), ty - len * std::sin(a), 180 + deg};
    };

    std::vector<UnitDef> d;
    d.push_back({{"pz4", "Axis", "tank", false, {{15, 97.5f, 180}}, {{52, 130, 180}}, "75 mm gun", "bow MG"},
                 dunkelgelb, drawPz4, {}, {222, 120}, {150, 110}});
    d.push_back({{"tiger", "Axis", "tank", false, {{12, 97, 180}}, {{30, 140, 180}}, "88 mm gun", "bow MG"},
                 grey, drawTiger, {}, {220, 100}, {140, 100}});
    d.push_back({{"sherman", "Allies", "tank", false, {{33, 101.5f, 180}}, {{58, 128, 180}}, "75 mm gun", "bow MG"},
                 od, drawSherman, {}, {222, 134}, {140, 104}});
    // The squad's weapons are split by man: the first attack fires from the two riflemen, the
    // second from the machine gunner.
    d.push_back({{"grenadier", "Axis", "infantry", false, squadMuzzles(false), squadMuzzles(true), "rifles", "MG 42"},
                 wehr, drawSquad, {}, {-1, -1}, {120, 196}});
    d.push_back({{"rifleman", "Allies", "infantry", false, squadMuzzles(false), squadMuzzles(true), "rifles", "BAR"},
                 gi, drawSquad, {}, {-1, -1}, {120, 196}});
    d.push_back({{"flak88", "Axis", "artillery", false, {elevated(138, 124, 128, 12)}, {elevated(138, 124, 128, 40)},
                  "88 mm direct fire", "88 mm high angle"},
                 flakPal, drawFlak88, {}, {-1, -1}, {130, 140}});
    d.push_back({{"howitzer", "Allies", "artillery", false, {elevated(140, 126, 114, 10)}, {elevated(140, 126, 114, 34)},
                  "105 mm direct fire", "105 mm high angle"},
                 m2, drawM2, {}, {-1, -1}, {130, 150}});
    // The rear gun points at 350 degrees, to the right and slightly up, so its flash and tracer
    // leave toward the tail.
    d.push_back({{"stuka", "Axis", "plane", true, {{80, 141, 180}, {66, 150, 180}}, {{168, 80, 350}}, "wing cannons", "rear MG"},
                 stuka, drawStuka, {}, {-1, -1}, {190, 96}});
    d.push_back({{"p51", "Allies", "plane", true, {{80, 136, 180}, {76, 144, 180}, {72, 152, 180}}, {{80, 150, 180}},
                  "six .50 MGs", "HVAR rockets"},
                 p51, drawP51, {}, {-1, -1}, {190, 96}});
    for (auto& u : d) {
        Pose still;
        Image img = renderBody(u, still);
        // The bounds start inside out, so the first pixel that counts sets all four. Pixels with
        // an alpha of 40 or less are ignored, which keeps faint edges from pulling the centre
        // aside.
        int x0 = img.w, x1 = -1, y0 = img.h, y1 = -1;
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x)
                if (img.at(x, y).a > 40) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        // Moves the middle of the bounding box to the middle of the frame. A picture covering
        // columns 20 to 219 has its centre at 120 and gets a shift of 8. The still picture decides
        // for all modes, so a unit does not jump between strips, and rounding keeps the shift to
        // whole pixels.
        u.shift = {std::round(kSize / 2.0f - (x0 + x1 + 1) / 2.0f), std::round(kSize / 2.0f - (y0 + y1 + 1) / 2.0f)};
    }
    return d;
}

// Draws the unit without smoke or fire. Grain and outline come after the downsampling, so they act
// on final pixels and the outline is not averaged away.
Image renderBody(const UnitDef& u, const Pose& pose) {
    Image hi(kSize * kSS, kSize * kSS);
    Painter P(hi, static_cast<float>(kSS));
    float bob = 0;
    if (pose.mode == Mode::Idle) {
        // A tank is one pixel lower in odd frames, as if shaking with its engine. A plane sways
        // through 0, 2, 0 and -2 pixels, which closes the loop of four. Squads move inside
        // drawSquad instead.
        if (u.info.kind == "tank") bob = (pose.frame % 2) ? 1.0f : 0.0f;
        if (u.info.kind == "plane") bob = std::sin(pose.frame * kPi / 2) * 2.0f;
    }
    P.translate(u.shift.x, u.shift.y + bob);
    u.draw(P, pose.wreck() ? wreckPal(u.pal) : u.pal, pose);
    Image img = downsample(hi, kSS);
    // The seed combines unit, mode and frame, so the grain can be reproduced yet changes between
    // the frames of a strip. For palette seed 12, first attack and frame 2 it is 372 + 14 + 2 =
    // 388.
    grain(img, 0.06f, u.pal.seed * 31 + static_cast<uint32_t>(pose.mode) * 7 + pose.frame);
    outline(img, rgb(26, 24, 20));
    return img;
}

// Turns mode and frame into a pose, has renderBody draw the unit, then lays smoke, flashes and
// fire over it from a separate canvas. Attack strips share one rhythm: a small flash, the full
// shot, then the aftermath.
Image renderFrame(const UnitDef& u, Mode mode, int frame) {
    Pose pose;
    pose.mode = mode;
    pose.frame = frame;
    const bool gun = u.info.kind == "artillery";
    // The step is a quarter of the angle between two blades: 90 / 4 = 22.5 for four blades and 120
    // / 4 = 30 for three. After four frames the propeller looks as it did at the start and the
    // strip loops.
    if (mode == Mode::Idle) pose.propPhase = frame * (u.info.name == "p51" ? 22.5f : 30.0f);
    // Recoil peaks in the frame with the big flash and has partly run back in the next one.
    if (mode == Mode::Atk1 && frame == 1) pose.recoil = gun ? 7 : 5;
    if (mode == Mode::Atk1 && frame == 2) pose.recoil = gun ? 3 : 2;
    // These additions are tied to the base elevations in the draw functions and to the weapon2
    // muzzles in defs(). Changing one alone would separate the flash from the barrel.
    if (mode == Mode::Atk2 && gun) pose.elev = u.info.name == "flak88" ? 28 : 24;
    if (mode == Mode::Atk2 && gun && frame == 1) pose.recoil = 7;
    if ((mode == Mode::Atk1 || mode == Mode::Atk2) && u.info.air) pose.propBlur = true, pose.propPhase = frame * 40.0f;
    Image body = renderBody(u, pose);

    // Effects get a transparent canvas of their own, so the grain and the dark outline of the body
    // do not touch them.
    Image hi(kSize * kSS, kSize * kSS);
    Painter P(hi, static_cast<float>(kSS));
    // The same shift as the body, so the unshifted muzzle coordinates fit. The idle bob is not
    // added here.
    P.translate(u.shift.x, u.shift.y);
    uint32_t seed = u.pal.seed * 100 + static_cast<uint32_t>(mode) * 10 + frame;
    if (mode == Mode::Idle) {
        if (u.exhaust.x >= 0) {
            // Exhaust puffs drifting up and back.
            for (int k = 0; k < 2; ++k) {
                // The two puffs are half a cycle apart, at t = 0 and 0.5 in the first frame, and
                // wrap round after four frames. Each grows and fades as it rises, so its restart
                // is hard to notice.
                float t = ((frame + k * 2) % 4) / 4.0f;
                smokePuff(P, u.exhaust.x + t * 14, u.exhaust.y - t * 22, 4 + t * 9, 0.7f - t * 0.55f, seed + k, 110);
            }
        }
        if (gun) {
            Muzzle m = u.info.weapon1[0];
            float t = frame / 4.0f;
            smokePuff(P, m.x + 2 + t * 6, m.y - 6 - t * 14, 3 + t * 5, 0.35f - t * 0.2f, seed, 170);
        }
        if (u.info.air) {
            float t = frame / 4.0f;
            for (int k = 0; k < 3; ++k) P.line(238 + k * 6 + t * 8, 100 + k * 3, 250 + k * 6, 100 + k * 3, 1, rgb(255, 255, 255, 60));
        }
    }
    auto muzzles = mode == Mode::Atk1 ? u.info.weapon1 : u.info.weapon2;
    if (mode == Mode::Atk1) {
        // Flash size in pixels by kind of unit; the smoke offsets and radii below scale with it.
        float big = gun ? 30.0f : (u.info.kind == "tank" ? 26.0f : 12.0f);
        for (size_t i = 0; i < muzzles.size(); ++i) {
            Muzzle m = muzzles[i];
            if (frame == 0) flash(P, m, big * 0.45f, seed + i);
            if (frame == 1) {
                // The smoke goes down before the flash so that the flash stays bright in front.
                smokePuff(P, m.x - big * 0.35f, m.y, big * 0.35f, 0.5f, seed + 50 + i, 200);
                flash(P, m, big, seed + i);
            }
            if (frame == 2) {
                smokePuff(P, m.x - big * 0.5f, m.y - 3, big * 0.55f, 0.75f, seed + 70 + i, 175);
                smokePuff(P, m.x - big * 0.1f, m.y - 8, big * 0.35f, 0.5f, seed + 90 + i, 190);
            }
            // Tracers of planes start 22 pixels from the muzzle in frame 1 and 32 in frame 2.
            if (u.info.air && frame > 0) tracer(P, m, 12 + frame * 10, 24);
        }
    } else if (mode == Mode::Atk2) {
        bool rocket = u.info.name == "p51";
        for (size_t i = 0; i < muzzles.size(); ++i) {
            Muzzle m = muzzles[i];
            if (rocket) {
                // The rocket flies 34 pixels to the left per frame, from x = 80 through 46 to 12.
                // drawP51 shows it under the wing in frame 0 only, so from frame 1 on it has to be
                // drawn here.
                float x = m.x - frame * 34;
                if (frame > 0) {
                    // The trail stretches from the rocket's tail back to the wing and thickens
                    // with each frame. The flame uses direction 0, out of the tail to the right.
                    P.line(x + 22, m.y, m.x + 20, m.y, 5 + frame * 3, rgb(200, 200, 196, 150));
                    P.line(x, m.y, x + 22, m.y, 3, rgb(70, 74, 66));
                    flash(P, {x + 22, m.y, 0}, 12, seed);
                } else {
                    flash(P, {m.x + 22, m.y, 0}, 9, seed);
                }
            } else if (gun) {
                if (frame == 0) flash(P, m, 14, seed);
                if (frame == 1) flash(P, m, 34, seed), smokePuff(P, m.x - 8, m.y - 4, 10, 0.5f, seed + 3, 200);
                if (frame == 2) smokePuff(P, m.x - 12, m.y - 8, 18, 0.75f, seed + 4, 175);
            } else {
                // Machine gun: flash, pause with tracer, flash again.
                if (frame != 1) flash(P, m, frame == 0 ? 11.0f : 13.0f, seed + frame);
                if (frame == 1) smokePuff(P, m.x - 3, m.y - 2, 4, 0.45f, seed + 5, 200);
                // The tracer moves from 14 to 26 to 38 pixels along the muzzle's direction, so it
                // also suits a gun that fires backward.
                tracer(P, m, 14 + frame * 12, 18);
            }
        }
    } else if (mode == Mode::Wreck) {
        Vec2 b = u.wreckSmoke;
        if (u.info.air) {
            // The puffs trail up and to the right of the fire, growing and getting paler and
            // fainter: grey goes from 60 to 100 and alpha from 0.85 to 0.35.
            for (int i = 0; i < 6; ++i) smokePuff(P, b.x + i * 9.0f, b.y - i * 11.0f, 8 + i * 3.0f, 0.85f - i * 0.1f, seed + i, 60 + i * 8);
            flames(P, b.x - 6, b.y + 8, 8, seed);
        } else {
            wreckSmoke(P, b, seed);
            flames(P, b.x, b.y + 6, u.info.kind == "infantry" ? 5 : 8, seed);
        }
    }
    Image fx = downsample(hi, kSS);
    composite(body, fx, 0, 0);
    return body;
}

// Lays the frames side by side, frame f starting at x = f * 256; four idle frames give a 1024 by
// 256 picture.
Image strip(const UnitDef& u, Mode mode, int frames) {
    Image s(kSize * frames, kSize);
    for (int f = 0; f < frames; ++f) composite(s, renderFrame(u, mode, f), f * kSize, 0);
    return s;
}

// The result refers to an element of the vector passed in, so that vector must outlive it. An
// unknown name throws instead of returning a substitute.
const UnitDef& findDef(const std::vector<UnitDef>& all, const std::string& name) {
    for (const auto& d : all)
        if (d.info.name == name) return d;
    throw std::runtime_error("no unit named " + name);
}

}  // namespace

Image unitStill(const std::string& name) {
    // Kept between calls because defs() renders every unit; only the first call pays for that.
    static const std::vector<UnitDef> all = defs();
    return renderFrame(findDef(all, name), Mode::Still, 0);
}

// Returns the unit pictures, five per unit, followed by two extra ones, and appends one entry per
// unit to infos in the same order.
std::vector<NamedImage> makeUnitImages(std::vector<UnitInfo>& infos) {
    const std::vector<UnitDef> all = defs();
    std::vector<NamedImage> out(all.size() * 5);
    for (const auto& u : all) {
        // Only this copy is shifted. renderFrame translates its canvas by the same shift, so
        // moving the muzzles in the table itself would apply it twice to the flashes.
        UnitInfo info = u.info;  // muzzles as they land in the centred pictures
        for (auto* list : {&info.weapon1, &info.weapon2})
            for (auto& m : *list) m.x += u.shift.x, m.y += u.shift.y;
        infos.push_back(info);
    }
    // The vector already has its full size and each job writes just its own slot, so the jobs need
    // no lock and the order does not depend on timing. Job 23, for example, is unit 23 / 5 = 4 and
    // picture 23 % 5 = 3, the second attack of the rifleman.
    parallelFor(out.size(), [&](size_t job) {
        const UnitDef& u = all[job / 5];
        switch (job % 5) {
            case 0: out[job] = {u.info.name, renderFrame(u, Mode::Still, 0), (u.info.side == "Axis" ? "Axis " : "Allied ") + u.info.kind}; break;
            case 1: out[job] = {u.info.name + "_idle", strip(u, Mode::Idle, 4), "idle, 4 frames"}; break;
            case 2: out[job] = {u.info.name + "_atk1", strip(u, Mode::Atk1, 3), u.info.weapon1Name + ", 3 frames"}; break;
            case 3: out[job] = {u.info.name + "_atk2", strip(u, Mode::Atk2, 3), u.info.weapon2Name + ", 3 frames"}; break;
            default: out[job] = {u.info.name + "_wreck", renderFrame(u, Mode::Wreck, 0), "burnt-out wreck"}; break;
        }
    });
    // A lone GI whose name carries a quote character.
    {
        std::vector<UnitDef> all = defs();
        const UnitDef& gi = findDef(all, "rifleman");
        // Drawn at scale 2 and halved afterwards, so the finished picture is 128 by 128, smaller
        // than a unit frame.
        Image hi(256, 256);
        Painter P(hi, 2.0f);
        soldier(P, gi.pal, 80, 122, Stance::Standing, false, 0);
        Image img = downsample(hi, 2);
        outline(img, rgb(26, 24, 20));
        out.push_back({"o'brien", img, "a single Allied rifleman (the name contains a quote)"});

        // Halving gives 100 by 200. Counting square frames as width divided by height in whole
        // numbers yields zero, which is the case this picture provides.
        Image nhi(200, 400);
        Painter N(nhi, 2.0f);
        soldier(N, findDef(all, "grenadier").pal, 62, 180, Stance::Standing, false, 0);
        Image n = downsample(nhi, 2);
        outline(n, rgb(26, 24, 20));
        out.push_back({"narrow_idle", n, "a strip narrower than tall: zero frames"});
    }
    return out;
}

// Draws a round badge for side 1 (Axis) or 2 (Allies). Any other number gets neutral greys, the
// brimmed helmet and no emblem.
Image sideCounter(int side) {
    Image hi(512, 512);
    Painter P(hi, 2.0f);
    const bool axis = side == 1, allies = side == 2;
    const RGBA rim = axis ? rgb(24, 24, 24) : allies ? rgb(236, 236, 228) : rgb(70, 68, 62);
    const RGBA ring = axis ? rgb(200, 40, 30) : allies ? rgb(40, 70, 150) : rgb(128, 126, 118);
    const RGBA fill0 = axis ? rgb(150, 150, 140) : allies ? rgb(96, 110, 70) : rgb(150, 148, 136);
    const RGBA fill1 = axis ? rgb(92, 94, 88) : allies ? rgb(60, 70, 42) : rgb(112, 110, 100);
    // Three discs of falling radius leave a rim of 10 pixels and a coloured ring of 8 around the
    // shaded centre.
    P.circle(128, 128, 118, rim);
    P.circle(128, 128, 108, ring);
    P.circle(128, 128, 100, vgrad(fill0, fill1, 28, 228));
    // A soldier's bust: shoulders, head and the side's helmet (the flared one of the Axis, the
    // round one with a brim of the Allies).
    const RGBA ink = rgb(34, 36, 32), face = rgb(186, 156, 124);
    P.ellipse(128, 198, 58, 30, ink);
    P.rect(112, 150, 144, 176, ink);
    P.circle(128, 136, 24, face);
    // The face disc is already in place, and the helmet shapes cover its upper part.
    if (axis) {
        P.ellipse(128, 116, 33, 24, ink);
        P.poly({{92, 122}, {164, 122}, {170, 138}, {86, 138}}, ink);
    } else {
        P.ellipse(128, 118, 32, 25, ink);
        P.roundRect(90, 122, 166, 130, 4, ink);
    }
    if (axis) balkenkreuz(P, 128, 38, 14);
    if (allies) whiteStar(P, 128, 38, 14, false);
    Image img = downsample(hi, 2);
    grain(img, 0.012f, 3301 + static_cast<uint32_t>(side));
    return img;
}

// Builds one picture per card and appends the card's number and label to cards in the same order
// as the returned images.
std::vector<NamedImage> makeCardImages(std::vector<std::pair<std::string, std::string>>& cards) {
    struct Card {
        const char* no;
        const char* unit;
        bool axis;
    };
    // The unit names must exist in defs(), because unitStill throws for an unknown one.
    const Card list[] = {{"1001", "pz4", true},    {"1002", "grenadier", true}, {"1003", "flak88", true},
                         {"1004", "stuka", true},  {"1005", "sherman", false},   {"1006", "rifleman", false},
                         {"1007", "howitzer", false}, {"1008", "p51", false}};
    std::vector<NamedImage> out;
    for (const auto& c : list) {
        Image img(256, 256);
        Image hi(512, 512);
        Painter P(hi, 2.0f);
        // A round badge in the side's colours carries the unit.
        RGBA rim = c.axis ? rgb(24, 24, 24) : rgb(236, 236, 228);
        RGBA fill0 = c.axis ? rgb(150, 150, 140) : rgb(96, 110, 70);
        RGBA fill1 = c.axis ? rgb(92, 94, 88) : rgb(60, 70, 42);
        P.circle(128, 128, 118, rim);
        P.circle(128, 128, 108, c.axis ? rgb(200, 40, 30) : rgb(40, 70, 150));
        P.circle(128, 128, 100, vgrad(fill0, fill1, 28, 228));
        if (c.axis)
            balkenkreuz(P, 128, 38, 14);
        else
            whiteStar(P, 128, 38, 14, false);
        Image badge = downsample(hi, 2);
        composite(img, badge, 0, 0);
        Image unit = unitStill(c.unit);
        // Drawn after the badge so the unit lies on top of it. The 256-pixel still picture is
        // reduced to 196 and spans x = 30 to 226 and y = 44 to 240, centred across the badge but
        // set low to leave room for the emblem.
        drawScaled(img, unit, 30, 44, 196, 196);
        out.push_back({c.no, img, std::string(c.axis ? "Axis " : "Allied ") + c.unit});
        cards.push_back({c.no, std::string(c.unit) + (c.axis ? " (Axis)" : " (Allies)")});
    }
    return out;
}

}  // namespace gvc
