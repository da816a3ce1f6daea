#pragma once
// The world map's communicator: host commands quitGame, onButtonRelease, onDeployUnit, onMoveUnit,
// setPlayerID, and host messages through sendResultToJava (the host's receiver class, setting
// "host.receiverClass", method "receiveMessage").
//
// Scene reference: "player" (default "Player"). The map's deploy and move buttons call
// onDeployUnit / onMoveUnit when pressed and onButtonRelease when released (content methods).
#include "assets/DB.hpp"
#include "platform/core/host.hpp"
#include "platform/core/registry.hpp"

#include <string>

namespace gv {

class Player;
class Camera;
class AudioLoader;

class WW_AndroidCommunicator : public Behaviour, public HostCommandTarget {
public:
    /// True while a press on one of the map's action buttons is under way (frame thread only).
    static bool isTouchingButton;

    Player* player = nullptr;
    Camera* cam = nullptr;
    DB db;
    AudioLoader* audioLoader = nullptr;

    void quitGame();
    void onButtonRelease();
    void onDeployUnit();
    void onMoveUnit();
    void setPlayerID(const std::string& inputStr);

    /// Hands `value` to the host's receiver class.
    static void sendResultToJava(const std::string& value);

    const CommandTable& commandTable() const override { return commands_; }
    void awake() override;
    void start() override;
    static void describe(Fields<WW_AndroidCommunicator>& f);

private:
    CommandTable commands_;
    ObjectRef playerRef_;
};

} // namespace gv
