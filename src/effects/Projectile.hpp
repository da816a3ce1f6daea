#pragma once
// A shell that flies under the physics world's gravity on an arc from where it stands to a target
// marker, launched at a fixed elevation. It computes one launch velocity for its rigid body and
// keeps its nose along the velocity while in the air. While a scene is tried out, G places a new
// random target (and the next G fires at it) and R puts the shell back where it started.
// The physics world moves bodies but does not stop them, so the shell rests itself: from a reset
// and from a contact that begins while it comes down, it stays where it is until launched.
#include "platform/core/registry.hpp"

namespace gv {

class RigidBody;

class Projectile : public Behaviour {
public:
    // Set by the object template.
    ObjectRef TargetObjectTF;                 // the target marker; only its position is read
    float TargetRadius = 10;                  // circle about the world origin for new targets
    float LaunchAngle = 45;                   // elevation, degrees
    float TargetHeightOffsetFromGround = 0;   // largest height of a new target above or below y = 0
    bool RandomizeHeightOffset = false;
    // Kept by the behaviour.
    bool bTargetReady = false;
    bool bTouchingGround = true;
    RigidBody* rigid = nullptr;
    Vec3 initialPosition{0};
    Quat initialRotation{1, 0, 0, 0};

    /// Turns toward the marker and gives the rigid body the launch velocity. A target that no
    /// launch at this angle can reach (no real speed, or gravity that does not pull down) is not
    /// fired at: the error is logged and the velocity is left as it was.
    void Launch();
    void ResetToInitialState();
    /// Moves the marker to a random place on the circle of `TargetRadius` about the world origin.
    void SetNewTarget();
    /// Height of the platform under the target.
    float GetPlatformOffset() const { return 0.0f; }

    /// The forward speed Vz of a launch over horizontal range `range` to a height difference
    /// `height` at tan(elevation) `tanAngle` under vertical gravity `g`; NaN or infinite when no
    /// launch reaches it.
    static float launchSpeed(float range, float height, float tanAngle, float g);

    void awake() override;
    void update() override;
    void onCollisionEnter(const Collision&) override;
    void onCollisionExit(const Collision&) override { bTouchingGround = false; }
    static void describe(Fields<Projectile>& f);

private:
    GameObject& marker() const;
    /// Holds the body still (no velocity, no gravity) until the next launch.
    void rest();
    bool templateKinematic_ = false;
};

} // namespace gv
