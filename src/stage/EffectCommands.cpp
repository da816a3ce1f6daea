// The battle stage's outcome commands: explosions, fires and smoke on units, misses, hit flashes with
// their sounds, guard and support effects, the capture-point effect, damage and text popups on the
// canvas, speech bubbles and dropped items. None of them sends a host message.
#include "stage/AndroidCommunicator.hpp"

#include "animation/SpriteAnimator.hpp"
#include "assets/AudioLoader.hpp"
#include "effects/CP_Movement.hpp"
#include "platform/components/animation.hpp"
#include "platform/components/camera.hpp"
#include "platform/components/particles.hpp"
#include "platform/components/render.hpp"
#include "platform/components/ui.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/random.hpp"
#include "platform/core/text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace gv {

namespace {

using AC = AndroidCommunicator;

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kYellow{1, 0.9215686f, 0.0156863f, 1}; // 255, 235, 4
constexpr Color kBlue{0, 0, 1, 1};
constexpr Color kGreenText{0, 1, 0, 1};

constexpr const char* kPopupSuffix = "_hitPopupText";
constexpr const char* kPopupState = "popupText_anim";

// A host text that a label shows, bounded by the setting stage.maxTextLength (bytes): a longer one
// is cut at a character boundary, with a warning in the log. Drawing a text costs time and memory
// in its length, and one label of many kilobytes stalls the frame.
std::string boundedText(const std::string& text, const char* command) {
    const auto max = static_cast<std::size_t>(Engine::current().settings().number("stage.maxTextLength"));
    if (text.size() <= max) return text;
    std::size_t cut = max;
    // Not inside a UTF-8 sequence: step back over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    Log::warning(std::string(command) + ": a text of " + std::to_string(text.size()) +
              " bytes is cut to " + std::to_string(cut) + " (stage.maxTextLength)");
    return text.substr(0, cut);
}

Quat euler(float x, float y, float z) { return eulerToQuat({x, y, z}); }

// Returns a copy, so the point stays usable after the object moves or is removed.
Vec3 positionOf(const std::string& name) { return require(name).transform().position(); }

// Takes the object and not its name, so that startFortHitAnimation can use it on parts whose names
// are not unique.
SpriteAnimator& animatorOf(GameObject& unit) {
    auto* a = unit.getComponent<SpriteAnimator>();
    if (!a) throw GameError(unit.name + " has no SpriteAnimator");
    return *a;
}

Transform& childOf(GameObject& obj, std::size_t i) {
    // Children are counted from 0; an index past the last one ends in the error below.
    Transform* c = obj.transform().child(i);
    if (!c) throw GameError(obj.name + " has no child " + std::to_string(i));
    return *c;
}

/// The popup's label: its child "Text" with a UI text.
Text& popupText(GameObject& popup) {
    Transform* t = popup.transform().find("Text");
    if (!t) throw GameError(popup.name + " has no child \"Text\"");
    return requireComponent<Text>(t->gameObject());
}

/// Places a UI element so that its pivot lies on a screen point, whatever its anchors.
void placeOnScreen(UIElement& e, Vec2 point) {
    // The parent's rectangle is the basis of the sum, so the element must be under its final
    // parent before this is called.
    const Rect pr = e.parentRect();
    const Vec2 anchor{pr.x + (e.anchorMin.x + (e.anchorMax.x - e.anchorMin.x) * e.pivot.x) * pr.w,
                      pr.y + (e.anchorMin.y + (e.anchorMax.y - e.anchorMin.y) * e.pivot.y) * pr.h};
    // In a parent of 800 by 600 at (0, 0), an element with anchors from (0, 0) to (1, 1) and a
    // pivot of (0.5, 0.5) has its anchor at (400, 300). For the screen point (500, 200) the
    // anchored position becomes (100, -100).
    e.anchoredPosition = point - anchor;
}

/// Every scene object with that name (inactive ones too) that is not being removed.
std::vector<GameObject*> objectsNamed(const Scene& scene, const std::string& name) {
    // A separate list, so callers can destroy the objects while walking it without disturbing the
    // scene's own. The pointers don't own their objects.
    std::vector<GameObject*> out;
    for (auto& o : scene.objects())
        if (o->name == name && !o->pendingDestroy()) out.push_back(o.get());
    return out;
}

/// The first object with that name that stays: one removed earlier in this frame (a marker removed
/// by the command before) no longer counts as existing.
GameObject* lasting(const Scene& scene, const std::string& name) {
    auto all = objectsNamed(scene, name);
    return all.empty() ? nullptr : all.front();
}

} // namespace

// ---- Explosions and fires -----------------------------------------------------------------------

void AndroidCommunicator::startExplosion(const std::string& payload) {
    const std::string unit = firstField(payload, "unit");
    const Vec3 p = positionOf(unit);
    // The unit and the camera's animation are both found before the effects are made, so a failure
    // of either leaves no blast or fire behind.
    auto& shake = requireComponent<Animation>("Main Camera");
    GameObject& blast = instantiate("WFXMR_ExplosiveSmokeGround Big", p, Quat(1, 0, 0, 0));
    blast.transform().translate({0, 0, -2});
    GameObject& fire = instantiate("WFXMR_Fire Natural Circle (Black Smoke)", p, euler(-90, 0, 0));
    // The name ties the fire to its unit, "DeadFire_e3" for "e3"; removeDeadFire builds the same
    // name, so the two must change together.
    fire.name = "DeadFire_" + unit;
    shake.play();
}

void AndroidCommunicator::removeDeadFire(const std::string& payload) {
    // A unit that exploded twice has two fires by this name; both go.
    const std::string name = "DeadFire_" + firstField(payload, "unit");
    // With no such fire the list is empty and the command does nothing.
    for (GameObject* fire : objectsNamed(gameObject().scene(), name)) destroy(*fire);
}

void AndroidCommunicator::startFragmentExplosion(const std::string& payload) {
    const Vec3 p = positionOf(firstField(payload, "unit"));
    // Whole-number arguments, so the blast is shifted by whole units.
    const float dx = static_cast<float>(Random::range(-5, 5));
    const float dy = static_cast<float>(Random::range(-5, 5));
    GameObject& fx = instantiate("WFXMR_Explosion StarSmoke", {p.x + dx, p.y + dy, p.z}, Quat(1, 0, 0, 0));
    fx.transform().translate({0, 0, -5});
}

void AndroidCommunicator::cleanAllFire() {
    // Goes by the tag and not the name, so the fires needn't follow any naming rule to be found.
    for (GameObject* fire : gameObject().scene().findWithTagAny("Fire")) destroy(*fire);
}

void AndroidCommunicator::missVFX(const std::string& payload) {
    const Vec3 p = positionOf(firstField(payload, "unit"));
    const float rx = Random::range(4.0f, 6.0f);
    const float ry = Random::range(3.0f, 4.5f);
    // An angle over the full circle. With the two radii it gives a point on an ellipse round the
    // unit, from 3 to 6 units away, so a miss is never drawn on the unit's centre. An angle of 0
    // with rx = 5 puts it 5 units along x.
    const float t = Random::range(0.0f, 6.2831855f);
    instantiate("GunMissVFX_BIG", p + Vec3(rx * std::cos(t), ry * std::sin(t), 0), Quat(1, 0, 0, 0));
}

// ---- Lasting status markers ---------------------------------------------------------------------

void AndroidCommunicator::startWhiteSmoke(const std::string& payload) {
    const std::string unit = firstField(payload, "unit");
    const std::string name = unit + "_smoke";
    // A second command for the same unit does nothing, which keeps it to one smoke. The test comes
    // before the unit is looked up, so the repeat succeeds even when the unit is gone.
    if (lasting(gameObject().scene(), name)) return;
    const Vec3 p = positionOf(unit);
    instantiate("White_Smoke", p, euler(0, 0, 0)).name = name;
}

void AndroidCommunicator::startStatusFire(const std::string& payload) {
    const std::string unit = firstField(payload, "unit");
    const std::string name = unit + "_fire";
    // Same rule as for the smoke, under its own suffix, so one unit can have both at once. A fire
    // removed earlier in the frame doesn't block a new one.
    if (lasting(gameObject().scene(), name)) return;
    const Vec3 p = positionOf(unit);
    GameObject& fire = instantiate("Status_Fire", p, euler(0, 0, 0));
    fire.transform().translate({0, 0, -1});
    // The host removes the fire by this full name through removeStatusObject: "e3_fire" for the
    // unit "e3".
    fire.name = name;
}

void AndroidCommunicator::removeStatusObject(const std::string& payload) {
    // The whole payload is the object's name: the names of smokes and fires contain "_".
    Log::info(excerpt(payload));
    destroy(require(payload));
}

// ---- Hits ---------------------------------------------------------------------------------------

void AndroidCommunicator::playHit(GameObject& unit, const std::string& small) {
    // Found first, so an object without an animator fails before a flash, explosion or sound is
    // started.
    SpriteAnimator& animator = animatorOf(unit);
    const Vec3 p = unit.transform().position();
    animator.hitColorChange(kRed);
    animator.startGetHitAnimation();

    const float dx = static_cast<float>(Random::range(-2, 2));
    const float dy = static_cast<float>(Random::range(-2, 2));
    GameObject& fx = instantiate("hit_explosion", {p.x + dx, p.y + dy, p.z}, euler(25, 0, 0));
    fx.transform().translate({0, 0, -1});
    // One random factor for all three axes, applied to the template's own scale, so the explosion
    // varies in size but keeps its proportions.
    fx.transform().setLocalScale(fx.transform().localScale() * Random::range(0.5f, 0.8f));

    std::string sound;
    // A draw of 3 gives "tank_hit_small2_03.wav". The "0" is fixed text, so the numbers have to
    // stay below 10.
    if (small == "1") sound = "tank_hit_small2_0" + formatInt(Random::range(1, 5)) + ".wav";
    else sound = "tank_hit_small_0" + formatInt(Random::range(1, 9)) + ".wav";
    requireComponent<AudioLoader>(fx).playAudioFile(sound);
}

void AndroidCommunicator::startHitAnimation(const std::string& payload) {
    const auto f = split(payload, '_');
    GameObject& unit = require(field(f, 0, "unit"));
    const std::string& small = field(f, 1, "small");
    // The unit is passed as an object; playHit does no lookup by name.
    playHit(unit, small);
}

void AndroidCommunicator::startFortHitAnimation(const std::string& payload) {
    GameObject& fort = require(firstField(payload, "fortification"));
    // The parts are hit as objects, so part names need not be unique or free of "_".
    std::array<GameObject*, 3> parts{};
    // The parts are children 2, 3 and 4 of the fortification. This first pass only checks them:
    // the result of animatorOf is dropped and the call is there for its error, so a faulty part is
    // reported before any part is hit.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        parts[i] = &childOf(fort, i + 2).gameObject();
        animatorOf(*parts[i]);
    }
    // "0" selects the large set of sounds, as would anything other than "1".
    for (GameObject* part : parts) playHit(*part, "0");
}

// ---- Guard, capture points, support -------------------------------------------------------------

void AndroidCommunicator::startGuardAnimation(const std::string& payload) {
    const Vec3 p = positionOf(firstField(payload, "unit"));
    GameObject& guard = instantiate("CFX2_Guard", p, euler(0, 0, 0));
    guard.transform().setLocalScale({4, 4, 4});
    // The shift comes before the turn, while the effect's axes still agree with the scene's, so it
    // runs along x. After the turn a shift along its own axes would go another way.
    guard.transform().translate({-2, 0, 0});
    guard.transform().setEulerAngles({-10, 60, -15});
}

void AndroidCommunicator::startGetCPVFX(const std::string& payload) {
    const auto f = split(payload, '_');
    const Vec3 p = positionOf(field(f, 0, "unit"));
    const float speed = parseFloat(field(f, 1, "speed"));
    // Looked up before the effect is made, so a stage without the ball gets no effect that has
    // nowhere to go.
    GameObject& ball = require("CPBall");
    GameObject& fx = instantiate("CP_VFX", p, euler(25, 0, 0));
    auto& move = requireComponent<CP_Movement>(fx);
    // The movement gets the ball itself and not a copy of its position, unlike the bullets and
    // rockets.
    move.targetObject = &ball;
    move.speed = speed;
}

void AndroidCommunicator::startHealing(const std::string& payload) {
    struct Kind {
        const char* effect;
        // Null for an effect that doesn't flash the unit.
        const Color* flash;
    };
    // The host's kind number is the index here, so the order is part of the protocol: kind 8 is
    // the infantry regain effect with a blue flash. New kinds belong at the end, and the range in
    // the error text below must follow.
    static const std::array<Kind, 11> kinds{{
        {"PS_ww2_Effect_ammo_regain_01", &kYellow},
        {"PS_ww2_Effect_armor_up_01", nullptr},
        {"PS_ww2_Effect_avoid_rate_up_01", nullptr},
        {"PS_ww2_Effect_critical_damage_up_01", nullptr},
        {"PS_ww2_Effect_critical_hit_rate_up_01", nullptr},
        {"PS_ww2_Effect_explosion_up_01", nullptr},
        {"PS_ww2_Effect_fortification_up_01", nullptr},
        {"PS_ww2_Effect_hit_rate_up_01", nullptr},
        {"PS_ww2_Effect_infantry_hp_regain_01", &kBlue},
        {"PS_ww2_Effect_peneration_up_01", nullptr},
        {"PS_ww2_Effect_vehicle_hp_regain_01", &kBlue},
    }};
    const auto f = split(payload, '_');
    GameObject& unit = require(field(f, 0, "unit"));
    const std::int32_t kind = parseInt(field(f, 1, "kind"));
    // Both ends are checked before the conversion to an unsigned index, which would turn a
    // negative kind into a huge one.
    if (kind < 0 || kind >= static_cast<std::int32_t>(kinds.size()))
        throw GameError("support effect kind " + formatInt(kind) + " is not one of 0 to 10");
    const Kind& k = kinds[static_cast<std::size_t>(kind)];
    const Vec3 p = unit.transform().position();
    // The animator is needed for the flash alone, so the other kinds also work on a unit without
    // one.
    if (k.flash) animatorOf(unit).hitColorChange(*k.flash);

    GameObject& fx = instantiate(k.effect, p, euler(-65, 0, 0));
    // The drawing order is set on the effect and separately on its first three children, so every
    // template in the table needs at least three children, each with a ParticleSystem.
    requireComponent<ParticleSystem>(fx).sortingOrder = 10;
    childOf(fx, 1).translate({0, 5, 0});
    for (std::size_t i = 0; i < 3; ++i)
        requireComponent<ParticleSystem>(childOf(fx, i).gameObject()).sortingOrder = 10;
}

// ---- Popups -------------------------------------------------------------------------------------

GameObject& AndroidCommunicator::createPopup(const std::string& templatePath, Vec2 screenPoint) {
    Transform& canvas = require("Canvas").transform();
    GameObject& popup = instantiate(templatePath);
    popups_.add(popup);
    popup.transform().setParent(&canvas, false);
    placeOnScreen(requireComponent<UIElement>(popup), screenPoint);
    return popup;
}

void AndroidCommunicator::startAccumulativeHitPointPopupText(const std::string& payload) {
    const auto f = split(payload, '_');
    GameObject& unit = require(field(f, 0, "unit"));
    const std::int32_t amount = parseInt(field(f, 1, "amount"));
    const Vec3 s = camera().worldToScreenPoint(unit.transform().position());
    const std::string name = unit.name + kPopupSuffix;

    GameObject* popup = lasting(gameObject().scene(), name);
    std::int64_t previous = 0;
    if (!popup) {
        const float rx = Random::range(-5.0f, 5.0f);
        const float ry = Random::range(-5.0f, 5.0f);
        popup = &createPopup("PopupText", {s.x + rx, s.y + ry});
        popup->name = name;
    } else {
        // Everything that can fail comes first, so a failed command changes nothing.
        Canvas& order = requireComponent<Canvas>(*popup);
        Text& label = popupText(*popup);
        previous = parseInt(label.text);
        UIElement& place = requireComponent<UIElement>(*popup);
        Animation& anim = requireComponent<Animation>(label.gameObject());
        order.sortingOrder += 1;
        const float rx = Random::range(-5.0f, 5.0f);
        placeOnScreen(place, {s.x + rx, s.y});
        anim.play(kPopupState);
    }
    // The total stays a 32-bit integer, so the next hit can read it back: it stops at the ends of
    // that range instead of growing past them.
    const std::int64_t total = std::clamp<std::int64_t>(previous + amount, INT32_MIN, INT32_MAX);
    popupText(*popup).text = formatInt(total);
}

void AndroidCommunicator::startPopupText(const std::string& payload) {
    const auto f = split(payload, '_');
    GameObject& unit = require(field(f, 0, "unit"));
    // The text ends at the first "_", since the payload is split there; what follows is ignored.
    const std::string text = boundedText(field(f, 1, "text"), "startPopupText");
    const Vec3 s = camera().worldToScreenPoint(unit.transform().position());
    const float rx = Random::range(-5.0f, 5.0f);
    const float ry = Random::range(-5.0f, 5.0f);
    const Vec2 at{s.x + rx, s.y + ry};

    // These two words have templates of their own, whose labels are left as they are. The
    // comparison is exact, so "critical" is shown as ordinary text.
    if (text == "Critical") {
        createPopup("PopupText_Critical", at);
    } else if (text == "Penetrated") {
        createPopup("PopupText_Penetrated", at);
    } else {
        // Not renamed, so these popups stay separate and don't join the unit's running total.
        GameObject& popup = createPopup("PopupText", at);
        Text& label = popupText(popup);
        label.text = text;
        if (text == "+1") label.color = kGreenText;
    }
}

void AndroidCommunicator::showSpeechBubble(const std::string& payload) {
    const auto f = split(payload, '_');
    GameObject& unit = require(field(f, 0, "unit"));
    const std::string text = boundedText(field(f, 1, "text"), "showSpeechBubble");
    Transform& ut = unit.transform();
    GameObject& bubble = instantiate("SpeechBubble", ut.position(), ut.rotation(), &ut);
    bubbles_.add(bubble);
    bubble.transform().setLocalScale({0.5f, 0.5f, 1});
    bubble.transform().setLocalPosition({0, 0.65f, -0.1f});
    if (auto* label = bubble.getComponentInChildren<TextMesh>()) label->text = text;
    else if (auto* uiLabel = bubble.getComponentInChildren<Text>()) uiLabel->text = text;
    else throw GameError("\"SpeechBubble\" has no text label");
}

void AndroidCommunicator::dropItem(const std::string& payload) {
    // Reading the index as a number and writing it out again refuses a payload that isn't one. "3"
    // gives the position of "e3", so that unit must still exist when its item drops.
    const Vec3 p = positionOf("e" + formatInt(parseInt(firstField(payload, "index"))));
    instantiate("DropItem", p, euler(25, 0, 0));
}

} // namespace gv
