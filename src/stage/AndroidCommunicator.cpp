/*
 * Turns the host's text commands into changes to the battle stage. The constructor fills a table
 * from command names to handlers. A handler splits its payload into fields, finds scene objects by
 * name, then changes them or makes new ones. Commands that make effects go through makeEffects,
 * which counts the new objects against a cap; units have their own cap, checked in deployUnit. The
 * caps get their limits in awake, so awake has to run before the first command. Bad payloads and
 * missing objects surface as exceptions that the handlers let through.
 */
#include "stage/AndroidCommunicator.hpp"

#include "animation/AnimatorHelper.hpp"
#include "animation/SpriteAnimator.hpp"
#include "animation/UnitProperties.hpp"
#include "assets/AudioLoader.hpp"
#include "platform/components/animation.hpp"
#include "platform/components/camera.hpp"
#include "platform/components/physics.hpp"
#include "platform/components/render.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"
#include "platform/io/resources.hpp"

namespace gv {

namespace {
using AC = AndroidCommunicator;

// The handler keeps a plain pointer to the communicator. That holds because the table is a member
// and ends with its owner, but a copied or moved communicator would carry handlers that still
// point to the old object.
CommandTable::Handler bind(AC* self, void (AC::*fn)(const std::string&)) {
    return [self, fn](const std::string& payload) { (self->*fn)(payload); };
}
// A command whose objects are effects: they count against stage.maxEffects.
CommandTable::Handler effect(AC* self, void (AC::*fn)(const std::string&)) {
    // The inner lambda may capture the payload by reference because makeEffects runs it before
    // returning; a version that ran commands later would need a copy.
    return [self, fn](const std::string& payload) { self->makeEffects([&] { (self->*fn)(payload); }); };
}
// Parameterless commands ignore any payload.
CommandTable::Handler bind(AC* self, void (AC::*fn)()) {
    // The compiler picks the overload from the handler's signature, so giving a command a payload
    // parameter needs no change to its line in the table.
    return [self, fn](const std::string&) { (self->*fn)(); };
}

std::shared_ptr<Material> material(const std::string& path) { return Engine::current().resources().material(path); }

// A unit without a SpriteRenderer is an error here, whereas deselectAllUnit passes over such
// objects.
void setMaterial(GameObject& unit, const std::shared_ptr<Material>& m) {
    requireComponent<SpriteRenderer>(unit).material = m;
}

// Selection is shown by the material alone: selectUnit and switchTarget put the outline on, and
// deselectAllUnit puts the default back.
constexpr const char* kOutline = "Material/OutlineMaterial";
constexpr const char* kDefault = "Material/DefaultMaterial";
} // namespace

// The choice between bind and effect decides what is counted. Use effect for a command whose new
// objects belong under stage.maxEffects. A command whose objects have another cap, such as
// deployUnit with units_, must use bind, or its objects would count as effects too.
AndroidCommunicator::AndroidCommunicator() {
    // The battle stage's commands, one table in the order of the host's command table.
    table_.add("quitGame", bind(this, &AC::quitGame))
        .add("initEnvironment", bind(this, &AC::initEnvironment))
        .add("testLog", bind(this, &AC::testLog))
        .add("changeScene", bind(this, &AC::changeScene))
        .add("removeDeadFire", bind(this, &AC::removeDeadFire))
        .add("startExplosion", effect(this, &AC::startExplosion))
        .add("startFragmentExplosion", effect(this, &AC::startFragmentExplosion))
        .add("startMortarAttack", effect(this, &AC::startMortarAttack))
        .add("startMortarHit", effect(this, &AC::startMortarHit))
        .add("startShoot", effect(this, &AC::startShoot))
        .add("cleanAllFire", bind(this, &AC::cleanAllFire))
        .add("cleanAllEnemy", bind(this, &AC::cleanAllEnemy))
        .add("showAllEnemy", bind(this, &AC::showAllEnemy))
        .add("missVFX", effect(this, &AC::missVFX))
        .add("startLayingMine", effect(this, &AC::startLayingMine))
        .add("mineExplosion", effect(this, &AC::mineExplosion))
        .add("startThrowGrenade", effect(this, &AC::startThrowGrenade))
        .add("startRocketLaunch", effect(this, &AC::startRocketLaunch))
        .add("initEnemyCenter", bind(this, &AC::initEnemyCenter))
        .add("initPlayerCenter", bind(this, &AC::initPlayerCenter))
        .add("setCPBallLocation", bind(this, &AC::setCPBallLocation))
        .add("deployUnit", bind(this, &AC::deployUnit))
        .add("setUnitRevive", bind(this, &AC::setUnitRevive))
        .add("setUnitDie", bind(this, &AC::setUnitDie))
        .add("moveToGuard", bind(this, &AC::moveToGuard))
        .add("moveBackToOrigin", bind(this, &AC::moveBackToOrigin))
        .add("presetUnitDie", bind(this, &AC::presetUnitDie))
        .add("startWhiteSmoke", effect(this, &AC::startWhiteSmoke))
        .add("startStatusFire", effect(this, &AC::startStatusFire))
        .add("removeStatusObject", bind(this, &AC::removeStatusObject))
        .add("startFortHitAnimation", effect(this, &AC::startFortHitAnimation))
        .add("startHitAnimation", effect(this, &AC::startHitAnimation))
        .add("startGuardAnimation", effect(this, &AC::startGuardAnimation))
        .add("startGetCPVFX", effect(this, &AC::startGetCPVFX))
        .add("startMeleeSlash", effect(this, &AC::startMeleeSlash))
        .add("startAccumulativeHitPointPopupText", bind(this, &AC::startAccumulativeHitPointPopupText))
        .add("startPopupText", bind(this, &AC::startPopupText))
        .add("switchTarget", bind(this, &AC::switchTarget))
        .add("selectUnit", bind(this, &AC::selectUnit))
        .add("deselectAllUnit", bind(this, &AC::deselectAllUnit))
        .add("dropItem", effect(this, &AC::dropItem))
        .add("startDiveBombingMotion", bind(this, &AC::startDiveBombingMotion))
        .add("startBombingMotion", bind(this, &AC::startBombingMotion))
        .add("startUnitArtilleryShoot", effect(this, &AC::startUnitArtilleryShoot))
        .add("startInfantryGun", effect(this, &AC::startInfantryGun))
        .add("startCallArtilleryShoot", effect(this, &AC::startCallArtilleryShoot))
        .add("startArtilleryShoot", effect(this, &AC::startArtilleryShoot))
        .add("startBigExplosion", effect(this, &AC::startBigExplosion))
        .add("startAntiAirShoot", effect(this, &AC::startAntiAirShoot))
        .add("startHealing", effect(this, &AC::startHealing))
        .add("moveForward", bind(this, &AC::moveForward))
        .add("moveBackward", bind(this, &AC::moveBackward))
        .add("showSpeechBubble", bind(this, &AC::showSpeechBubble))
        .add("showFortification", bind(this, &AC::showFortification))
        .add("setFortificationPosistion", bind(this, &AC::setFortificationPosistion))
        .add("startSnow", bind(this, &AC::startSnow))
        .add("onClose", bind(this, &AC::onClose));
}

// This list is separate from the command table: a command added there is not described here unless
// it gets its own line.
void AndroidCommunicator::describe(Fields<AndroidCommunicator>& f) {
    f.method("quitGame", &AC::quitGame)
        .method("testLog", &AC::testLog)
        .method("changeScene", &AC::changeScene)
        .method("onClose", &AC::onClose);
}

void AndroidCommunicator::awake() {
    // Commands of the stage's first frame run before start, so the references are made here too.
    if (auto* camObj = gameObject().scene().findAny("Main Camera")) cam = camObj->getComponent<Camera>();
    // A loader that is already set is kept; a new one is added only when the pointer is null.
    if (!audioLoader) audioLoader = &gameObject().addComponent<AudioLoader>();
    const Settings& settings = Engine::current().settings();
    // Each kind of object has its own limit, so a burst of popups cannot use up the room of
    // effects or units.
    units_.setLimit(static_cast<std::size_t>(settings.number("stage.maxUnits")));
    effects_.setLimit(static_cast<std::size_t>(settings.number("stage.maxEffects")));
    popups_.setLimit(static_cast<std::size_t>(settings.number("stage.maxPopups")));
    bubbles_.setLimit(static_cast<std::size_t>(settings.number("stage.maxSpeechBubbles")));
}

// Repeats the camera lookup of awake. When no "Main Camera" is found, the reference made by awake
// stays as it was.
void AndroidCommunicator::start() {
    if (auto* camObj = find("Main Camera")) cam = camObj->getComponent<Camera>();
}

// Notes how many objects the scene holds, runs the command, then treats everything from that index
// on as new. This relies on new objects being appended to the scene's list, on ids rising in order
// of creation, and on the list not shrinking while the command runs.
void AndroidCommunicator::makeEffects(const std::function<void()>& command) {
    const auto& objects = gameObject().scene().objects();
    const std::size_t before = objects.size();
    // Whatever the command made counts, also when it failed after making some of it: each object it
    // made that is not under another one it made (an effect under a unit counts; its parts do not).
    struct Count {
        // The counting sits in a destructor so that it also runs while an exception from the
        // command unwinds. For the same reason it must not let an exception out itself, which
        // would end the program.
        AndroidCommunicator& self;
        // A reference to the live list, not a copy: the destructor has to see what the command
        // appended.
        const std::vector<std::unique_ptr<GameObject>>& objects;
        std::size_t before;
        ~Count() {
            if (objects.size() <= before) return;
            // Suppose 40 objects existed and the command made ids 90, 91 and 92. Then firstNew is
            // 90. Object 91 under 90 is skipped, as its parent is new; object 92 under a unit with
            // id 12 is counted, and so is 90 if it has no parent.
            const std::uint64_t firstNew = objects[before]->id();
            for (std::size_t i = before; i < objects.size(); ++i) {
                const Transform* parent = objects[i]->transform().parent();
                if (!parent || parent->gameObject().id() < firstNew) self.effects_.add(*objects[i]);
            }
        }
    } count{*this, objects, before};
    // The counter is constructed before this call so that its destructor covers both a normal
    // return and a throw.
    command();
}

// Looks the camera up again only when the weak reference is empty, so a "Main Camera" made after
// the old one was removed is picked up at the next use.
Camera& AndroidCommunicator::camera() {
    if (!cam) {
        if (auto* camObj = find("Main Camera")) cam = camObj->getComponent<Camera>();
    }
    Camera* c = cam.get();
    // Reached both when the object is missing and when it exists without a Camera component.
    if (!c) throw GameError("the stage has no \"Main Camera\" with a camera");
    return *c;
}

// ---- The channel --------------------------------------------------------------------------------

void AndroidCommunicator::sendResultToJava(const std::string& value) { gv::sendResultToJava(value); }

// Returned by value because the split list that holds the field ends with this call. For example,
// "c3_7" gives "c3".
std::string AndroidCommunicator::firstField(const std::string& payload, std::string_view what) {
    return field(split(payload, '_'), 0, what);
}

Vec3 AndroidCommunicator::stringToPoint(const std::string& str) {
    const auto f = split(str, '_');
    // "540_960_0" becomes (540, 960, 0). Braces evaluate from left to right, so with several bad
    // fields the error names the first one.
    return {parseFloat(field(f, 0, "screen x")), parseFloat(field(f, 1, "screen y")),
            parseFloat(field(f, 2, "screen z"))};
}

// An empty result means that the ray met no collider. It is not an error: the callers here return
// quietly and leave the stage unchanged. A missing camera, in contrast, throws.
std::optional<Vec3> AndroidCommunicator::groundPoint(const Vec3& screenPoint) {
    const Ray ray = camera().screenPointToRay(screenPoint);
    if (auto hit = Physics::raycast(ray)) return hit->point;
    return std::nullopt;
}

// The payload is checked first, then the ground, then the object. A point that misses the ground
// therefore leaves the object where it was, and a missing object is noticed only when the ray
// hits.
void AndroidCommunicator::placeAtGroundPoint(const std::string& objectName, const std::string& payload) {
    const Vec3 screen = stringToPoint(payload);
    const auto ground = groundPoint(screen);
    if (!ground) return;
    require(objectName).transform().setPosition(*ground);
}

// ---- Application commands -----------------------------------------------------------------------

void AndroidCommunicator::quitGame() { Engine::current().host().quit(); }

void AndroidCommunicator::testLog(const std::string& payload) { Log::info(excerpt(payload)); }

void AndroidCommunicator::changeScene(const std::string& payload) {
    Engine::current().loadScene(parseInt(firstField(payload, "scene index")));
}

void AndroidCommunicator::onClose() {
    Engine::current().host().unload();
    // Disabled at once so that later commands of this frame find no receiver either.
    enabled = false;
    // This has to stay the last statement: the component may be gone once it is removed, so no
    // member may be used after it.
    gameObject().removeComponent(*this);
}

// ---- Stage set-up -------------------------------------------------------------------------------

void AndroidCommunicator::initEnvironment(const std::string& payload) {
    // The payload is "{background}_{weather}", so the background's name cannot itself contain "_".
    // Both fields are read before the stage is touched; "forest_5" gives the background "forest"
    // and weather 5.
    const auto f = split(payload, '_');
    const std::string& background = field(f, 0, "background");
    const std::int32_t weather = parseInt(field(f, 1, "weather"));

    auto sprite = DB::readSprite(background, 200);
    // The pictures are loaded before any object changes. A layer texture may be null, which the
    // loop below takes to mean that this background has no such layer.
    auto layers = {std::make_pair("BG_Layer2", db.readTex(background + "_Layer2")),
                   std::make_pair("BG_Layer3", db.readTex(background + "_Layer3"))};

    // Point filtering keeps pixels sharp when scaled. It is set on the texture itself, so it
    // applies to whatever else draws from the same texture.
    sprite->texture()->filterMode = FilterMode::Point;
    requireComponent<SpriteRenderer>(require("BG")).sprite = sprite;

    for (const auto& [name, tex] : layers) {
        GameObject& layer = require(name);
        if (tex) {
            requireComponent<SurfaceRenderer>(layer).material().mainTexture = tex;
            // A layer hidden by an earlier background without layers shows again.
            layer.setActive(true);
        } else {
            // Without hiding the layer, the picture of the previous background would go on
            // showing.
            layer.setActive(false);
        }
    }
    // Only 5 acts here; other values leave the snow generator as it is.
    if (weather == 5) startSnow();
}

void AndroidCommunicator::startSnow() {
    GameObject& weather = require("WeatherGenerator");
    Transform* snow = weather.transform().find("SnowGenerator");
    if (!snow) throw GameError("\"WeatherGenerator\" has no child \"SnowGenerator\"");
    snow->gameObject().setActive(true);
}

void AndroidCommunicator::initEnemyCenter(const std::string& payload) { placeAtGroundPoint("EnemyCenter", payload); }
void AndroidCommunicator::initPlayerCenter(const std::string& payload) { placeAtGroundPoint("PlayerCenter", payload); }
void AndroidCommunicator::setCPBallLocation(const std::string& payload) { placeAtGroundPoint("CPBall", payload); }

// One point from the host places both fortifications, mirrored about x = 0: a ground point of (4,
// 0, 2) puts "fortificationC" at x = 4 and "fortificationE" at x = -4, with the same y and z.
void AndroidCommunicator::setFortificationPosistion(const std::string& payload) {
    const auto ground = groundPoint(stringToPoint(payload));
    if (!ground) return;
    const Vec3 p = *ground;
    require("fortificationC").transform().setPosition(p);
    require("fortificationE").transform().setPosition({-p.x, p.y, p.z});
}

void AndroidCommunicator::showFortification(const std::string& payload) {
    const auto f = split(payload, '_');
    GameObject& fort = require(field(f, 0, "fortification"));
    const std::int32_t level = parseInt(field(f, 1, "level"));
    // Indexed by child number, so slots 0 and 1 stay null and must not be used.
    SpriteRenderer* parts[5] = {};
    // All three renderers are found before one is switched, so a missing child leaves the
    // fortification looking as it did.
    for (std::size_t i : {2u, 3u, 4u}) {
        Transform* child = fort.transform().child(i);
        if (!child) throw GameError(fort.name + " has no child " + std::to_string(i));
        parts[i] = &requireComponent<SpriteRenderer>(child->gameObject());
    }
    // Everything is switched off first, then the levels add up: level 1 shows child 4, level 2
    // children 4 and 2, level 3 all three. Zero or less shows none of them, and values above 3
    // look like 3.
    for (std::size_t i : {2u, 3u, 4u}) parts[i]->enabled = false;
    if (level >= 1) parts[4]->enabled = true;
    if (level >= 2) parts[2]->enabled = true;
    if (level >= 3) parts[3]->enabled = true;
}

// ---- Units --------------------------------------------------------------------------------------

void AndroidCommunicator::deployUnit(const std::string& payload) {
    // The payload is "{x}_{y}_{z}|{index},{image},{enemy},{list},{list},{air}". The description is
    // split at commas, so an image name may contain "_".
    const auto groups = split(payload, '|');
    const Vec3 screen = stringToPoint(field(groups, 0, "screen point"));
    const auto d = split(field(groups, 1, "unit description"), ',');
    // Asking for the last field first proves that the list is long enough, which the plain
    // indexing of d below depends on.
    field(d, 5, "air flag"); // all six description fields must be there
    const std::int32_t index = parseInt(d[0]);
    const std::string& image = d[1];
    const std::string& enemy = d[2];
    // Bad shooting-point lists fail here, before anything is created.
    UnitProperties::ShootingLists points = UnitProperties::parseShootingLists(d[3], d[4]);
    const std::string& air = d[5];

    // A screen point with no ground under it makes no unit and reports no error.
    const auto ground = groundPoint(screen);
    if (!ground) return;
    // A stage holds a bounded number of units: a deploy past it is refused before anything is made.
    if (units_.live() >= units_.limit())
        throw GameError("the stage holds " + std::to_string(units_.live()) + " units, the most it takes (stage.maxUnits)");

    GameObject& unit = instantiate("unitSprite", *ground, eulerToQuat({25, 0, 0}));
    // Registered right after creation, so the unit counts against the limit even if a later step
    // throws.
    units_.add(unit);
    auto& sr = requireComponent<SpriteRenderer>(unit);
    auto& props = requireComponent<UnitProperties>(unit);
    auto& anim = requireComponent<SpriteAnimator>(unit);

    // Only the exact text "1" makes an enemy. The names built here, such as "e3" or "c3", are how
    // later commands find the unit, and other code tells the sides apart by that first letter.
    if (enemy == "1") {
        sr.flipX = true;
        props.flipX = true;
        unit.name = "e" + formatInt(index);
        unit.tag = "enemy";
        // Enemy 0 gets the target arrow at once. The unit is shifted by its index further down,
        // but for index 0 that shift is zero, so the arrow still fits.
        if (index == 0) {
            Transform& arrow = require("arrowSprite").transform();
            arrow.setPosition(unit.transform().position());
            arrow.translate({0, 5, 0}, Space::Self);
        }
        sr.color = Color(1, 1, 1, 0); // enemies stay invisible until revealed or hit
    } else {
        unit.name = "c" + formatInt(index);
        unit.tag = "unit";
    }

    // A "1" anywhere in the field counts, not just a field equal to "1".
    if (air.find('1') != std::string::npos) {
        anim.isAir = true;
        anim.startFloating();
        unit.transform().setLocalScale({7, 7, 1});
    }

    // Taken before the shift below, so the stored position does not include the offset by index.
    anim.originalPosition = unit.transform().position();
    // Negated as a float: the index may be -2147483648, whose negation has no int32 value.
    unit.transform().translate({0, 0, -static_cast<float>(index)}, Space::Self);

    sr.sprite = DB::readSprite(image, 200);
    sr.sortingOrder = index;
    props.setShootingPos(std::move(points));

    // A picture set without one of these animations is allowed: the unit then gets an empty array
    // instead of an error.
    anim.atk1_anim = AnimatorHelper::loadImageAsAnimation(image + "_atk1").value_or(SpriteArray{});
    anim.atk2_anim = AnimatorHelper::loadImageAsAnimation(image + "_atk2").value_or(SpriteArray{});
    anim.idle_anim = AnimatorHelper::loadImageAsAnimation(image + "_idle").value_or(SpriteArray{});
    // Comes after idle_anim is filled, so that the idle state starts with this unit's own
    // pictures.
    anim.startIdle();
}

// Does not clear earlier outlines, so several units can be outlined until deselectAllUnit runs.
void AndroidCommunicator::selectUnit(const std::string& payload) {
    setMaterial(require(firstField(payload, "unit")), material(kOutline));
}

void AndroidCommunicator::deselectAllUnit() {
    const auto m = material(kDefault);
    for (const char* tag : {"unit", "enemy"})
        for (GameObject* obj : findWithTag(tag))
            if (auto* sr = obj->getComponent<SpriteRenderer>()) sr->material = m;
}

// The old outlines go first, since clearing them afterwards would take the new one away as well.
// The payload is read only after that, so a bad index leaves no unit outlined.
void AndroidCommunicator::switchTarget(const std::string& payload) {
    deselectAllUnit();
    Log::info("switchTarget:" + excerpt(payload));
    // The host sends only the number: "2" looks for "e2", the name that deployUnit gave that
    // enemy.
    GameObject& target = require("e" + formatInt(parseInt(firstField(payload, "index"))));
    setMaterial(target, material(kOutline));
    Transform& arrow = require("arrowSprite").transform();
    arrow.setPosition(target.transform().position());
    arrow.translate({0, 5, 0}, Space::Self);
}

void AndroidCommunicator::cleanAllEnemy() {
    for (GameObject* obj : findWithTag("enemy")) {
        Log::info(obj->name);
        // Both the tag and the name must match; a tagged object whose name does not begin with "e"
        // stays.
        if (startsWith(obj->name, "e")) destroy(*obj);
    }
}

void AndroidCommunicator::showAllEnemy() {
    deselectAllUnit();
    for (GameObject* obj : findWithTag("enemy"))
        if (startsWith(obj->name, "e")) requireComponent<Animation>(*obj).play();
}

void AndroidCommunicator::moveForward(const std::string& payload) {
    requireComponent<SpriteAnimator>(require(firstField(payload, "unit"))).moveForward();
}

void AndroidCommunicator::moveBackward(const std::string& payload) {
    requireComponent<SpriteAnimator>(require(firstField(payload, "unit"))).startDelayBackward(1);
}

// The payload is "{unit}_{image}": "c2_tank" gives unit c2 the picture "tank_wreck". Only the
// picture changes here; setUnitDie also tells the animator.
void AndroidCommunicator::presetUnitDie(const std::string& payload) {
    const auto f = split(payload, '_');
    GameObject& unit = require(field(f, 0, "unit"));
    const std::string& image = field(f, 1, "image");
    auto& sr = requireComponent<SpriteRenderer>(unit);
    sr.sprite = DB::readSprite(image + "_wreck", 200);
}

void AndroidCommunicator::setUnitDie(const std::string& payload) {
    presetUnitDie(payload);
    // Field 0 can be indexed directly because presetUnitDie has just read it from the same payload
    // and would have thrown if it were missing.
    requireComponent<SpriteAnimator>(require(split(payload, '_')[0])).setDie();
}

void AndroidCommunicator::setUnitRevive(const std::string& payload) {
    requireComponent<SpriteAnimator>(require(firstField(payload, "unit"))).startIdle();
}

} // namespace gv
