#pragma once
// What the flying munitions share when they land: impact effects made from templates, the stage's
// fixed sounds on "AudioObject", and straight-line flight.
#include "platform/core/math.hpp"

#include <string>

namespace gv {

class Audio;
class GameObject;
class Transform;

namespace impact {

/// Makes the effect template `path` at `position` with rotation `eulerDegrees`, then moves it by
/// `ownOffset` along its own axes. A template that cannot be made is logged as an error and null is
/// returned: a missing look never keeps the host from its hit message.
GameObject* spawnEffect(const std::string& path, const Vec3& position, const Vec3& eulerDegrees = Vec3(0),
                        const Vec3& ownOffset = Vec3(0));

/// Plays one of the stage's fixed sounds on "AudioObject"; without that object or its sound player
/// the sound is skipped with a log line.
void playStageSound(void (Audio::*play)(), const char* what);

/// One frame of straight flight toward `target` at `speed` world units per second: moves by at most
/// speed x frame time (exactly onto the point when it is closer), turns the forward axis along the
/// remaining way (keeps the rotation when there is none) and tells whether the point is reached.
/// A speed of 0 or less reaches the point at once.
bool flyStraight(Transform& t, const Vec3& target, float speed, bool turn);

} // namespace impact
} // namespace gv
