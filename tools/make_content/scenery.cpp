// Battle backgrounds (seen from a low angle), stage sprites, effect textures and the splash picture.
#include <algorithm>
#include <cmath>

#include "content.hpp"

namespace gvc {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kW = 1280, kH = 720;
// Row where sky and ground meet. The transparent layers use it too, so that they line up with the
// background behind them.
constexpr int kHorizon = 250;

// Eased ramp from 0 at e0 to 1 at e1, flat outside. e0 may be the larger one, which gives a
// falling ramp: smooth(0.55, 0.3, r) is 0 at r = 0.55 and 1 at r = 0.3. The two must differ.
float smooth(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Ground coordinates of a screen pixel below the horizon: X across, Z into the distance.
struct Ground {
    float X, Z, depth;  // depth 0 at the horizon, 1 at the bottom edge
};
// Perspective by 1/depth. The bottom row gets Z of about 0.99 and X from about -2 to 2; at the
// horizon row the added 0.015 holds Z to about 62 where it would otherwise shoot up. Patterns
// sampled in X and Z therefore shrink with distance by themselves.
Ground ground(int x, int y) {
    float d = (y + 0.5f - kHorizon) / static_cast<float>(kH - kHorizon);
    float z = 1.0f / (d + 0.015f);
    return {(x - kW / 2.0f) / kW * 4.0f * z, z, d};
}

// Paints 40 rows past the horizon and overwrites what is there, so it must run before the ground
// is drawn.
void sky(Image& img, RGBA top, RGBA horizon, RGBA cloud, uint32_t seed, float cover) {
    for (int y = 0; y < kHorizon + 40; ++y)
        for (int x = 0; x < kW; ++x) {
            float t = y / static_cast<float>(kHorizon);
            RGBA c = mix(top, horizon, std::pow(std::min(t, 1.0f), 0.8f));
            // Clouds stretched sideways, thinner toward the horizon.
            float n = fbm(x / 260.0f, y / 70.0f, seed, 5);
            // A larger cover lowers the noise level at which clouds begin: 0.42 fades them in from
            // 0.58 to about 0.80, while 0.7 does so from 0.30 to 0.63. The last factor halves them
            // at the horizon.
            float a = smooth(1.0f - cover, 1.05f - cover * 0.6f, n) * (1.0f - t * 0.5f);
            float lit = 1.0f - smooth(0.5f, 0.9f, fbm(x / 200.0f, y / 50.0f + 3, seed + 9, 3)) * 0.25f;
            c = mix(c, shade(cloud, lit), a * 0.9f);
            img.at(x, y) = c;
        }
}

// A shell crater seen from a low angle: ragged raised rim, dark pit whose far wall catches the light,
// thrown earth fading into the ground around it.
struct CraterLook {
    RGBA rim, pit, wall, spoil;
};

// Works on distance d from the centre, scaled so that the rim's outer edge is 1: the pit lies
// below 0.72, the rim up to 1 and thrown earth up to 1.8. It mixes with the pixels already there,
// so the ground must be finished first.
void crater(Image& img, float cx, float cy, float rx, const CraterLook& L, uint32_t seed) {
    // The flattening of the circle stands for the low viewing angle.
    float ry = rx * 0.34f;
    int x0 = std::max(0, static_cast<int>(cx - rx * 1.8f)), x1 = std::min(img.w - 1, static_cast<int>(cx + rx * 1.8f));
    int y0 = std::max(0, static_cast<int>(cy - ry * 1.8f)), y1 = std::min(img.h - 1, static_cast<int>(cy + ry * 1.8f));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
            float ang = std::atan2(dy, dx);
            float d = std::sqrt(dx * dx + dy * dy);
            // The noise is read along a circle, not by the angle, because the angle jumps from 180
            // to -180 degrees and would leave a visible seam. The result shifts d by at most 17.5
            // percent either way.
            float wob = vnoise(std::cos(ang) * 2.2f + 5, std::sin(ang) * 2.2f + 5, seed) - 0.5f;
            d *= 1 + wob * 0.35f;
            float grain = fbm(x / 5.0f, y / 3.0f, seed + 1, 2);
            RGBA& p = img.at(x, y);
            if (d < 0.72f) {
                // Inside: the far (upper) wall is lit, the floor and the near side lie in shadow.
                float t = std::clamp((dy + 0.7f) / 1.4f, 0.0f, 1.0f);
                RGBA c = mix(L.wall, L.pit, std::pow(t, 0.7f));
                p = shade(c, 0.85f + grain * 0.3f);
            } else if (d < 1.0f) {
                float t = (d - 0.72f) / 0.28f;
                RGBA c = mix(shade(L.rim, 1.1f), L.rim, t);
                // The rim stays solid for most of its width, then lets 30 percent of the ground
                // through at its outer edge.
                p = mix(p, shade(c, 0.85f + grain * 0.35f), 1.0f - std::pow(t, 4.0f) * 0.3f);
            } else if (d < 1.8f) {
                float t = (d - 1.0f) / 0.8f;
                float spots = fbm(x / 4.0f, y / 2.5f, seed + 2, 3);
                // Fades with the square of the distance and breaks up into patches: full strength
                // where the noise is above 0.5, about 55 percent of it elsewhere.
                float a = (1 - t) * (1 - t) * (0.35f + 0.65f * (spots > 0.5f ? 1.0f : 0.3f));
                p = mix(p, shade(L.spoil, 0.8f + grain * 0.4f), a * 0.85f);
            }
        }
}

// Centre and horizontal radius in pixels of the background.
struct CraterSpot {
    float x, y, r;
};
// Craters lower on the screen are larger because they are nearer. Both steppe and winter use this
// table, so a change here shows in both pictures.
const CraterSpot kCraters[] = {{170, 292, 26}, {560, 282, 18}, {900, 300, 30}, {1150, 288, 20},
                               {330, 372, 46}, {790, 400, 54}, {120, 520, 84}, {1040, 560, 96}};

// Paints back to front: sky, ground pixel by pixel, craters, then grass over them.
Image steppe() {
    Image img(kW, kH);
    sky(img, rgb(92, 136, 188), rgb(214, 214, 200), rgb(246, 244, 238), 101, 0.42f);
    for (int y = kHorizon; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            Ground g = ground(x, y);
            // Both noises use ground coordinates and so follow the perspective; the fine grain
            // further down uses pixel coordinates and stays equally sharp everywhere.
            float n = fbm(g.X * 0.9f, g.Z * 1.6f, 202, 4);
            float m = fbm(g.X * 4.0f, g.Z * 7.0f, 203, 3);
            RGBA grass = mix(rgb(132, 128, 66), rgb(104, 112, 54), smooth(0.35f, 0.65f, n));
            grass = mix(grass, rgb(158, 134, 84), smooth(0.6f, 0.8f, m) * 0.6f);  // dry patches
            // Two wheel ruts winding into the distance.
            float road = 0.25f * std::sin(g.Z * 0.35f) + 0.15f;
            // Distance to the nearer of two ruts that run 0.09 to either side of the road's
            // middle: with road at 0.2 they lie at X 0.11 and 0.29.
            float dr = std::fabs(std::fabs(g.X - road) - 0.09f);
            grass = mix(grass, rgb(112, 90, 60), (1 - smooth(0.015f, 0.04f, dr)) * 0.8f);
            float fine = hashf(x, y, 204) - 0.5f;
            // The grain gets stronger toward the viewer, its factor rising from 0.4 at the horizon
            // to 1.4 at the bottom edge.
            grass = shade(grass, 1.0f + fine * 0.18f * (0.4f + g.depth) + (m - 0.5f) * 0.2f);
            // Haze toward the horizon.
            RGBA c = mix(grass, rgb(196, 196, 176), std::pow(1.0f - g.depth, 6.0f) * 0.85f);
            img.at(x, y) = c;
        }
    int i = 0;
    const CraterLook look{rgb(136, 112, 76), rgb(52, 42, 32), rgb(112, 90, 62), rgb(92, 76, 54)};
    // Each crater gets its own seed, or they would all have the same ragged outline.
    for (const auto& c : kCraters) crater(img, c.x, c.y, c.r, look, 300 + i++);
    Painter P(img);
    // Grass stalks in the foreground.
    Rng r(305);
    // The stalks take their numbers from one generator in turn, so one more or one fewer draw in
    // this loop changes the stalks that follow.
    for (int k = 0; k < 1500; ++k) {
        float x = r.range(0, kW), y = r.range(kHorizon + 120, kH);
        // Runs from about 0.26 at row 370 to 1 at the bottom, making near stalks longer, thicker
        // and more slanted.
        float d = (y - kHorizon) / (kH - kHorizon);
        float h = 4 + d * 14 * r.range(0.5f, 1.2f);
        P.line(x, y, x + r.range(-3, 3) * d, y - h, 1 + d, shade(rgb(120, 118, 60), r.range(0.75f, 1.2f)));
    }
    return img;
}

// The image starts transparent and stays so above the ridge. Nearer things are drawn later and
// replace or cover the farther ones.
Image steppeLayer2() {
    Image img(kW, kH);
    // Far ridge with a ragged tree line, hazy blue-grey.
    for (int x = 0; x < kW; ++x) {
        float ridge = kHorizon - 18 - 30 * fbm(x / 300.0f, 0.5f, 401, 3) - 10 * std::sin(x / 170.0f);
        // The slow noise at the end works as a switch: above 0.45 trees have full height,
        // elsewhere a fifth of it, which gives groups of trees with gaps between them.
        float trees = ridge - 8 - 22 * std::pow(fbm(x / 18.0f, 2.5f, 402, 3), 1.6f) * (fbm(x / 220.0f, 7.0f, 403, 2) > 0.45f ? 1.0f : 0.2f);
        for (int y = static_cast<int>(trees); y < kHorizon + 8; ++y) {
            if (y < 0) continue;
            // Fades out over the 8 rows below the horizon to hide the lower edge: row 254 has half
            // the opacity.
            float a = y < kHorizon ? 1.0f : 1.0f - (y - kHorizon) / 8.0f;
            RGBA c = y < ridge ? rgb(96, 112, 104) : rgb(124, 136, 126);
            c = mix(c, rgb(176, 184, 180), 0.25f + 0.2f * hashf(x / 3, y / 3, 404));
            c.a = static_cast<uint8_t>(255 * a);
            // Overwrites instead of blending, so the alpha set above is what ends up in the
            // picture.
            img.at(x, y) = c;
        }
    }
    // A nearer, greener rise with scattered trees.
    for (int x = 0; x < kW; ++x) {
        // The tree loop below repeats this formula with the same seed to find the ground under
        // each trunk. Both must be changed together or the trees float or sink.
        float top = kHorizon - 6 - 14 * fbm(x / 180.0f, 9.0f, 405, 3);
        for (int y = static_cast<int>(top); y < kHorizon + 6; ++y) {
            RGBA c = mix(rgb(118, 128, 84), rgb(150, 156, 126), 0.4f + 0.2f * hashf(x / 2, y / 2, 406));
            c.a = static_cast<uint8_t>(255 * (y < kHorizon ? 1.0f : 1.0f - (y - kHorizon) / 6.0f));
            img.at(x, y) = c;
        }
    }
    {
        Painter T(img);
        Rng r(407);
        for (int k = 0; k < 26; ++k) {
            float x = r.range(0, kW), h = r.range(10, 22);
            // Plants the tree 3 pixels below the top of the rise, so that no gap shows under the
            // trunk.
            float base = kHorizon - 6 - 14 * fbm(x / 180.0f, 9.0f, 405, 3) + 3;
            T.rect(x - 1, base - h * 0.4f, x + 1, base, rgb(70, 64, 50));
            T.ellipse(x, base - h * 0.6f, h * 0.45f, h * 0.5f, rgb(82, 98, 64));
            // A smaller, lighter ellipse up and to the left makes the crown look lit from that
            // side.
            T.ellipse(x - h * 0.12f, base - h * 0.72f, h * 0.25f, h * 0.25f, rgb(104, 120, 78));
        }
    }
    // A church tower and a farmstead on the ridge.
    Painter P(img);
    // Fixed pixel positions, drawn after both hills so that the buildings stand in front of them.
    P.rect(880, 186, 896, 236, rgb(110, 118, 114));
    P.poly({{876, 188}, {888, 160}, {900, 188}}, rgb(100, 106, 104));
    P.rect(300, 214, 360, 240, rgb(118, 124, 118));
    P.poly({{294, 216}, {330, 196}, {366, 216}}, rgb(108, 112, 108));
    return img;
}

// Draws a broken wall with a jagged top, bricks, a window and rubble at its foot. The seed decides
// the shape, and base is the row on which the wall stands.
void ruinWall(Painter& P, float x0, float x1, float base, float height, uint32_t seed) {
    Rng r(seed);
    RGBA brick = rgb(150, 92, 70), mortar = rgb(110, 100, 92);
    Poly wall{{x0, base}};
    int steps = 14;
    for (int i = 0; i <= steps; ++i) {
        float x = x0 + (x1 - x0) * i / steps;
        // The sine makes the wall low at both ends and highest in the middle, from 35 to 100
        // percent of the height, before the random factor roughens it.
        float h = height * (0.35f + 0.65f * std::sin(kPi * i / steps)) * r.range(0.55f, 1.0f);
        wall.push_back({x, base - h});
    }
    wall.push_back({x1, base});
    P.poly(wall, mortar);
    // Courses are 9 pixels apart and every second one is shifted by 9, half of the 18 pixel brick
    // spacing, to give a masonry bond.
    for (float y = base - 8; y > base - height; y -= 9)
        for (float x = x0 + ((static_cast<int>((base - y) / 9) % 2) ? 0 : 9); x < x1; x += 18) {
            // Bricks only where the wall stands (sample the jagged top).
            float t = (x - x0) / (x1 - x0);
            int i = std::clamp(static_cast<int>(t * steps + 0.5f), 0, steps);
            // wall[0] is the bottom left corner, so step i of the top edge is wall[i + 1]. A brick
            // that would stick out above the edge there is left out, and bare mortar shows
            // instead.
            if (y - 8 < wall[i + 1].y) continue;
            P.rect(x + 1, y - 7, x + 17, y, shade(brick, r.range(0.8f, 1.1f)));
        }
    // Has to come after the bricks, which would otherwise cover it.
    P.rect(x0 + (x1 - x0) * 0.55f, base - height * 0.55f, x0 + (x1 - x0) * 0.7f, base - height * 0.2f, rgb(30, 26, 24));  // window hole
    // The rubble reaches beyond the wall on both sides and hides its straight foot.
    for (int k = 0; k < 30; ++k) {
        float x = r.range(x0 - 40, x1 + 60), s = r.range(4, 12);
        P.rect(x, base - s * 0.6f + r.range(-4, 6), x + s, base + r.range(0, 6), shade(brick, r.range(0.6f, 1.0f)));
    }
}

Image steppeLayer3() {
    Image img(kW, kH);
    Painter P(img);
    ruinWall(P, 40, 300, 700, 230, 501);
    ruinWall(P, 1010, 1180, 690, 120, 502);
    // Grass tufts along the bottom edge.
    Rng r(503);
    // Some roots lie below the last row, at up to 735, so the tufts grow out of the picture's
    // edge. Blades are thin triangles whose tip is moved sideways by lean.
    for (int k = 0; k < 900; ++k) {
        float x = r.range(-10, kW + 10), y = r.range(660, 735);
        float h = r.range(18, 60), lean = r.range(-14, 14);
        RGBA c = shade(mix(rgb(116, 118, 56), rgb(150, 134, 70), r.uni()), r.range(0.7f, 1.1f));
        P.poly({{x - 2.5f, y}, {x + 2.5f, y}, {x + lean, y - h}}, c);
    }
    // Barbed wire picket on the right.
    for (float x = 760; x < 980; x += 70) P.line(x, 700, x + 6, 610, 6, rgb(86, 66, 44));
    // Three strands 26 pixels apart, each rising by 6 pixels to the right.
    for (int s = 0; s < 3; ++s) P.line(756, 690 - s * 26, 986, 684 - s * 26, 1.6f, rgb(70, 70, 72));
    return img;
}

// Follows the same steps as steppe with its own seeds and colours, but adds a tree line, trees and
// a fence around the craters.
Image winter() {
    Image img(kW, kH);
    sky(img, rgb(150, 160, 174), rgb(214, 216, 220), rgb(190, 194, 200), 601, 0.7f);
    for (int y = kHorizon; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            Ground g = ground(x, y);
            float n = fbm(g.X * 1.1f, g.Z * 2.0f, 602, 4);
            float drift = fbm(g.X * 0.4f, g.Z * 0.8f, 603, 3);
            RGBA snow = mix(rgb(236, 240, 246), rgb(196, 208, 226), smooth(0.4f, 0.75f, n) * 0.8f);
            snow = shade(snow, 0.94f + 0.1f * drift + (hashf(x, y, 604) - 0.5f) * 0.05f);
            // Tank tracks through the snow.
            float road = -0.3f + 0.2f * std::sin(g.Z * 0.3f);
            // Same two-rut measure as in steppe, here with 0.1 to either side of the middle.
            float dr = std::fabs(std::fabs(g.X - road) - 0.1f);
            snow = mix(snow, rgb(150, 150, 156), (1 - smooth(0.012f, 0.035f, dr)) * 0.7f);
            RGBA c = mix(snow, rgb(206, 210, 216), std::pow(1.0f - g.depth, 6.0f) * 0.8f);
            img.at(x, y) = c;
        }
    // Dark tree line on the horizon with bare trees in front of it.
    for (int x = 0; x < kW; ++x) {
        // Noise is at most 1, so the top is at row 250 - 10 - 26 - 8 = 206 or lower, and the
        // unchecked at() below is not reached with a negative row.
        float top = kHorizon - 10 - 26 * std::pow(fbm(x / 16.0f, 1.5f, 605, 3), 1.4f) - 8 * fbm(x / 200.0f, 4.0f, 606, 2);
        for (int y = static_cast<int>(top); y < kHorizon + 2; ++y) img.at(x, y) = mix(rgb(70, 78, 80), rgb(150, 156, 164), 0.35f);
    }
    Painter P(img);
    Rng r(607);
    for (int k = 0; k < 7; ++k) {
        float x = r.range(60, kW - 60), base = kHorizon + r.range(10, 40), h = r.range(50, 90);
        P.line(x, base, x + r.range(-3, 3), base - h, 3, rgb(60, 56, 54));
        // Five branches per tree. The sign of s picks the side and its size the reach, while the
        // end always lies higher than the start.
        for (int b = 0; b < 5; ++b) {
            float y = base - h * r.range(0.4f, 0.95f), s = r.range(-1, 1);
            P.line(x, y, x + s * r.range(10, 22), y - r.range(6, 16), 1.4f, rgb(64, 60, 58));
        }
    }
    int i = 0;
    const CraterLook look{rgb(150, 140, 132), rgb(46, 38, 32), rgb(104, 92, 82), rgb(120, 110, 104)};
    // The shift by 40 pixels and the smaller radius keep the craters from matching those of steppe
    // exactly.
    for (const auto& c : kCraters) crater(img, c.x + 40, c.y, c.r * 0.9f, look, 700 + i++);
    // Snow-covered fence posts in the foreground.
    for (float x = 40; x < kW; x += 150) {
        P.line(x, 716, x + 4, 640, 7, rgb(70, 58, 46));
        P.ellipse(x + 4, 638, 6, 3, rgb(244, 246, 250));
    }
    // Two strands, each drawn as ten short pieces per gap. A gap is strung only if the next post
    // still fits: posts stand from x 40 to 1240, so there are eight gaps.
    for (int s = 0; s < 2; ++s)
        for (float x = 40; x + 150 < kW; x += 150)
            for (int k = 0; k < 10; ++k) {
                // Sagging wire between posts.
                float t0 = k / 10.0f, t1 = (k + 1) / 10.0f;
                // The upper strand is at row 656 at the posts and 662 halfway between them; the
                // other runs 26 rows lower.
                auto yAt = [&](float t) { return 656 + s * 26 + std::sin(t * kPi) * 6; };
                P.line(x + 3 + t0 * 150, yAt(t0), x + 3 + t1 * 150, yAt(t1), 1.4f, rgb(60, 58, 58));
            }
    return img;
}

// ---------------------------------------------------------------- stage sprites

Image radial(int size, const std::function<RGBA(float r, float x, float y)>& f) {
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Maps pixel centres to -1..1 with y pointing down. In the corners r grows to about
            // 1.4, so the functions passed in must cope with values above 1.
            float fx = (x + 0.5f) / size * 2 - 1, fy = (y + 0.5f) / size * 2 - 1;
            img.at(x, y) = f(std::sqrt(fx * fx + fy * fy), fx, fy);
        }
    return img;
}

Image arrow() {
    // Drawn at twice the size with logical coordinates of 0..128, then halved for smooth edges.
    // The outline follows the halving so that it stays a full pixel wide. The other sprites here
    // that call downsample(hi, 2) and outline work the same way.
    Image hi(256, 256);
    Painter P(hi, 2.0f);
    Poly a{{44, 8}, {84, 8}, {84, 64}, {112, 64}, {64, 120}, {16, 64}, {44, 64}};
    Poly in{{50, 14}, {78, 14}, {78, 70}, {98, 70}, {64, 110}, {30, 70}, {50, 70}};
    P.poly(a, rgb(255, 214, 40));
    P.poly(in, vgrad(rgb(240, 70, 40), rgb(170, 20, 16), 14, 110));
    // A translucent strip along the left side of the shaft serves as a highlight.
    P.poly({{50, 14}, {58, 14}, {58, 70}, {50, 70}}, rgb(255, 130, 100, 160));
    Image img = downsample(hi, 2);
    outline(img, rgb(60, 20, 10));
    return img;
}

Image cpball() {
    return radial(128, [](float r, float x, float y) {
        // Leaves the corners empty and also protects the power below, which is not a number for a
        // negative base with a fractional exponent.
        if (r > 1) return RGBA{};
        float glow = std::pow(1 - r, 2.2f);
        float core = smooth(0.55f, 0.3f, r);
        RGBA c = mix(rgb(90, 170, 255), rgb(255, 250, 210), core);
        // Highlight centred up and left of the middle, at (-0.2, -0.25).
        float hl = smooth(0.3f, 0.0f, std::sqrt((x + 0.2f) * (x + 0.2f) + (y + 0.25f) * (y + 0.25f)));
        c = mix(c, rgb(255, 255, 255), hl * 0.8f);
        // Takes the larger of the two, so the core stays solid and the glow shows around it.
        float a = std::max(core, glow * 0.9f);
        return withAlpha(c, a);
    });
}

Image sandbags() {
    Image hi(512, 256);
    Painter P(hi, 2.0f);
    Rng r(801);
    const int rows = 4;
    for (int row = 0; row < rows; ++row) {
        // Rows are stacked from the bottom up, 22 units apart, so each covers the edge of the row
        // beneath it. The inset narrows the wall by 18 units per side and row.
        float y = 118 - row * 22;
        float inset = row * 18;
        // Odd rows start 14 units further in so that joints do not line up. Bags are 32 wide at a
        // spacing of 30 and overlap slightly.
        for (float x = 8 + inset + (row % 2) * 14; x + 30 < 248 - inset; x += 30) {
            RGBA c = shade(rgb(176, 156, 110), r.range(0.85f, 1.05f));
            P.roundRect(x, y - 22, x + 32, y, 9, vgrad(shade(c, 1.15f), shade(c, 0.7f), y - 22, y));
            P.line(x + 4, y - 11, x + 28, y - 11, 1, shade(c, 0.7f));
        }
    }
    Image img = downsample(hi, 2);
    grain(img, 0.08f, 802);
    outline(img, rgb(50, 40, 28));
    return img;
}

Image wire() {
    Image hi(512, 256);
    Painter P(hi, 2.0f);
    for (float x : {30.0f, 128.0f, 226.0f}) {
        P.line(x - 14, 124, x + 10, 34, 5, rgb(96, 72, 46));  // crossed posts
        P.line(x + 14, 124, x - 10, 34, 5, rgb(84, 62, 40));
    }
    RGBA w = rgb(92, 92, 96);
    for (int s = 0; s < 3; ++s) {
        float y = 52 + s * 24;
        for (float x = 10; x < 246; x += 8) {
            // Each piece ends at the height where the next one begins, which keeps the strand
            // unbroken.
            P.line(x, y + std::sin(x * 0.4f) * 1.5f, x + 8, y + std::sin((x + 8) * 0.4f) * 1.5f, 1.2f, w);
            // With x going 10, 18, 26, 34, this holds at 10, 34, 58 and so on: a barb at every
            // third piece.
            if (static_cast<int>(x) % 24 == 10) {
                P.line(x - 2, y - 3, x + 2, y + 3, 1, w);  // barbs
                P.line(x + 2, y - 3, x - 2, y + 3, 1, w);
            }
        }
    }
    for (float x = 20; x < 240; x += 16) P.ring(x, 104, 15, 1.2f, shade(w, 0.9f));  // concertina coil
    Image img = downsample(hi, 2);
    outline(img, rgb(40, 36, 30, 200));
    return img;
}

Image bunker() {
    Image hi(512, 256);
    Painter P(hi, 2.0f);
    // The painter passes logical coordinates, so the grain keeps its size if the drawing scale
    // changes. The last term darkens the wall toward the foot, by about 0.19 at y = 124.
    Paint concrete = [](float x, float y) {
        float n = fbm(x / 14, y / 14, 901, 3);
        return shade(rgb(150, 150, 140), 0.8f + 0.35f * n - (y - 30) * 0.002f);
    };
    P.poly({{20, 124}, {40, 50}, {70, 30}, {186, 30}, {216, 50}, {236, 124}}, concrete);
    // Paints the upper part again in a lighter tone so that it reads as a roof.
    P.poly({{40, 50}, {70, 30}, {186, 30}, {216, 50}}, rgb(170, 170, 160));
    P.roundRect(82, 62, 174, 76, 3, rgb(24, 22, 20));  // firing slit
    P.rect(84, 62, 172, 65, rgb(60, 58, 54));
    P.line(60, 90, 74, 104, 2, rgb(90, 88, 82));  // cracks
    P.line(180, 40, 192, 58, 2, rgb(90, 88, 82));
    // Turf on the roof and sandbags at the foot.
    for (float x = 66; x < 192; x += 9) P.ellipse(x, 30, 8, 4, rgb(96, 110, 58));
    for (float x = 14; x < 244; x += 24) P.roundRect(x, 110, x + 26, 126, 6, rgb(166, 146, 104));
    Image img = downsample(hi, 2);
    grain(img, 0.06f, 902);
    outline(img, rgb(40, 40, 36));
    return img;
}

Image splash() {
    Image img(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            float dx = (x - kW / 2.0f) / kW, dy = (y - kH / 2.0f) / kH;
            float r = std::sqrt(dx * dx + dy * dy);
            RGBA c = mix(rgb(44, 48, 40), rgb(12, 13, 12), smooth(0.0f, 0.7f, r));
            // Two faint searchlight beams.
            for (float a : {-0.5f, 0.42f}) {
                // Sideways distance from the beam's axis, which starts at the bottom centre and
                // leans by a: at the top row, -0.5 has moved it 360 pixels to the left.
                float u = (x - kW / 2.0f) - (kH - y) * a;
                // The beam widens with height, and the final factor makes it strongest at the top
                // and nothing at the bottom.
                c = mix(c, rgb(120, 124, 110), (1 - smooth(10, 60 + (kH - y) * 0.08f, std::fabs(u))) * 0.12f * (1.0f - y / float(kH)));
            }
            c = shade(c, 1 + (hashf(x, y, 1001) - 0.5f) * 0.08f);
            img.at(x, y) = c;
        }
    // 1120 pixels at scale 2.8 give a logical square of 400, so the emblem is centred on (200,
    // 200); after halving it measures 560 pixels.
    Image hi(1120, 1120);
    Painter P(hi, 2.8f);
    RGBA gold = rgb(204, 168, 84), goldDark = rgb(130, 100, 44);
    float cx = 200, cy = 200;
    P.circle(cx, cy, 150, rgb(20, 20, 18, 200));
    P.ring(cx, cy, 150, 10, gold);
    P.ring(cx, cy, 134, 3, goldDark);
    // Laurel wreath.
    for (int side = -1; side <= 1; side += 2)
        for (int i = 0; i < 11; ++i) {
            // Starts at the bottom, as y points down, and climbs on both sides. The first leaf is
            // 0.35 rad from the bottom and the last 2.45 rad, about 140 degrees, which leaves the
            // wreath open at the top.
            float a = kPi / 2 + side * (0.35f + i * 0.21f);
            float lx = cx + std::cos(a) * 112, ly = cy + std::sin(a) * 112;
            // Saving and restoring around each leaf keeps the rotations from adding up.
            auto xf = P.save();
            P.rotate(a * 180 / kPi + side * 60, lx, ly);
            P.ellipse(lx, ly, 14, 6, i % 2 ? gold : shade(gold, 0.85f));
            P.restore(xf);
        }
    // Crossed swords behind a star.
    for (int s = -1; s <= 1; s += 2) {
        auto xf = P.save();
        // Turning the same upright sword by 38 degrees to either side makes the cross.
        P.rotate(s * 38.0f, cx, cy);
        P.poly({{cx - 5, cy - 95}, {cx, cy - 108}, {cx + 5, cy - 95}, {cx + 5, cy + 60}, {cx - 5, cy + 60}}, rgb(200, 204, 208));
        P.rect(cx - 22, cy + 58, cx + 22, cy + 66, gold);
        P.rect(cx - 5, cy + 66, cx + 5, cy + 96, rgb(110, 70, 40));
        P.circle(cx, cy + 100, 8, gold);
        P.restore(xf);
    }
    // The larger dark star goes first and remains visible as a border around the gold one.
    P.star(cx, cy - 6, 62, 25, 5, 0, goldDark);
    P.star(cx, cy - 6, 54, 21, 5, 0, gold);
    Image emb = downsample(hi, 2);
    composite(img, emb, kW / 2 - emb.w / 2, kH / 2 - emb.h / 2 - 30);
    // A thin gold rule under the emblem stands in for a title.
    for (int x = kW / 2 - 260; x < kW / 2 + 260; ++x)
        for (int y = 640; y < 644; ++y) img.at(x, y) = mix(gold, img.at(x, y), std::fabs(x - kW / 2.0f) / 260.0f);
    return img;
}

Image placeholder() {
    // Borrows the shape of an existing unit picture. Only the colours are replaced; alpha is kept,
    // so the silhouette has the same soft edges.
    Image img = unitStill("pz4");
    for (auto& p : img.px)
        if (p.a) p = {128, 128, 128, p.a};
    return img;
}

}  // namespace

// Each entry is name, picture and note. main stores the name as ImageName in the database and
// prints the note in CONTENT.md, so the text has to follow changes to the drawing.
std::vector<NamedImage> makeBackgrounds() {
    return {{"steppe", steppe(), "opaque: summer steppe, sky, craters, wheel ruts"},
            {"steppe_Layer2", steppeLayer2(), "transparent layer: distant ridge, tree line, church tower"},
            {"steppe_Layer3", steppeLayer3(), "transparent layer: near grass, ruined brick walls, wire pickets"},
            {"winter", winter(), "opaque: snowy field, overcast sky, bare trees, craters"}};
}

// Names are paths below the resources folder without the extension, so renaming one moves the file
// that main writes.
std::vector<NamedImage> makeTextures() {
    std::vector<NamedImage> out;
    out.push_back({"Textures/arrow", arrow(), "red/yellow downward target arrow"});
    out.push_back({"Textures/cpball", cpball(), "glowing capture-point orb"});
    out.push_back({"Textures/fort_sandbags", sandbags(), "sandbag wall"});
    out.push_back({"Textures/fort_wire", wire(), "barbed wire on crossed posts"});
    out.push_back({"Textures/fort_bunker", bunker(), "concrete pillbox"});
    out.push_back({"Textures/unit_placeholder", placeholder(), "grey tank silhouette"});
    out.push_back({"Textures/splash", splash(), "dark field, gold emblem"});
    out.push_back({"Textures/white", Image(8, 8, rgb(255, 255, 255)), "white"});

    // The power is taken of a value held at 0 or above, which leaves the corners transparent.
    out.push_back({"Textures/fx/dot", radial(64, [](float r, float, float) {
                       return withAlpha(rgb(255, 255, 255), std::pow(std::max(0.0f, 1 - r), 2.0f));
                   }),
                   "soft white dot"});
    out.push_back({"Textures/fx/smoke", radial(64, [](float r, float x, float y) {
                       float n = fbm(x * 2.5f + 3, y * 2.5f + 3, 1101, 4);
                       // Noise moves the edge in or out by up to a quarter of the radius, so the
                       // puff is not a clean circle.
                       float a = smooth(1.0f, 0.35f, r + (n - 0.5f) * 0.5f);
                       return withAlpha(shade(rgb(150, 150, 146), 0.8f + 0.4f * n - y * 0.1f), a * 0.85f);
                   }),
                   "soft grey puff"});
    out.push_back({"Textures/fx/flame", radial(64, [](float, float x, float y) {
                       // Teardrop: wide at the bottom, pointed at the top.
                       float w = 0.55f * std::sqrt(std::max(0.0f, (y + 1) / 2)) * (y < 0.7f ? 1.0f : (1 - (y - 0.7f) / 0.3f));
                       // The width goes to zero at the tip and at the bottom, so it is held at
                       // 0.01 or more before dividing.
                       float d = std::fabs(x) / std::max(0.01f, w);
                       float n = fbm(x * 3 + 1, y * 3 + 1, 1102, 3);
                       // The second factor fades the flame out toward the top edge, between y =
                       // -0.8 and -1.
                       float a = smooth(1.1f, 0.6f, d + (n - 0.5f) * 0.4f) * smooth(-1.0f, -0.8f, y);
                       RGBA c = mix(rgb(230, 70, 10), rgb(255, 240, 150), smooth(0.9f, 0.1f, d) * smooth(-0.6f, 0.5f, y));
                       return withAlpha(c, a);
                   }),
                   "orange-yellow flame"});
    out.push_back({"Textures/fx/spark", radial(32, [](float, float x, float y) {
                       float u = (x + y) * 0.7071f, v = (x - y) * 0.7071f;
                       // An ellipse turned by 45 degrees, running from top left to bottom right:
                       // half-length about 0.89, half-width about 0.11.
                       float d = std::sqrt(u * u / 0.8f + v * v / 0.012f);
                       return withAlpha(mix(rgb(255, 200, 80), rgb(255, 255, 240), smooth(0.6f, 0.1f, d)), smooth(1.0f, 0.3f, d));
                   }),
                   "bright streak"});
    {
        Image hi(64, 64);
        Painter P(hi, 4.0f);
        // Three lines through the centre, 60 degrees apart, make the six arms.
        for (int i = 0; i < 3; ++i) {
            float a = i * kPi / 3;
            P.line(8 - std::cos(a) * 6, 8 - std::sin(a) * 6, 8 + std::cos(a) * 6, 8 + std::sin(a) * 6, 1.3f, rgb(255, 255, 255));
        }
        P.circle(8, 8, 1.6f, rgb(255, 255, 255));
        out.push_back({"Textures/fx/snowflake", downsample(hi, 4), "white flake"});
    }
    {
        // A 16 unit drawing at scale 4, reduced by 4 to a 16 pixel sprite.
        Image hi(64, 64);
        Painter P(hi, 4.0f);
        P.poly({{2, 6}, {7, 2}, {13, 4}, {14, 10}, {9, 14}, {3, 12}}, vgrad(rgb(90, 80, 70), rgb(36, 32, 28), 2, 14));
        P.poly({{5, 5}, {8, 3}, {11, 5}, {7, 7}}, rgb(120, 108, 94));
        out.push_back({"Textures/fx/debris", downsample(hi, 4), "dark chunk"});
    }
    out.push_back({"Textures/fx/ring", radial(64, [](float r, float, float) {
                       // Full white within 0.03 of radius 0.8 and gone at a distance of 0.14, so
                       // the outer edge at 0.94 still fits inside the picture.
                       float d = std::fabs(r - 0.8f);
                       return withAlpha(rgb(255, 255, 255), smooth(0.14f, 0.03f, d));
                   }),
                   "white ring"});
    return out;
}

}  // namespace gvc
