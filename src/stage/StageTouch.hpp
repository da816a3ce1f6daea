#pragma once
// The player's touches on the battle stage. A touch that begins on a unit object highlights it,
// puts the target arrow over it and tells the host "pick:" + its name; a hold of more than 30
// frames tells the host "check:" + the name of the unit object under the pointer then (looked
// for once per hold). The space key (where a keyboard exists) starts the big explosion "cs006".
#include "platform/core/registry.hpp"

#include <memory>

namespace gv {

class AndroidCommunicator;

class StageTouch : public Behaviour {
public:
    StageTouch();
    ~StageTouch() override;

    /// The communicator whose selection and explosion commands the touches run; the behaviour makes
    /// its own instance (those commands keep no state of the communicator).
    AndroidCommunicator* uaCommunuicator = nullptr;
    /// Consecutive frames for which the primary pointer has been held.
    float timePressed = 0;
    /// Whether the long press of the current hold has been handled.
    bool pressing = false;

    static constexpr float kLongPressFrames = 30;
    static constexpr const char* kBigExplosionId = "cs006";

    void awake() override;
    void update() override;

private:
    /// The unit object (tag "unit" or "enemy") nearest under the pointer, or null.
    GameObject* unitUnderPointer() const;
    static void putArrowOver(GameObject& unit);

    std::unique_ptr<AndroidCommunicator> own_;
};

} // namespace gv
