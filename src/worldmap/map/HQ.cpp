/*
 * Runs the capture countdown of one map cell. The first capture tick shows a copy of the timer
 * label and registers a periodic check; each tick then takes points off and rewrites the label.
 * The check and the ticks share the points and the time of the last tick, by which the check ends
 * a stalled capture. Reaching zero and stalling end alike: label gone, points full, check
 * unregistered. The owner is not changed here.
 */
#include "worldmap/map/HQ.hpp"

#include "platform/components/render.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_error.hpp"
#include "worldmap/model/EventUpdate.hpp"
#include "worldmap/model/TemplateLink.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gv {

namespace {
// Every text mesh of the timer object (a label and its shadow) shows the countdown.
void setLabels(Transform& t, const std::string& s) {
    for (auto* mesh : t.gameObject().getComponents<TextMesh>()) mesh->text = s;
    for (Transform* child : t.children()) setLabels(*child, s);
}
} // namespace

HQ::HQ(Side occupied_, Vec2i location_, Vec3 mapLocation_)
    : occupied(occupied_), location(location_), mapLocation(mapLocation_) {
    if (!Engine::exists()) return;
    Scene* scene = Engine::current().scene();
    if (!scene) return;
    if (GameObject* assets = scene->findAny("AssetTemplate"))
        if (Transform* t = assets->transform().find("TextTemplate")) TextTemplate = &t->gameObject();
}

HQ::~HQ() {
    if (joinedTick_) EventUpdate::removeOnUpdate(this);
}

std::string HQ::timerText(std::int32_t p) {
    const std::int32_t h = p / 360000;
    // 30000 points give h = 0 and q = 300, so the text is "00:05:00".
    const std::int32_t q = (p / 100) % 3600;
    const std::int32_t m = q / 60;
    const std::int32_t s = q % 60;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, m, s);
    return buf;
}

void HQ::startCapture() {
    GameObject* templ = TextTemplate.get();
    // Thrown before any state changes, so the next capture tick tries to start again.
    if (!templ) throw GameError("HQ (" + std::to_string(location.x) + ", " + std::to_string(location.y) +
                                "): no timer text template (AssetTemplate/TextTemplate)");
    GameObject& copy = copyObject(*templ);
    copy.setActive(true);
    text = &copy;
    copy.transform().setPosition(mapLocation);
    copy.transform().setPosition(copy.transform().position() + Vec3(0, 0.75f, 0));
    isBeingCapturing = true;
    if (!joinedTick_) {
        // A weak pointer, so the registered callback does not keep the HQ alive.
        std::weak_ptr<HQ> self = weak_from_this();
        EventUpdate::addOnUpdate(this, [self] {
            if (auto hq = self.lock()) hq->onUpdate();
        });
        joinedTick_ = true;
    }
}

void HQ::beingCaptured(double seconds) {
    if (!isBeingCapturing) {
        startCapture();
        carry_ = 0;
    }
    carry_ += std::max(0.0, seconds) * 100;
    // The small addend offsets rounding: 0.29 * 100 comes out just under 29 and would otherwise
    // lose a point.
    const auto points = static_cast<std::int32_t>(std::floor(carry_ + 1e-6));
    carry_ = std::max(0.0, carry_ - points);
    lastProgress_ = Engine::exists() ? Time::time() : 0;
    tickInterval_ = seconds;
    const std::int32_t p = currentOccupyPoint -= points;
    if (GameObject* label = text.get()) setLabels(label->transform(), timerText(p));
    // Resets the points at once, so after the last tick they read full, not zero.
    if (currentOccupyPoint <= 0) cancelCapturing();
}

void HQ::cancelCapturing() {
    if (GameObject* label = text.get()) destroy(*label);
    text = ObjectRef();
    isBeingCapturing = false;
    preOccupyPoint = occupyPoint;
    currentOccupyPoint = occupyPoint;
    if (joinedTick_) {
        EventUpdate::removeOnUpdate(this);
        joinedTick_ = false;
    }
}

void HQ::onUpdate() {
    const std::int32_t now = currentOccupyPoint;
    if (preOccupyPoint != now) {
        preOccupyPoint = now;
        return;
    }
    // Unchanged points alone prove nothing: a 0.004 s tick may take no whole point, so the time
    // decides too.
    if (Time::time() - lastProgress_ > 2 * tickInterval_ + Time::deltaTime() + 1e-9) cancelCapturing();
}

} // namespace gv
