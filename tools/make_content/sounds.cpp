// Synthesised battle sounds: noise bursts through simple filters with envelopes, decaying partials for
// metallic hits, pitch-dropping sines for the low boom of guns. Mono, 22050 Hz.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "codecs.hpp"
#include "content.hpp"

namespace gvc {

namespace {

// Builds a set of named audio clips as float sample buffers and returns them ready to be stored.
// Each recipe walks a zeroed buffer sample by sample, feeding seeded noise through small filters
// and adding sine partials, with envelopes shaping the layers. Filters and phases are local to one
// call and carry state between samples, so they must be stepped once per sample, in order.
// Finished layers are summed at time offsets, and levels may exceed 1 until the last step scales
// the clip to its peak.
constexpr float kPi = 3.14159265358979f;
constexpr float kSr = static_cast<float>(kSampleRate);

using Buf = std::vector<float>;

Buf silence(float seconds) { return Buf(static_cast<size_t>(seconds * kSr), 0.0f); }

struct Noise {
    Rng r;
    explicit Noise(uint64_t seed) : r(seed) {}
    float operator()() { return r.uni() * 2 - 1; }
};

// One-pole smoother: the output moves a fraction a of the way towards each input. At 22050 Hz a
// cutoff of 700 Hz gives a of about 0.18.
struct LowPass {
    float a, y = 0;
    explicit LowPass(float fc) : a(1 - std::exp(-2 * kPi * fc / kSr)) {}
    // Changes only the coefficient and keeps y, so a cutoff can be swept during a clip without a
    // jump in the output.
    void set(float fc) { a = 1 - std::exp(-2 * kPi * fc / kSr); }
    float operator()(float x) { return y += a * (x - y); }
};

struct HighPass {
    LowPass lp;
    explicit HighPass(float fc) : lp(fc) {}
    // Calling this also advances the inner low-pass, so what remains is the part of the input that
    // the smoother has not followed.
    float operator()(float x) { return x - lp(x); }
};

// Chamberlin state-variable band-pass.
struct BandPass {
    float f, q, low = 0, band = 0;
    BandPass(float fc, float qq) : f(2 * std::sin(kPi * fc / kSr)), q(1 / qq) {}
    // The cap at a sixth of the sample rate holds f at 2 * sin(pi / 6) = 1 or below, which keeps
    // the recursion from running away during a sweep.
    void set(float fc) { f = 2 * std::sin(kPi * std::min(fc, kSr / 6) / kSr); }
    float operator()(float x) {
        // The order matters: low takes the band value of the previous sample, while high takes the
        // low just updated.
        low += f * band;
        float high = x - low - q * band;
        band += f * high;
        return band;
    }
};

// Linear rise from 0 to 1 over attack, then exponential fall. decay is a time constant, not a
// length: the level is about 0.37 at attack + decay. An attack of 0 skips the first branch and so
// avoids dividing by zero.
float env(float t, float attack, float decay) {
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / decay);
}

void normalize(Buf& b, float peak) {
    float m = 0;
    for (float s : b) m = std::max(m, std::fabs(s));
    // A silent buffer has no peak to scale by and is left as it is.
    if (m > 0)
        for (float& s : b) s *= peak / m;
    // Short fade at both ends so the clip starts and stops without a click.
    size_t n = std::min<size_t>(b.size() / 4, static_cast<size_t>(0.01f * kSr));
    // Counts back from the end: i = 0 silences the last sample, and the gain climbs towards 1 over
    // at most 220 samples.
    for (size_t i = 0; i < n; ++i) b[b.size() - 1 - i] *= static_cast<float>(i) / n;
    if (!b.empty()) b[0] *= 0.0f;
}

// Adds src into dst from at seconds onwards. dst never grows, so whatever runs past its end is
// dropped; at must not be negative.
void mixIn(Buf& dst, const Buf& src, float at, float gain) {
    size_t o = static_cast<size_t>(at * kSr);
    for (size_t i = 0; i < src.size() && o + i < dst.size(); ++i) dst[o + i] += src[i] * gain;
}

// A sharp gunshot: high crack, a short body and a soft room tail.
Buf shot(float dur, uint64_t seed, float crackFc, float bodyFc, float tail) {
    Buf b = silence(dur);
    Noise n(seed);
    HighPass hp(crackFc);
    LowPass lpBody(bodyFc), lpTail(700);
    for (size_t i = 0; i < b.size(); ++i) {
        // One noise value drives all three filters, so the layers are parts of the same burst. A
        // tail of 0 removes the third.
        float t = i / kSr, w = n();
        b[i] = hp(w) * env(t, 0.0005f, 0.005f) * 1.0f + lpBody(w) * env(t, 0.001f, 0.035f) * 1.6f +
               lpTail(w) * env(t, 0.02f, 0.16f) * tail;
    }
    return b;
}

// A big low explosion or gun report. crack: strength of the initial crack; drop: sub-bass start and end pitch.
Buf boom(float dur, uint64_t seed, float crack, float f0, float f1, float decay, float fcStart, float fcEnd) {
    Buf b = silence(dur);
    Noise n(seed);
    HighPass hp(2500);
    // Two one-pole stages for a steeper roll-off: the boom should be dark, not hissy.
    LowPass lp(fcStart), lp2(fcStart), rumble(140), rumble2(140);
    float phase = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        float t = i / kSr, w = n();
        // The noise darkens from fcStart towards fcEnd with a time constant of half the decay, so
        // the brightness goes before the loudness does.
        float fc = fcEnd + (fcStart - fcEnd) * std::exp(-t / (decay * 0.5f));
        lp.set(fc);
        lp2.set(fc);
        float f = f1 + (f0 - f1) * std::exp(-t / 0.12f);
        // Phase is accumulated rather than computed as f * t, because the pitch changes with each
        // sample and the sine must stay continuous.
        phase += 2 * kPi * f / kSr;
        float s = hp(w) * env(t, 0.0005f, 0.008f) * crack;
        s += lp2(lp(w)) * env(t, 0.004f, decay) * 4.0f;
        s += std::sin(phase) * env(t, 0.003f, decay * 0.9f) * 0.8f;
        s += rumble2(rumble(w)) * env(t, 0.05f, decay * 2.2f) * 9.0f;
        b[i] = s;
    }
    return b;
}

// Metal struck: transient, a few inharmonic partials, a thud.
Buf metalHit(float dur, uint64_t seed, float f0) {
    Buf b = silence(dur);
    Noise n(seed);
    // A separate generator picks the partials, so those draws do not shift the noise sequence.
    Rng r(seed * 3 + 1);
    HighPass hp(1800);
    LowPass thud(300);
    const float ratios[5] = {1.0f, 1.51f, 2.76f, 5.40f, 8.93f};
    float amp[5], dec[5], fr[5], ph[5] = {};
    for (int k = 0; k < 5; ++k) {
        // Each partial is detuned by up to 3 percent. With f0 at 975 the highest can reach about
        // 8970 Hz, still under the 11025 Hz limit; an f0 above roughly 1200 could alias.
        fr[k] = f0 * ratios[k] * r.range(0.97f, 1.03f);
        amp[k] = r.range(0.5f, 1.0f) / (1 + k * 0.6f);
        // Higher partials die sooner: the divisor grows from 1 to 2.4.
        dec[k] = dur * r.range(0.12f, 0.32f) / (1 + k * 0.35f);
    }
    for (size_t i = 0; i < b.size(); ++i) {
        float t = i / kSr, w = n();
        float s = hp(w) * env(t, 0.0003f, 0.01f) * 1.2f + thud(w) * env(t, 0.001f, 0.05f) * 2.0f;
        for (int k = 0; k < 5; ++k) {
            ph[k] += 2 * kPi * fr[k] / kSr;
            s += std::sin(ph[k]) * amp[k] * env(t, 0.0005f, dec[k]) * 0.5f;
        }
        b[i] = s;
    }
    return b;
}

// A dull hit with a ricochet whine falling in pitch.
Buf ricochet(float dur, uint64_t seed, float fStart) {
    Buf b = silence(dur);
    Noise n(seed);
    LowPass lp(600);
    float ph = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        float t = i / kSr, w = n();
        float s = lp(w) * env(t, 0.001f, 0.06f) * 2.4f;
        // Starts at fStart + 500 and sinks towards 500 Hz; the next line adds a wobble of 40 Hz
        // either way.
        float f = fStart * std::exp(-t * 2.2f) + 500;
        ph += 2 * kPi * (f + 40 * std::sin(t * 60)) / kSr;
        // The whine swells and fades as half a sine, from 0.04 s to 0.01 s before the end. The
        // clamp stops the sine going negative after that. dur must be greater than 0.05.
        float e = t < 0.04f ? 0 : std::sin(std::min(1.0f, (t - 0.04f) / (dur - 0.05f)) * kPi);
        s += std::sin(ph) * e * 0.28f;
        b[i] = s;
    }
    return b;
}

// Noise through a band-pass whose centre slides from 3400 towards 800 Hz, with a short shot laid
// over the start.
Buf whoosh(float dur, uint64_t seed) {
    Buf b = silence(dur);
    Noise n(seed);
    BandPass bp(3000, 2.5f);
    Buf pop = shot(0.2f, seed + 1, 1500, 900, 0.2f);
    for (size_t i = 0; i < b.size(); ++i) {
        float t = i / kSr;
        bp.set(800 + 2600 * std::exp(-t * 2.5f));
        float e = std::min(1.0f, t / 0.06f) * std::exp(-t / (dur * 0.45f));
        b[i] = bp(n()) * e * 2.0f;
    }
    mixIn(b, pop, 0, 0.8f);
    return b;
}

// Scatters count tiny shots over b, each with its own seed. Later ones are quieter, fading to
// nothing at until, which should exceed 0.05.
void crackles(Buf& b, uint64_t seed, float until, int count, float gain) {
    Rng r(seed);
    for (int k = 0; k < count; ++k) {
        float at = r.range(0.05f, until);
        Buf c = shot(0.03f, seed + 10 + k, 3000, 1500, 0);
        mixIn(b, c, at, gain * r.range(0.3f, 1.0f) * (1 - at / until));
    }
}

}  // namespace

std::vector<NamedSound> makeSounds() {
    std::vector<NamedSound> out;
    // Takes the buffer by value, so scaling and moving it leave the caller's copy alone. Gains
    // inside a recipe therefore set only the balance between layers, while peak sets the final
    // level.
    auto add = [&](std::string path, Buf b, float peak, std::string note) {
        normalize(b, peak);
        out.push_back({std::move(path), std::move(b), std::move(note)});
    };
    for (int i = 0; i < 8; ++i) {
        float dur = 0.32f + i * 0.065f;
        char name[64];
        std::snprintf(name, sizeof name, "files/tank_hit_small_%02d.wav", i + 1);
        // The i % 3 term makes the pitch steps uneven: the first four are 340, 465, 590 and 595
        // Hz.
        add(name, metalHit(dur, 2000 + i, 340.0f + 85.0f * i + (i % 3) * 40.0f), 0.85f, "metallic hit");
    }
    for (int i = 0; i < 4; ++i) {
        float dur = 0.45f + i * 0.08f;
        char name[64];
        std::snprintf(name, sizeof name, "files/tank_hit_small2_%02d.wav", i + 1);
        Buf b = ricochet(dur, 2100 + i, 2200.0f + 350.0f * i);
        mixIn(b, metalHit(0.25f, 2150 + i, 600 + 120.0f * i), 0, 0.5f);
        add(name, b, 0.85f, "dull hit with ricochet whine");
    }
    add("files/gun01.wav", shot(0.6f, 2200, 2000, 1200, 0.35f), 0.9f, "rifle crack");
    {
        Buf b = silence(0.85f);
        // Shots start 0.085 s apart and overlap, each 5 percent weaker than the one before. The
        // last ends at 0.69 s, inside the buffer.
        for (int k = 0; k < 5; ++k) mixIn(b, shot(0.35f, 2210 + k, 1600, 900, 0.25f), k * 0.085f, 1.0f - k * 0.05f);
        add("files/mg01.wav", b, 0.9f, "machine-gun burst of 5 shots");
    }
    add("files/cannon01.wav", boom(1.6f, 2300, 1.2f, 90, 42, 0.22f, 1800, 180), 0.92f, "tank cannon");
    {
        Buf b = boom(2.3f, 2310, 0.9f, 70, 36, 0.32f, 1400, 140);
        Buf echo = boom(1.2f, 2311, 0.2f, 60, 36, 0.3f, 700, 120);
        // The echo starts at 0.42 s and ends at 1.62 s, so the 2.3 s report holds it whole.
        mixIn(b, echo, 0.42f, 0.35f);
        add("files/artillery01.wav", b, 0.92f, "field gun report with echo");
    }
    {
        Buf b = silence(0.8f);
        Noise n(2320);
        LowPass lp(900);
        float ph = 0, ph2 = 0;
        for (size_t i = 0; i < b.size(); ++i) {
            float t = i / kSr;
            // The thump drops from 160 towards 70 Hz within a few hundredths of a second.
            ph += 2 * kPi * (70 + 90 * std::exp(-t / 0.04f)) / kSr;
            ph2 += 2 * kPi * 430 / kSr;
            b[i] = std::sin(ph) * env(t, 0.002f, 0.09f) + lp(n()) * env(t, 0.001f, 0.05f) * 1.5f +
                   std::sin(ph2) * env(t, 0.001f, 0.03f) * 0.2f;
        }
        add("files/mortar01.wav", b, 0.9f, "mortar launch thump");
    }
    {
        Buf b = boom(2.0f, 2330, 1.0f, 70, 30, 0.45f, 2400, 160);
        crackles(b, 2331, 0.9f, 14, 0.25f);
        add("files/explosion01.wav", b, 0.92f, "explosion with debris crackle");
    }
    {
        Buf b = boom(1.2f, 2340, 1.4f, 110, 50, 0.2f, 3000, 250);
        crackles(b, 2341, 0.6f, 8, 0.2f);
        add("resources/Audio/grenadeExplosion.wav", b, 0.9f, "grenade explosion");
    }
    add("resources/Audio/panzerfaustlaunch.wav", whoosh(1.0f, 2350), 0.85f, "rocket launch pop and whoosh");
    {
        Buf b = boom(1.1f, 2360, 1.2f, 100, 45, 0.2f, 2600, 220);
        mixIn(b, metalHit(0.6f, 2361, 420), 0, 0.9f);
        add("resources/Audio/panzerfaustHit.wav", b, 0.9f, "rocket hit: clang and blast");
    }
    return out;
}

}  // namespace gvc
