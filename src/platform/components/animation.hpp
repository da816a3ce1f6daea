#pragma once
// Keyframe animation of an object's properties, with named states and events.
//
// Content: {"type": "Animation", "defaultClip": "reveal", "playOnAwake": false,
//   "clips": [{"name": "reveal", "length": 0.5, "loop": false,
//              "tracks": [{"property": "alpha", "keys": [[0, 0], [0.5, 1]]},
//                         {"property": "localPosition", "keys": [[0, [0,0,0]], [0.1, [0.2,0,0]]]}],
//              "events": [{"time": 0.5, "component": "AutoDestruct", "method": "remove"}]}]}
// Properties: localPosition, localScale, localEulerAngles (vectors), color (sprite renderer colour,
// or a UI image/text colour), alpha (its alpha only), active (0/1).
#include "platform/core/registry.hpp"

#include <string>
#include <vector>

namespace gv {

struct AnimationKey {
    float time = 0;
    Vec4 value{0};
};

struct AnimationTrack {
    std::string property;
    std::string child; // optional path to a child object
    std::vector<AnimationKey> keys;
    int components = 1; // 1, 3 or 4 values
};

struct AnimationEvent {
    float time = 0;
    std::string component;
    std::string method;
    std::string argument;
};

struct AnimationClip {
    std::string name;
    float length = 1;
    bool loop = false;
    std::vector<AnimationTrack> tracks;
    std::vector<AnimationEvent> events;
};

class Animation : public Behaviour {
public:
    std::vector<AnimationClip> clips;
    std::string defaultClip;
    bool playOnAwake = false;
    float speed = 1;

    /// Plays the default clip from its start.
    void play();
    /// Restarts the named state from its beginning. Throws GameError for an unknown name.
    void play(const std::string& state);
    void stop();
    bool isPlaying() const { return current_ != nullptr; }
    const std::string& currentState() const;
    float stateTime() const { return time_; }
    /// Samples the current clip at `t` (tests, and update).
    void sample(float t);

    void awake() override;
    void update() override;
    static void describe(Fields<Animation>& f);

private:
    const AnimationClip* find(const std::string& name) const;
    const AnimationClip* current_ = nullptr;
    float time_ = 0;
};

void fromJson(const json& j, AnimationClip& v, LoadContext&);

} // namespace gv
