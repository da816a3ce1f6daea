// A unit's scripted walks: out to lay a mine and back, in front of another unit, and back to the
// place it was deployed at. Each is a timed sequence of the unit's SpriteAnimator that nothing
// cancels; it ends with its last step or when the unit's object goes away.
#include "animation/SpriteAnimator.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/random.hpp"
#include "platform/io/resources.hpp"

namespace gv {

namespace {
constexpr double kWalkStepWait = 0.01; // one frame at any usual frame rate

/// The active scene object with that name, or a GameError that ends the motion.
GameObject& motionObject(const std::string& name, const char* role) {
    GameObject* obj = find(name);
    if (!obj) throw GameError(std::string("no ") + role + " \"" + name + "\" for the motion");
    return *obj;
}

void stepToward(Transform& t, const Vec3& point, float maxStep) {
    t.setPosition(moveTowards(t.position(), point, maxStep));
}

/// The mine shows the picture at resource path `path`; without one it keeps its template's picture.
void showMinePicture(GameObject& mine, const std::string& path) {
    auto* sr = mine.getComponentInChildren<SpriteRenderer>();
    if (!sr) {
        Log::error("SpriteAnimator: the mine template has no sprite renderer; mine " + path + " shows nothing");
        return;
    }
    const float ppu = sr->sprite ? sr->sprite->pixelsPerUnit : 100.0f;
    try {
        sr->sprite = std::make_shared<Sprite>(*Engine::current().resources().sprite(path, ppu));
    } catch (const GameError& e) {
        Log::error("SpriteAnimator: mine " + path + " keeps the default picture: " + e.what());
    }
}
} // namespace

void SpriteAnimator::startMotion(Sequence motion) {
    std::erase_if(motions_, [](SequenceHandle h) { return !isRunning(h); });
    const auto most = static_cast<int>(Engine::current().settings().number("stage.maxMotionsPerUnit"));
    if (static_cast<int>(motions_.size()) >= most)
        throw GameError(gameObject().name + " already runs " + std::to_string(motions_.size()) +
                        " motions, the most at once (stage.maxMotionsPerUnit)");
    motions_.push_back(startSequence(std::move(motion)));
}

void SpriteAnimator::startLayMine(const std::string& mineName) { startMotion(moveToCenter(mineName)); }

void SpriteAnimator::startMoveToUnit(const std::string& unitName) { startMotion(moveTotheFrontofUnit(unitName)); }

void SpriteAnimator::startMoveBacktoOrigin() { startMotion(moveBacktoOrigin()); }

Sequence SpriteAnimator::moveToCenter(std::string mineName) {
    const Vec3 center = motionObject("EnemyCenter", "scene object").transform().position();
    const int a = Random::range(-5, 5);
    const int b = Random::range(-2, 2);
    // The mine point lies near the centre line (x = b), at the enemy centre's height and depth.
    Vec3 tPos(static_cast<float>(b), center.y + static_cast<float>(a), center.z);
    const Vec3 oPos = transform().position();
    const float dis = glm::distance(oPos, tPos);
    const int n = 30;
    for (int i = 0; i < n; ++i) {
        if (i == n / 2) {
            tPos = oPos; // turn back
            GameObject& mine = instantiate("mine", transform().position(), Quat(1, 0, 0, 0));
            // Named first: the host finds it by this name even when its picture is missing.
            mine.name = mineName;
            showMinePicture(mine, mineName);
        }
        stepToward(transform(), tPos, dis / (n / 2));
        co_await wait(kWalkStepWait);
    }
}

Sequence SpriteAnimator::moveTotheFrontofUnit(std::string targetName) {
    const Vec3 tPos = motionObject(targetName, "unit").transform().position() - Vec3(5, 0, 0);
    renderer().sortingOrder = 1;
    const float dis = glm::distance(transform().position(), tPos);
    const int n = 5;
    for (int i = 0; i < n; ++i) {
        stepToward(transform(), tPos, dis / n);
        co_await wait(kWalkStepWait);
    }
}

Sequence SpriteAnimator::moveBacktoOrigin() {
    const Vec3 tPos = originalPosition;
    renderer().sortingOrder = 0;
    const float dis = glm::distance(transform().position(), tPos);
    const int n = 5;
    for (int i = 0; i < n; ++i) {
        stepToward(transform(), tPos, dis / n);
        co_await wait(kWalkStepWait);
    }
}

} // namespace gv
