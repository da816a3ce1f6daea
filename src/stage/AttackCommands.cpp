// The battle stage's attack commands: each makes the effect objects of one kind of attack from
// their templates, fills in the fields that their behaviours fly and report with, or starts a
// unit's scripted motion. The host's identifiers pass through unchanged and come back in the hit
// messages that those behaviours send.
#include "stage/AndroidCommunicator.hpp"

#include "animation/SpriteAnimator.hpp"
#include "assets/Audio.hpp"
#include "assets/AudioLoader.hpp"
#include "effects/AntiAir_massive.hpp"
#include "effects/Artillery.hpp"
#include "effects/CSBigExplosionHit.hpp"
#include "effects/ImpactEffects.hpp"
#include "effects/ProjectileMovement.hpp"
#include "effects/Projectilelauncher.hpp"
#include "effects/RocketMovement.hpp"
#include "effects/launcher.hpp"
#include "effects/setNextAudio.hpp"
#include "platform/components/render.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/random.hpp"
#include "platform/core/text.hpp"
#include "platform/io/resources.hpp"

#include <cmath>
#include <typeindex>

namespace gv {

namespace {
using AC = AndroidCommunicator;

// The scalar part comes first, so this is the identity rotation.
constexpr Quat kNoRotation{1, 0, 0, 0};
constexpr float kRadToDegrees = 57.29578f;

// Relies on the names that deployUnit gives: "e" plus the index for enemies, "c" plus the index
// for the player's units.
bool enemySide(const std::string& name) { return startsWith(name, "e"); }

Quat rotation(float x, float y, float z) { return eulerToQuat({x, y, z}); }

/// Where weapon slot `slot` fires from: the unit's child "cpos"+slot, else the unit itself.
Vec3 shootingPoint(GameObject& unit, std::int32_t slot) {
    if (Transform* point = unit.transform().find("cpos" + formatInt(slot))) return point->position();
    return unit.transform().position();
}

// A missing unit and a unit without an animator both throw, so callers need no null check.
SpriteAnimator& animatorOf(const std::string& unitName) { return requireComponent<SpriteAnimator>(require(unitName)); }

/// A lobbed shell's command: "{attacker}_{target}_{weaponId}_{numHit}_{weaponSlot}_{interval}|{sound}".
struct LobbedShot {
    std::string attacker, target, weaponId, sound;
    std::int32_t numHit = 0, weaponSlot = 0;
    float interval = 0;

    // Reads everything before the caller makes any object, so a bad payload leaves nothing behind.
    // "c1_e2_w7_3_0_0.5|boom" gives attacker c1, target e2, weaponId w7, numHit 3, weaponSlot 0,
    // interval 0.5 and sound "boom". The sound is split off at "|" first, so its name may contain
    // "_".
    static LobbedShot parse(const std::string& payload) {
        const auto groups = split(payload, '|');
        const auto f = split(field(groups, 0, "shot description"), '_');
        LobbedShot s;
        s.attacker = field(f, 0, "attacker");
        s.target = field(f, 1, "target");
        s.weaponId = field(f, 2, "weaponId");
        s.numHit = parseInt(field(f, 3, "numHit"));
        s.weaponSlot = parseInt(field(f, 4, "weaponSlot"));
        s.interval = parseFloat(field(f, 5, "interval"));
        s.sound = field(groups, 1, "sound");
        return s;
    }
};

/// Makes "UnitArtillery" at `from` and lobs it at `aim`; its sound player plays the shot's sound.
void lob(const LobbedShot& s, const Vec3& from, const Vec3& aim, float angle, float speed,
         Projectilelauncher::ProjectileType type) {
    GameObject& shell = instantiate("UnitArtillery", from, rotation(90, 0, 0));
    auto& launcher = requireComponent<Projectilelauncher>(shell);
    // Angle and speed are what set the callers apart: 30 and 2.02 for unit artillery, 65 and 2.2
    // for the infantry gun.
    launcher._angle = angle;
    launcher._speed = speed;
    launcher.numHit = s.numHit;
    launcher.weaponId = s.weaponId;
    launcher.weaponSlot = s.weaponSlot;
    launcher.interval = s.interval;
    launcher.type = type;
    // Called once the fields above are filled, so that the flight starts with complete data. The
    // aim is a point and the target a name; the two need not belong together, as with the target
    // "all".
    launcher.Launch(aim, s.attacker, s.target);
    requireComponent<AudioLoader>(shell).playAudioFile(s.sound);
}
} // namespace

// ---- Guns ---------------------------------------------------------------------------------------

void AndroidCommunicator::startShoot(const std::string& payload) {
    // The payload is
    // "{attacker}_{target}_{weaponId}_{numHit}_{weaponSlot}_{size}_{interval}|{sound}". The names
    // below are references into these two lists, so both must live until the end of the function.
    const auto groups = split(payload, '|');
    const auto f = split(field(groups, 0, "shot description"), '_');
    const std::string& attackerName = field(f, 0, "attacker");
    const std::string& targetName = field(f, 1, "target");
    const std::string& weaponId = field(f, 2, "weaponId");
    const std::int32_t numHit = parseInt(field(f, 3, "numHit"));
    const std::int32_t weaponSlot = parseInt(field(f, 4, "weaponSlot"));
    const float size = parseFloat(field(f, 5, "size"));
    const float interval = parseFloat(field(f, 6, "interval"));
    const std::string& sound = field(groups, 1, "sound");

    // Both units are looked up before anything is made, so a missing target leaves no stray muzzle
    // flash.
    GameObject& attacker = require(attackerName);
    GameObject& target = require(targetName);
    const Vec3 a = attacker.transform().position();
    const Vec3 t = target.transform().position();
    // The angle, in the x-y plane, of the line from the target to the attacker. An attacker at x =
    // -4 and a target at x = 4 on the same height give atan2(0, -8), which is 180 degrees; with
    // the places swapped it is 0. It uses the units' own positions, not the muzzle.
    const float heading = std::atan2(a.y - t.y, a.x - t.x) * kRadToDegrees;
    const Vec3 muzzle = shootingPoint(attacker, weaponSlot);
    const float flashYaw = enemySide(attackerName) ? 90.0f : -90.0f;

    // Machine guns (below 13 mm) have their own flash and tracer.
    const bool machineGun = size < 13;
    // Flash and bullet are chosen by the same test and have to stay a pair: size 7.9 takes both
    // "_mg" templates, while exactly 13 takes the other two.
    GameObject& flash = instantiate(machineGun ? "MuzzleFlash_mg" : "MuzzleFlash", muzzle, rotation(0, flashYaw, 0));
    GameObject& bullet = instantiate(machineGun ? "Bullet_mg" : "Bullet", muzzle, rotation(0, heading, 0));
    auto& flight = requireComponent<ProjectileMovement>(bullet);
    // This is where the target stands at the moment of firing; nothing here updates it if the
    // target moves later.
    flight.targetpos = t;
    flight.attackerName = attackerName;
    flight.targetName = targetName;
    flight.weaponId = weaponId;
    flight.weaponSlot = weaponSlot;
    flight.numHit = numHit;
    flight.interval = interval;
    // The sound belongs to the flash, not the bullet, so the "MuzzleFlash" templates are the ones
    // that need an AudioLoader.
    requireComponent<AudioLoader>(flash).playAudioFile(sound);
}

void AndroidCommunicator::startUnitArtilleryShoot(const std::string& payload) {
    const LobbedShot s = LobbedShot::parse(payload);
    GameObject& attacker = require(s.attacker);
    // "all" aims at the middle of the other side.
    const std::string aimName = s.target != "all" ? s.target : startsWith(s.attacker, "c") ? "EnemyCenter" : "PlayerCenter";
    // Only the aim is replaced for "all": "c1" then aims at "EnemyCenter" and "e1" at
    // "PlayerCenter". The shell still carries "all" as its target name, because lob passes
    // s.target on.
    const Vec3 aim = require(aimName).transform().position();
    const Vec3 muzzle = shootingPoint(attacker, s.weaponSlot);

    GameObject& dust = instantiate("DustOnGround", muzzle, rotation(90, 0, 0));
    // Moves along the dust's own axes, which the 90 degree turn has already tilted, so these
    // numbers are not world directions.
    dust.transform().translate({0, -1.5f, 1}, Space::Self);
    lob(s, muzzle, aim, 30, 2.02f, Projectilelauncher::artillery);
}

// Unlike unit artillery, the shell starts at the unit itself whatever the weapon slot, and "all"
// has no special meaning: the target must name an object in the scene.
void AndroidCommunicator::startInfantryGun(const std::string& payload) {
    const LobbedShot s = LobbedShot::parse(payload);
    GameObject& attacker = require(s.attacker);
    const Vec3 aim = require(s.target).transform().position();
    lob(s, attacker.transform().position(), aim, 65, 2.2f, Projectilelauncher::infantryGun);
}

void AndroidCommunicator::startMortarAttack(const std::string& payload) {
    const auto f = split(payload, '_');
    const std::string& attackerName = field(f, 0, "attacker");
    const std::int32_t slot = parseInt(field(f, 1, "weaponSlot"));
    GameObject& attacker = require(attackerName);

    GameObject& fire = instantiate("MortarFire", shootingPoint(attacker, slot), kNoRotation);
    // The player's side is finished here, with the template as it is.
    if (!enemySide(attackerName)) return;
    // The template faces the player's way; the enemy's mortar fires mirrored.
    Transform* smoke = fire.transform().find("Smoke");
    Transform* explosion = fire.transform().find("Explosion");
    if (!smoke || !explosion) throw GameError("\"MortarFire\" lacks its child \"Smoke\" or \"Explosion\"");
    // Scaling x by -1 mirrors the whole effect; the two children then have their angles set
    // outright.
    fire.transform().setLocalScale({-1, 1, 1});
    smoke->setEulerAngles({-65, 90, -90});
    explosion->setEulerAngles({-65, 90, -90});
}

void AndroidCommunicator::startMortarHit(const std::string& payload) {
    const auto f = split(payload, '_');
    const std::string& attackerName = field(f, 0, "attacker");
    const std::string& targetName = field(f, 1, "target");
    const std::string& weaponId = field(f, 2, "weaponId");
    const Vec3 t = require(targetName).transform().position();
    // The shell comes down somewhere near the target.
    const float rx = Random::range(-3.0f, 3.0f);
    // Each offset is drawn on its own, so the hit lies within a square around the target and not a
    // circle. With the target at (10, 2, 0), rx = 1.5 and ry = -2 put it at (11.5, 0, 0), before
    // the small shift below.
    const float ry = Random::range(-3.0f, 3.0f);

    GameObject& hit = instantiate("MortarHit", t + Vec3(rx, ry, 0), rotation(-90, 0, 0));
    hit.transform().translate({0, 0, -0.5f}, Space::Self);
    auto& relay = requireComponent<setNextAudio>(hit);
    // The relay names the intended target even though the shell lands beside it.
    relay.attackerName = attackerName;
    relay.targetName = targetName;
    relay.weaponId = weaponId;
}

void AndroidCommunicator::startThrowGrenade(const std::string& payload) {
    const auto f = split(payload, '_');
    const std::string& attackerName = field(f, 0, "attacker");
    const std::string& targetName = field(f, 1, "target");
    const std::string& item = field(f, 2, "item");
    const Vec3 a = require(attackerName).transform().position();
    const Vec3 t = require(targetName).transform().position();

    // The picture is found before the grenade is made, so that no grenade is left lying unthrown.
    Resources& res = Engine::current().resources();
    std::shared_ptr<Sprite> picture;
    try {
        // An item without a picture of its own gets the default one. If that is missing too, the
        // error leaves the command before a grenade exists.
        picture = res.sprite("ItemImage/" + item);
    } catch (const GameError&) {
        picture = res.sprite("ItemImage/default");
    }

    GameObject& grenade = instantiate("Grenade", a, rotation(90, 0, 0));
    if (auto* sr = grenade.getComponentInChildren<SpriteRenderer>()) {
        // Copied because the next line may change pixelsPerUnit, and a change to the sprite from
        // the resources would reach everyone else who holds it.
        auto copy = std::make_shared<Sprite>(*picture);
        if (sr->sprite) copy->pixelsPerUnit = sr->sprite->pixelsPerUnit; // drawn at the template's scale
        sr->sprite = std::move(copy);
    } else {
        // Logged and not thrown: the grenade is still launched below, only without the item's
        // picture.
        Log::error("startThrowGrenade: \"Grenade\" has no sprite renderer for the item picture");
    }
    requireComponent<launcher>(grenade).Launch(t, attackerName, targetName);
}

void AndroidCommunicator::startRocketLaunch(const std::string& payload) {
    const auto f = split(payload, '_');
    const std::string& attackerName = field(f, 0, "attacker");
    const std::string& targetName = field(f, 1, "target");
    GameObject& attacker = require(attackerName);
    GameObject& target = require(targetName);

    // Both units were found above, so a missing target leaves no rocket behind. It starts at the
    // unit's own position, not at a weapon slot.
    GameObject& rocket = instantiate("Rocket", attacker.transform().position(), kNoRotation);
    auto& flight = requireComponent<RocketMovement>(rocket);
    flight.targetpos = target.transform().position();
    flight.attackerName = attackerName;
    flight.targetName = targetName;
    // The rocket is on its way already: a stage without its sound player only loses the sound.
    impact::playStageSound(&Audio::playPanzerfaustlaunch, "rocket launch sound");
}

// ---- Close combat and mines ---------------------------------------------------------------------

void AndroidCommunicator::startMeleeSlash(const std::string& payload) {
    const std::string unitName = firstField(payload, "unit");
    const Vec3 at = require(unitName).transform().position();
    // Any name that does not begin with "c" takes the other side's slash.
    const bool player = startsWith(unitName, "c");
    GameObject& slash = instantiate(player ? "Slash" : "Slash_o", at, rotation(25, 0, 0));
    // The sign of x mirrors the offset between the sides, 3 units to either side along the slash's
    // own tilted axes.
    slash.transform().translate({player ? -3.0f : 3.0f, 0, -1}, Space::Self);
}

void AndroidCommunicator::moveToGuard(const std::string& payload) {
    const auto f = split(payload, '_');
    const std::string& unitName = field(f, 0, "unit");
    const std::string& targetName = field(f, 1, "target");
    // The target is passed on as a name without being looked up, so a wrong one is not noticed
    // here.
    animatorOf(unitName).startMoveToUnit(targetName);
}

void AndroidCommunicator::moveBackToOrigin(const std::string& payload) {
    animatorOf(firstField(payload, "unit")).startMoveBacktoOrigin();
}

void AndroidCommunicator::startLayingMine(const std::string& payload) {
    const auto f = split(payload, '_');
    const std::string& unitName = field(f, 0, "unit");
    const std::string& mineName = field(f, 1, "mineName");
    // makeEffects counts only what exists when this call returns; anything the animator makes in a
    // later frame is outside that count.
    animatorOf(unitName).startLayMine(mineName);
}

void AndroidCommunicator::mineExplosion(const std::string& payload) {
    GameObject& mine = require(firstField(payload, "mineName"));
    // The explosion is placed before the mine is destroyed, because it needs the mine's position.
    instantiate("WFXMR_ExplosiveSmokeGround Big", mine.transform().position(), kNoRotation);
    destroy(mine);
}

// ---- Planes -------------------------------------------------------------------------------------

void AndroidCommunicator::startDiveBombingMotion(const std::string& payload) {
    const auto f = split(payload, '_');
    const std::string& attackerName = field(f, 0, "attacker");
    const std::string& targetName = field(f, 1, "target");
    const std::string& weaponIndex = field(f, 2, "weaponIndex");
    animatorOf(attackerName).startDiveBomb(attackerName, targetName, weaponIndex);
}

void AndroidCommunicator::startBombingMotion(const std::string& payload) {
    const auto f = split(payload, '_');
    const std::string& attackerName = field(f, 0, "attacker");
    const std::string& targetName = field(f, 1, "target");
    const std::string& weaponIndex = field(f, 2, "weaponIndex");
    const std::string& bombs = field(f, 3, "bombs");
    // The payload has weaponIndex before bombs, but startBombing takes bombs first. All four
    // arguments are strings, so the compiler would not notice a swap.
    animatorOf(attackerName).startBombing(attackerName, targetName, bombs, weaponIndex);
}

// ---- Barrages -----------------------------------------------------------------------------------

void AndroidCommunicator::startCallArtilleryShoot(const std::string& payload) {
    GameObject& barrage = instantiate("ArtilleryFire", Vec3(0), kNoRotation);
    // The payload goes on whole and unread, so the barrage object already exists if this call
    // throws; makeEffects counts it all the same.
    requireComponent<Artillery>(barrage).startArtilleryShoot(payload);
}

// Two command names with one behaviour; a change to startCallArtilleryShoot affects both.
void AndroidCommunicator::startArtilleryShoot(const std::string& payload) { startCallArtilleryShoot(payload); }

void AndroidCommunicator::startAntiAirShoot(const std::string& payload) {
    GameObject& barrage = instantiate("AntiAirFire", Vec3(0), kNoRotation);
    requireComponent<AntiAir_massive>(barrage).startAntiAirShoot(payload);
}

void AndroidCommunicator::startBigExplosion(const std::string& payload) {
    const std::string csid = firstField(payload, "csid");
    // The blast is placed at the enemy's centre whatever the payload says; csid does not influence
    // the place.
    const Vec3 at = require("EnemyCenter").transform().position();
    GameObject& blast = instantiate("ArtilleryHit_BIG", at, rotation(-90, 0, 0));
    requireComponent<CSBigExplosionHit>(blast).csid = csid;
}

} // namespace gv
