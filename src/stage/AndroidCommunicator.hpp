#pragma once
// The battle stage's end of the host channel: the table of host commands and their handlers for
// the stage set-up, and the way back to the host (sendResultToJava).
#include "assets/DB.hpp"
#include "platform/core/host.hpp"
#include "platform/core/object_cap.hpp"
#include "platform/core/registry.hpp"

#include <functional>
#include <optional>
#include <string>

namespace gv {

class Camera;
class AudioLoader;

class AndroidCommunicator : public Behaviour, public HostCommandTarget {
public:
    static constexpr int kDefaultMaxUnits = 200, kDefaultMaxEffects = 256, kDefaultMaxPopups = 64,
                         kDefaultMaxSpeechBubbles = 32;
    /// The camera of "Main Camera"; a command can remove that object, so the reference is weak and
    /// a command that needs the camera after its removal fails with a logged error.
    ComponentRef<Camera> cam;
    DB db;
    AudioLoader* audioLoader = nullptr;

    AndroidCommunicator();
    const CommandTable& commandTable() const override { return table_; }

    /// Sends one host message to the receiver class named by the `host.receiverClass` setting.
    static void sendResultToJava(const std::string& value);
    /// "{x}_{y}_{z}" (further fields ignored) as a point. Throws GameError on a missing or bad field.
    static Vec3 stringToPoint(const std::string& str);
    /// The field of a payload that is one unit name or one number: field 0 of the "_" split, so
    /// that further fields are ignored. Payloads that are a whole object name or text are used whole.
    static std::string firstField(const std::string& payload, std::string_view what);
    /// Where the ray from the main camera through the screen point first meets a collider.
    std::optional<Vec3> groundPoint(const Vec3& screenPoint);

    // Application commands.
    void quitGame();
    void testLog(const std::string& payload);
    void changeScene(const std::string& payload);
    void onClose();

    // Stage set-up and units.
    void initEnvironment(const std::string& payload);
    void startSnow();
    void initEnemyCenter(const std::string& payload);
    void initPlayerCenter(const std::string& payload);
    void setCPBallLocation(const std::string& payload);
    void setFortificationPosistion(const std::string& payload);
    void showFortification(const std::string& payload);
    void deployUnit(const std::string& payload);
    void selectUnit(const std::string& payload);
    void deselectAllUnit();
    void switchTarget(const std::string& payload);
    void cleanAllEnemy();
    void showAllEnemy();
    void moveForward(const std::string& payload);
    void moveBackward(const std::string& payload);
    void presetUnitDie(const std::string& payload);
    void setUnitDie(const std::string& payload);
    void setUnitRevive(const std::string& payload);

    // Attack commands (defined in AttackCommands.cpp).
    void startMortarAttack(const std::string& payload);
    void startMortarHit(const std::string& payload);
    void startShoot(const std::string& payload);
    void startLayingMine(const std::string& payload);
    void mineExplosion(const std::string& payload);
    void startThrowGrenade(const std::string& payload);
    void startRocketLaunch(const std::string& payload);
    void moveToGuard(const std::string& payload);
    void moveBackToOrigin(const std::string& payload);
    void startMeleeSlash(const std::string& payload);
    void startDiveBombingMotion(const std::string& payload);
    void startBombingMotion(const std::string& payload);
    void startUnitArtilleryShoot(const std::string& payload);
    void startInfantryGun(const std::string& payload);
    void startCallArtilleryShoot(const std::string& payload);
    void startArtilleryShoot(const std::string& payload);
    void startBigExplosion(const std::string& payload);
    void startAntiAirShoot(const std::string& payload);

    // Hit, status and popup effects (defined in EffectCommands.cpp).
    void removeDeadFire(const std::string& payload);
    void startExplosion(const std::string& payload);
    void startFragmentExplosion(const std::string& payload);
    void cleanAllFire();
    void missVFX(const std::string& payload);
    void startWhiteSmoke(const std::string& payload);
    void startStatusFire(const std::string& payload);
    void removeStatusObject(const std::string& payload);
    void startFortHitAnimation(const std::string& payload);
    void startHitAnimation(const std::string& payload);
    void startGuardAnimation(const std::string& payload);
    void startGetCPVFX(const std::string& payload);
    void startAccumulativeHitPointPopupText(const std::string& payload);
    void startPopupText(const std::string& payload);
    void dropItem(const std::string& payload);
    void startHealing(const std::string& payload);
    void showSpeechBubble(const std::string& payload);
    /// The hit of startHitAnimation on one object: red flash, shake, hit explosion and a hit sound
    /// (small "1": the small set of sounds, anything else the large set).
    void playHit(GameObject& unit, const std::string& small);
    /// Runs a command whose objects are effects (explosions, shots, fires, markers): at most
    /// `stage.maxEffects` of them live at once, the oldest going first. Units, popups and bubbles
    /// have bounds of their own (`stage.maxUnits`: a deploy past it is refused).
    void makeEffects(const std::function<void()>& command);
    /// Puts a popup template under "Canvas" with its pivot at a screen point (pixels). At most
    /// `stage.maxPopups` popups live at once (the oldest go), and `stage.maxSpeechBubbles` bubbles.
    GameObject& createPopup(const std::string& templatePath, Vec2 screenPoint);

    void awake() override;
    void start() override;
    static void describe(Fields<AndroidCommunicator>& f);


private:
    Camera& camera();
    void placeAtGroundPoint(const std::string& objectName, const std::string& payload);
    CommandTable table_;
    ObjectCap units_, effects_, popups_, bubbles_;
};

} // namespace gv
