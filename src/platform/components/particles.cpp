/*
 * Emits, moves and draws camera-facing particles. Each update hands the frame time to simulate,
 * which ages and moves the existing particles, drops the expired ones and then, while playing,
 * emits new ones from the rate and the bursts. Emission progress lives in time_, emitCarry_ and
 * nextBurst_, which play resets together. Drawing changes no particle: size, colour and angle are
 * worked out from each one's age.
 */
#include "platform/components/particles.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/random.hpp"

#include <algorithm>
#include <cmath>

namespace gv {

void ParticleSystem::awake() {
    if (playOnAwake) play();
}

// Particles from an earlier run stay and live out their time; only the emission state starts over.
void ParticleSystem::play() {
    playing_ = true;
    time_ = 0;
    emitCarry_ = 0;
    nextBurst_ = 0;
}

// Without clearParticles the existing particles keep moving until they expire, so isAlive can stay
// true after a stop.
void ParticleSystem::stop(bool clearParticles) {
    playing_ = false;
    if (clearParticles) particles_.clear();
}

bool ParticleSystem::isAlive() const { return playing_ || !particles_.empty(); }

void ParticleSystem::update() { simulate(Time::deltaTime()); }

void ParticleSystem::emit(int count) {
    const Quat rot = transform().rotation();
    const Vec3 origin = transform().position();
    // A zero direction cannot be normalized, so it falls back to straight up.
    Vec3 axis = glm::length(direction) > 0 ? glm::normalize(direction) : Vec3(0, 1, 0);
    // Two axes perpendicular to the emission axis for the cone.
    Vec3 side = std::abs(axis.y) < 0.9f ? glm::normalize(glm::cross(axis, Vec3(0, 1, 0)))
                                        : glm::normalize(glm::cross(axis, Vec3(1, 0, 0)));
    Vec3 side2 = glm::cross(axis, side);
    // Particles over maxParticles are dropped, not postponed: the caller has already taken them
    // off emitCarry_ or moved past their burst.
    for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) {
        Particle p;
        const float spread = spreadDegrees * kDegToRad;
        const float theta = Random::range(0.0f, spread);
        const float phi = Random::range(0.0f, 6.2831853f);
        // axis, side and side2 are perpendicular unit vectors, so dir has length 1 and speed alone
        // sets how fast the particle goes.
        Vec3 dir = axis * std::cos(theta) + (side * std::cos(phi) + side2 * std::sin(phi)) * std::sin(theta);
        Vec3 offset{Random::range(-shapeBox.x, shapeBox.x), Random::range(-shapeBox.y, shapeBox.y),
                    Random::range(-shapeBox.z, shapeBox.z)};
        const float speed = Random::range(startSpeedMin, startSpeedMax);
        // With worldSpace off, position and velocity stay in the emitter's frame, and draw applies
        // the object's matrix, so those particles follow the object.
        p.position = worldSpace ? origin + rot * offset : offset;
        p.velocity = (worldSpace ? rot * dir : dir) * speed;
        // The floor keeps lifetime above zero, since colorOf and sizeOf divide by it.
        p.lifetime = std::max(0.01f, Random::range(startLifetimeMin, startLifetimeMax));
        p.startSize = Random::range(startSizeMin, startSizeMax);
        p.rotation = randomRotation ? Random::range(0.0f, 360.0f) : 0.0f;
        particles_.push_back(p);
    }
}

void ParticleSystem::simulate(float dt) {
    // Age and move what exists. Gravity pulls straight down also for particles kept in the
    // emitter's own (possibly tilted) frame.
    const Vec3 fall = worldSpace ? Vec3(0, -gravity, 0) : glm::inverse(transform().rotation()) * Vec3(0, -gravity, 0);
    // Runs before emission, so a new particle keeps age 0 and its starting position until the next
    // step.
    for (auto& p : particles_) {
        p.age += dt;
        p.velocity += fall * dt;
        p.position += p.velocity * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
    // A stopped emitter gets this far, so its remaining particles still age and expire, but its
    // clock stands still.
    if (!playing_) return;
    const float before = time_;
    time_ += dt;
    const float active = time_ - startDelay;
    if (active <= 0) return;
    // Continuous emission.
    emitCarry_ += rateOverTime * std::min(dt, active);
    // Whole particles are emitted and the fraction is kept. At rate 10 and steps of 0.016 s, each
    // step adds 0.16; the seventh reaches 1.12, emits one and carries 0.12.
    const int n = static_cast<int>(emitCarry_);
    emitCarry_ -= static_cast<float>(n);
    if (n > 0) emit(n);
    // Bursts whose time has come in this cycle.
    const float cycleTime = duration > 0 ? std::fmod(active, duration) : active;
    // With no delay and duration 1, a step from 0.95 to 1.05 goes from cycle 0 to cycle 1. A
    // duration of 0 or less never wraps, so emission lasts until stop.
    const bool wrapped = duration > 0 && std::floor((before - startDelay) / duration) < std::floor(active / duration);
    if (wrapped) {
        // Bursts left from the ending cycle go first: cycleTime has already restarted, at 0.05 in
        // a step from 0.95 to 1.05, and would miss one set for 0.98. Bursts timed beyond the
        // duration also go off here.
        for (; nextBurst_ < bursts.size(); ++nextBurst_) emit(bursts[nextBurst_].count);
        nextBurst_ = 0;
        if (!loop) { playing_ = false; return; }
    }
    while (nextBurst_ < bursts.size() && bursts[nextBurst_].time <= cycleTime) emit(bursts[nextBurst_++].count);
}

Color ParticleSystem::colorOf(const Particle& p) const {
    const float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
    // A middle key at either end counts as none, which also keeps both divisions below away from
    // zero.
    if (midColorTime <= 0 || midColorTime >= 1) return Color::lerp(startColor, endColor, t);
    return t < midColorTime ? Color::lerp(startColor, midColor, t / midColorTime)
                            : Color::lerp(midColor, endColor, (t - midColorTime) / (1 - midColorTime));
}

float ParticleSystem::sizeOf(const Particle& p) const {
    const float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
    // Linear in age: startSize 0.5 with endSizeFactor 3 is 1.0 at half life.
    return p.startSize * (1 + (endSizeFactor - 1) * t);
}

void ParticleSystem::describe(Fields<ParticleSystem>& f) {
    f.add("duration", &ParticleSystem::duration)
        .add("loop", &ParticleSystem::loop)
        .add("playOnAwake", &ParticleSystem::playOnAwake)
        .add("startDelay", &ParticleSystem::startDelay)
        .add("rateOverTime", &ParticleSystem::rateOverTime)
        .add("maxParticles", &ParticleSystem::maxParticles)
        .add("startLifetimeMin", &ParticleSystem::startLifetimeMin)
        .add("startLifetimeMax", &ParticleSystem::startLifetimeMax)
        .add("startSpeedMin", &ParticleSystem::startSpeedMin)
        .add("startSpeedMax", &ParticleSystem::startSpeedMax)
        .add("startSizeMin", &ParticleSystem::startSizeMin)
        .add("startSizeMax", &ParticleSystem::startSizeMax)
        .add("endSizeFactor", &ParticleSystem::endSizeFactor)
        .add("startColor", &ParticleSystem::startColor)
        .add("endColor", &ParticleSystem::endColor)
        .add("midColor", &ParticleSystem::midColor)
        .add("midColorTime", &ParticleSystem::midColorTime)
        .add("randomRotation", &ParticleSystem::randomRotation)
        .add("rotationSpeed", &ParticleSystem::rotationSpeed)
        .add("direction", &ParticleSystem::direction)
        .add("spreadDegrees", &ParticleSystem::spreadDegrees)
        .add("shapeBox", &ParticleSystem::shapeBox)
        .add("gravity", &ParticleSystem::gravity)
        .add("worldSpace", &ParticleSystem::worldSpace)
        .add("additive", &ParticleSystem::additive)
        .add("texture", &ParticleSystem::texture)
        .add("sortingOrder", &ParticleSystem::sortingOrder);
    f.add("bursts", [](ParticleSystem& p, const json& j, LoadContext&) {
        p.bursts.clear();
        for (auto& b : j) p.bursts.push_back({b.at(0).get<float>(), b.at(1).get<int>()});
        // simulate walks the bursts with a single index and stops at the first one not yet due, so
        // they must be in time order.
        std::sort(p.bursts.begin(), p.bursts.end(), [](auto& a, auto& b) { return a.time < b.time; });
    });
    f.method("play", &ParticleSystem::play);
}

void ParticleSystem::draw(DrawContext& ctx) {
    if (particles_.empty()) return;
    const BlendMode blend = additive ? BlendMode::Additive : BlendMode::Alpha;
    const Mat4 model = transform().localToWorldMatrix();
    const Vec3 sc = transform().lossyScale();
    // A particle is a square on screen, so it takes one factor, the larger of the x and y scale,
    // in world space too.
    const float scale = std::max(std::abs(sc.x), std::abs(sc.y));
    static const Vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (const Particle& p : particles_) {
        const float size = sizeOf(p) * scale;
        const Color c = colorOf(p);
        if (size <= 0 || c.a <= 0) continue;
        const Vec2 centre = ctx.toScreen(worldSpace ? p.position : Vec3(model * Vec4(p.position, 1)));
        const float half = size * ctx.pixelsPerUnit() / 2;
        // Camera-facing: a square on screen, turned by the particle's rotation (degrees).
        const float a = -rotationOf(p) * kDegToRad, ca = std::cos(a) * half, sa = std::sin(a) * half;
        // ca and sa already include the half size. Corners match uv by index: the first is at
        // (-half, +half) unrotated and at (-half, -half) after 90 degrees.
        const Vec2 q[4] = {{centre.x - ca + sa, centre.y + sa + ca},
                           {centre.x + ca + sa, centre.y - sa + ca},
                           {centre.x + ca - sa, centre.y - sa - ca},
                           {centre.x - ca - sa, centre.y + sa - ca}};
        if (ctx.offscreen(q)) continue;
        if (texture) ctx.quad(texture, q, uv, c, blend);
        else ctx.softDotQuad(q, c, blend);
    }
}

} // namespace gv
