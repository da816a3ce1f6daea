// Pictures and a sound that prefabs and stage commands load by resource path: the grenade pictures,
// the melee slash, the speech bubble, the supply crate, the land mine, the world-map unit counters and
// the plane's pass-by drone. Sizes and transparent margins follow what the prefabs expect.
#include <algorithm>
#include <cmath>

#include "codecs.hpp"
#include "content.hpp"

namespace gvc {

namespace {

constexpr float kPi = 3.14159265358979f;

float smooth(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// ---------------------------------------------------------------- items (48x48, drawn at 4x)

// A stick grenade lying diagonally: wooden handle lower left, steel head upper right.
Image stickGrenade() {
    Image hi(192, 192);
    Painter P(hi, 4.0f);
    P.translate(2, 0);
    P.rotate(-45, 24, 25);
    const RGBA wood = rgb(140, 100, 60), head = rgb(70, 80, 70);
    P.roundRect(4, 20.5f, 33, 27.5f, 1.5f, vgrad(shade(wood, 1.18f), shade(wood, 0.72f), 20.5f, 27.5f));
    P.line(8, 22.6f, 29, 22.6f, 0.5f, shade(wood, 0.85f));  // grain
    P.line(11, 25.2f, 30, 25.2f, 0.5f, shade(wood, 0.85f));
    P.roundRect(3.5f, 20, 7, 28, 1, vgrad(rgb(120, 120, 112), rgb(70, 70, 66), 20, 28));  // screw cap
    P.roundRect(30, 17.5f, 44, 30.5f, 2.2f, vgrad(shade(head, 1.3f), shade(head, 0.68f), 17.5f, 30.5f));
    P.rect(30, 17.5f, 31.8f, 30.5f, shade(head, 0.62f));  // rim where the head meets the handle
    P.line(33, 19.5f, 42, 19.5f, 1.0f, withAlpha(rgb(200, 210, 200), 0.45f));  // highlight
    return downsample(hi, 4);
}

// A segmented "pineapple" grenade standing up, fuse and lever on top.
Image pineappleGrenade() {
    Image hi(192, 192);
    Painter P(hi, 4.0f);
    const float cx = 24, cy = 28, rx = 14.5f, ry = 13.5f;
    const RGBA body = rgb(60, 74, 48), groove = rgb(40, 50, 34);
    P.ellipse(cx, cy, rx, ry, [=](float x, float y) {
        float u = (x - cx) / rx, v = (y - cy) / ry;
        // Grooves on the egg: rows across, columns that bend with the surface.
        float squeeze = std::sqrt(std::max(0.05f, 1 - v * v));
        float col = u / squeeze * 3.0f, row = (y - cy) / 5.4f;
        float dc = std::fabs(col - std::round(col)) * rx / 3.0f * squeeze, dr = std::fabs(row - std::round(row)) * 5.4f;
        float light = 1.2f - 0.45f * std::sqrt((u + 0.45f) * (u + 0.45f) + (v + 0.45f) * (v + 0.45f));
        RGBA c = shade(body, std::clamp(light, 0.6f, 1.25f));
        float g = std::max(smooth(0.9f, 0.3f, dc), smooth(0.9f, 0.3f, dr));
        return mix(c, shade(groove, std::clamp(light, 0.7f, 1.1f)), g);
    });
    const RGBA steel = rgb(130, 130, 120);
    P.rect(20.8f, 11, 27.2f, 16, vgrad(shade(steel, 0.9f), shade(steel, 0.65f), 11, 16));  // fuse neck
    P.roundRect(20, 6, 28, 11.5f, 2.5f, vgrad(shade(steel, 1.2f), shade(steel, 0.85f), 6, 11.5f));
    P.line(27.5f, 8, 31.5f, 10.5f, 2.0f, shade(steel, 0.85f));  // lever (spoon) along the body
    P.line(31.5f, 10.5f, 34.5f, 17.5f, 2.0f, shade(steel, 0.85f));
    P.ring(17.2f, 10, 3, 1.1f, rgb(150, 150, 140));  // pull ring
    return downsample(hi, 4);
}

// ---------------------------------------------------------------- stage sprites

// A crescent sweep of a blade: white core, pale blue glow, thin at the top end, cut by the bottom edge.
Image slashArc() {
    Image img(128, 128);
    const float cx = 47, cy = 92, rx = 62, ry = 72;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
            float theta = std::atan2(dy, dx) * 180.0f / kPi;
            if (theta < -72 || theta > 80) continue;
            float d = std::sqrt(dx * dx + dy * dy);
            float dist = std::fabs(d - 1) * 66.0f;  // about a pixel per unit near the curve
            float grow = smooth(-72, -20, theta);
            float hw = 0.6f + 4.6f * grow;
            float core = smooth(hw + 0.9f, hw - 0.9f, dist);
            float glow = std::exp(-std::pow(std::max(0.0f, dist - hw) / 3.0f, 2.0f));
            float a = std::max(core, glow * 0.55f) * smooth(-72, -63, theta);
            if (a <= 0.004f) continue;
            img.at(x, y) = withAlpha(mix(rgb(190, 225, 255), rgb(255, 255, 255), core), a);
        }
    return img;
}

// A white rounded bubble with a dark outline; the tail's tip sits at 30% of the width on the bottom edge,
// where the prefab puts its pivot. The label sits on the middle of the body.
Image speechBubble() {
    Image hi(640, 448);
    Painter P(hi, 4.0f);
    const RGBA ink = rgb(40, 40, 40), rim = rgb(147, 147, 147), paper = rgb(255, 255, 250);
    P.roundRect(4, 4, 156, 84, 18, ink);
    P.poly({{46.5f, 80}, {67, 80}, {47.2f, 107.6f}, {45.8f, 107.6f}}, ink);
    P.roundRect(7, 7, 153, 81, 15, rim);
    P.poly({{49.5f, 78}, {62, 78}, {50.2f, 95}}, rim);
    P.roundRect(8, 8, 152, 80, 14, paper);
    P.poly({{50.5f, 77}, {60.5f, 77}, {50.8f, 92.5f}}, paper);
    return downsample(hi, 4);
}

// An olive ammunition crate seen from the front: frame, planks, cross braces, white star in a ring.
Image supplyCrate() {
    Image hi(256, 256);
    Painter P(hi, 4.0f);
    const RGBA frame = rgb(78, 82, 38), brace = rgb(84, 72, 40), white = rgb(235, 235, 225);
    P.rect(4, 6, 60, 60, frame);
    for (int k = 0; k < 4; ++k) {
        float y0 = 10 + k * 11.5f;
        P.rect(8, y0, 56, y0 + 11.5f, shade(rgb(112, 118, 58), 0.96f + 0.03f * (k % 3)));
        P.rect(8, y0 + 10.5f, 56, y0 + 11.5f, shade(frame, 1.1f));  // gap between planks
    }
    for (int y = 10 * 4; y < 56 * 4; ++y)  // wood grain
        for (int x = 8 * 4; x < 56 * 4; ++x) {
            float n = fbm(x / 60.0f, y / 6.0f, 3101, 3);
            RGBA& p = hi.at(x, y);
            uint8_t a = p.a;
            p = shade(p, 0.93f + n * 0.12f);
            p.a = a;
        }
    P.line(10, 12, 54, 54, 4.5f, brace);
    P.line(54, 12, 10, 54, 4.5f, brace);
    P.rect(4, 6, 60, 7, shade(frame, 1.25f));  // lit top edge
    P.rect(4, 59, 60, 60, shade(frame, 0.7f));
    for (float nx : {5.5f, 58.5f})
        for (float ny : {7.5f, 58.5f}) P.circle(nx, ny, 0.8f, shade(frame, 0.55f));
    P.circle(32, 33, 11.5f, white);
    P.circle(32, 33, 9, shade(rgb(112, 118, 58), 0.95f));
    P.star(32, 33.4f, 8.2f, 3.3f, 5, 0, white);
    return downsample(hi, 4);
}

// A round anti-tank mine from slightly above: dark lower rim, raised ring, pressure plate, fuse cap.
Image landMine() {
    Image hi(256, 256);
    Painter P(hi, 4.0f);
    const float cx = 32, cy = 37.6f;
    const RGBA green = rgb(86, 94, 58), dark = rgb(40, 44, 30);
    P.circle(cx, cy + 0.4f, 25.6f, dark);
    P.circle(cx, cy - 0.6f, 24.2f, [=](float x, float y) {
        float d = std::hypot(x - cx + 6, y - cy + 8) / 30.0f;
        return shade(green, 1.12f - 0.3f * d);
    });
    P.ring(cx, cy - 0.6f, 17.5f, 1.3f, shade(green, 0.72f));  // seam of the lid
    P.circle(cx, cy - 0.6f, 16, rgb(70, 78, 46));
    P.ring(cx, cy - 0.6f, 16, 1.0f, shade(green, 1.12f));
    for (int k = 0; k < 8; ++k) {
        float a = k * kPi / 4 + kPi / 8;
        P.circle(cx + std::cos(a) * 20.8f, cy - 0.6f + std::sin(a) * 20.8f, 1.1f, rgb(55, 60, 39));
    }
    P.circle(cx, cy, 6.4f, rgb(50, 54, 36));
    P.ring(cx, cy, 6.4f, 1.2f, rgb(40, 44, 30));
    P.circle(cx, cy - 0.3f, 2.6f, rgb(168, 170, 150));
    P.circle(cx - 0.7f, cy - 1.0f, 1.0f, rgb(210, 212, 196));
    Image img = downsample(hi, 4);
    grain(img, 0.05f, 3201);
    return img;
}

// ---------------------------------------------------------------- world map


// ---------------------------------------------------------------- pass-by sound

// An engine drone passing close by: louder and brighter as it nears, pitch gliding down through the
// pass as the approach turns into the retreat (the Doppler ratio c / (c + radial speed)).
std::vector<float> planePassBy() {
    const float sr = static_cast<float>(kSampleRate), dur = 2.2f, t0 = 1.05f;
    const float c = 343, v = 95, closest = 28, engineHz = 88;
    std::vector<float> b(static_cast<size_t>(dur * sr));
    Rng rng(3401);
    float ph = 0, lpY = 0, lp2Y = 0, nLo = 0, nHi = 0, wob = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        float t = i / sr;
        float x = v * (t - t0), dist = std::sqrt(x * x + closest * closest);
        float radial = v * x / dist;
        float ratio = c / (c + radial);
        float near = closest / dist;
        wob += (rng.uni() - 0.5f) * 0.02f;
        wob *= 0.999f;
        ph += 2 * kPi * engineHz * ratio * (1 + wob * 0.02f) / sr;
        // Firing pulses: strong low harmonics, odd ones a little louder, a slow beat of the cylinders.
        float s = 0;
        for (int k = 1; k <= 12; ++k) s += std::sin(k * ph + k * k * 0.3f) * (k % 2 ? 1.0f : 0.7f) / std::pow(float(k), 0.85f);
        s *= 0.8f + 0.2f * std::sin(ph * 0.5f);
        // Propeller wash: noise between two one-pole filters, its band moving with the pitch.
        float w = rng.uni() * 2 - 1;
        nLo += (1 - std::exp(-2 * kPi * 1400 * ratio / sr)) * (w - nLo);
        nHi += (1 - std::exp(-2 * kPi * 300 * ratio / sr)) * (w - nHi);
        s = s * 0.35f + (nLo - nHi) * 1.2f;
        // Far away the air takes the highs: the low-pass opens as the plane comes close.
        float fc = 500 + 4000 * near * near;
        float a = 1 - std::exp(-2 * kPi * fc / sr);
        lpY += a * (s - lpY);
        lp2Y += a * (lpY - lp2Y);
        b[i] = lp2Y * std::pow(near, 1.3f);
    }
    float peak = 0;
    for (float s : b) peak = std::max(peak, std::fabs(s));
    size_t fade = static_cast<size_t>(0.15f * sr);
    for (size_t i = 0; i < b.size(); ++i) {
        float g = 0.85f / peak;
        if (i < fade) g *= static_cast<float>(i) / fade;
        if (b.size() - 1 - i < fade) g *= static_cast<float>(b.size() - 1 - i) / fade;
        b[i] *= g;
    }
    return b;
}

}  // namespace

std::vector<NamedImage> makeExtraImages() {
    return {{"ItemImage/default", stickGrenade(), "stick grenade, handle lower left, head upper right"},
            {"ItemImage/pineapple", pineappleGrenade(), "segmented pineapple grenade, fuse on top"},
            {"Textures/slash", slashArc(), "white-blue crescent of a melee slash, right half"},
            {"Textures/speechBubble", speechBubble(), "white rounded speech bubble, tail tip at 30% of the bottom edge"},
            {"Textures/supplyCrate", supplyCrate(), "olive supply crate, cross braces, white star"},
            {"landmine", landMine(), "round land mine from above"},
            {"worldmap/Textures/unknown_unit", sideCounter(0), "grey round counter with a soldier's bust: a unit of no known side"},
            {"worldmap/Textures/unknown_unit_axis", sideCounter(1), "the Axis counter: a soldier's bust on a badge with a black rim, a red ring and a cross"},
            {"worldmap/Textures/unknown_unit_allies", sideCounter(2), "the Allied counter: a soldier's bust on a badge with a white rim, a blue ring and a star"}};
}

std::vector<NamedSound> makeExtraSounds() {
    return {{"resources/Audio/plane_passby_layer_03_c.wav", planePassBy(), "plane passing: engine drone swelling, Doppler pitch glide down"}};
}

}  // namespace gvc
