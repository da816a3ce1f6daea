#pragma once
// A small particle emitter: continuous rate and/or bursts, lifetime, speed in a cone, gravity,
// size and colour over life, looping or one-shot. Simulated in update (game time), drawn by the
// render backend as textured (or soft-dot) quads facing the camera.
#include "platform/components/render.hpp"

#include <vector>

namespace gv {

struct Particle {
    Vec3 position{0}; // world
    Vec3 velocity{0};
    float age = 0;
    float lifetime = 1;
    float startSize = 1;
    float rotation = 0;
};

struct ParticleBurst {
    float time = 0;
    int count = 10;
};

class ParticleSystem : public Behaviour, public Drawable {
public:
    // Emission.
    float duration = 1;          // seconds of one cycle
    bool loop = false;
    bool playOnAwake = true;
    float startDelay = 0;
    float rateOverTime = 10;     // particles per second
    std::vector<ParticleBurst> bursts;
    int maxParticles = 500;
    // Particles.
    float startLifetimeMin = 1, startLifetimeMax = 1;
    float startSpeedMin = 1, startSpeedMax = 1;
    float startSizeMin = 0.5f, startSizeMax = 0.5f;
    float endSizeFactor = 1;     // size at the end of life relative to the start
    Color startColor;
    Color endColor{1, 1, 1, 0};
    /// An optional middle colour key at `midColorTime` (0..1 of a particle's life; < 0 = none),
    /// e.g. flame yellow -> orange -> dark smoke.
    Color midColor{1, 1, 1, 1};
    float midColorTime = -1;
    bool randomRotation = true;  // start at a random angle (off for oriented textures)
    float rotationSpeed = 0;     // degrees per second over life
    Vec3 direction{0, 1, 0};     // local emission axis
    float spreadDegrees = 25;    // cone half-angle
    Vec3 shapeBox{0};            // emission volume (local half-extents)
    float gravity = 0;           // world units / s^2 downward
    bool worldSpace = true;
    bool additive = false;
    std::shared_ptr<Texture> texture; // null: soft dot
    int sortingOrder = 0;

    void play();
    void stop(bool clear = false);
    void clear() { particles_.clear(); }
    /// Emitting, or particles still alive.
    bool isAlive() const;
    bool isPlaying() const { return playing_; }
    /// Playback position in seconds since play.
    float time() const { return time_; }
    void setTime(float t) { time_ = t; }
    const std::vector<Particle>& particles() const { return particles_; }
    /// Advances the simulation by `dt` (update calls this with the frame's duration).
    void simulate(float dt);
    /// A particle's colour, size and angle (degrees) now, from its age.
    Color colorOf(const Particle& p) const;
    float sizeOf(const Particle& p) const;
    float rotationOf(const Particle& p) const { return p.rotation + rotationSpeed * p.age; }

    void awake() override;
    void update() override;
    int drawOrder() const override { return sortingOrder; }
    /// One camera-facing square per particle, turned by its rotation.
    void draw(DrawContext& ctx) override;
    static void describe(Fields<ParticleSystem>& f);

private:
    void emit(int count);
    std::vector<Particle> particles_;
    bool playing_ = false;
    float time_ = 0;
    float emitCarry_ = 0;
    std::size_t nextBurst_ = 0;
};

} // namespace gv
