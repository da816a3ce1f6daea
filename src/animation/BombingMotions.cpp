// A plane's two bombing motions: the dive (down across the centre line, one bomb flown to the
// target, pull up) and the level bombing run (bombs dropped past the centre line, or over the
// target for a single bomb). Both take the plane 72 units behind its start halfway through, so that
// it flies back into the picture and ends where it began.
#include "animation/SpriteAnimator.hpp"

#include "effects/Drop.hpp"
#include "effects/dropToTarget.hpp"
#include "platform/components/audio.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/random.hpp"
#include "platform/io/resources.hpp"

#include <cmath>

namespace gv {

namespace {
constexpr const char* kPassBySound = "Audio/plane_passby_layer_03_c";
constexpr Quat kNoRotation{1, 0, 0, 0};

/// A motion's step interval: a third of the animators' frame interval.
double motionStep() { return std::stod(formatNumber(SpriteAnimator::SecsPerFrame)) / 3; }

std::string formatPosition(const Vec3& p) {
    return "(" + formatNumber(p.x) + ", " + formatNumber(p.y) + ", " + formatNumber(p.z) + ")";
}

/// Bombs of an enemy plane face its way.
void mirrorSprite(GameObject& bomb) {
    if (auto* sr = bomb.getComponentInChildren<SpriteRenderer>()) sr->flipX = true;
}

/// The plane's pass-by sound on its own sound player; a missing player or clip only costs the sound.
void playPassBy(GameObject& plane) {
    auto* source = plane.getComponent<AudioSource>();
    if (!source) {
        Log::error("SpriteAnimator: " + plane.name + " has no sound player for the dive");
        return;
    }
    try {
        source->playOneShot(Engine::current().resources().clip(kPassBySound));
    } catch (const GameError& e) {
        Log::error("SpriteAnimator: dive of " + plane.name + " without its sound: " + e.what());
    }
}
} // namespace

void SpriteAnimator::startDiveBomb(const std::string& attackerName, const std::string& targetName,
                                   const std::string& weaponIndex) {
    startMotion(diveBombing(attackerName, targetName, weaponIndex));
}

void SpriteAnimator::startBombing(const std::string& attackerName, const std::string& targetName,
                                  const std::string& numBomb, const std::string& weaponIndex) {
    startMotion(bombing(attackerName, targetName, numBomb, weaponIndex));
}

Sequence SpriteAnimator::diveBombing(std::string attackerName, std::string targetName, std::string weaponIndex) {
    GameObject* attacker = find(attackerName);
    if (!attacker) throw GameError("no attacker \"" + attackerName + "\" for the dive");
    const Vec3 oPosition = attacker->transform().position();
    const int n = 50;
    int x = 3;
    int y = 1;
    int zRot = 10;
    bool droppedBomb = false;
    bool enemyAttack = false;
    if (startsWith(attackerName, "e")) {
        x = -3;
        zRot = -10;
        enemyAttack = true;
    }

    playPassBy(gameObject());
    transform().setEulerAngles({25, 0, static_cast<float>(zRot)});
    for (int i = 0; i < n; ++i) {
        Log::debug(formatInt(i) + "-->" + gameObject().name + ":" + formatPosition(transform().position()));
        transform().translate({static_cast<float>(-x), static_cast<float>(-y), 0}, Space::Self);
        co_await wait(motionStep());
        if (i == n / 2) {
            // Out of the picture behind the start, then level flight back to it.
            y = 0;
            transform().setPosition({oPosition.x + static_cast<float>((n / 2 - 1) * x), oPosition.y, oPosition.z});
            transform().setEulerAngles({25, 0, 0});
        }
        const float wx = transform().position().x;
        if (enemyAttack ? wx > 0 : wx < 0) {
            // Past the centre line: pull up, and release the one bomb.
            y = -1;
            transform().setEulerAngles({25, 0, static_cast<float>(-zRot)});
            if (!droppedBomb) {
                GameObject& bomb = instantiate("DiveBomb", transform().position(), kNoRotation);
                droppedBomb = true;
                if (enemyAttack) mirrorSprite(bomb);
                requireComponent<dropToTarget>(bomb).setTarget(attackerName, targetName, weaponIndex);
            }
        }
    }
}

Sequence SpriteAnimator::bombing(std::string attackerName, std::string targetName, std::string Bomb,
                                 std::string weaponIndex) {
    GameObject* target = find(targetName);
    if (!target) throw GameError("no target \"" + targetName + "\" for the bombing run");
    const Vec3 targetPos = target->transform().position();
    const Vec3 oPosition = transform().position();
    const int n = 50;
    int x = 3;
    const std::int32_t numBomb = parseInt(Bomb);
    std::int32_t BombCounter = numBomb;
    bool enemyAttack = false;
    if (startsWith(attackerName, "e")) {
        x = -3;
        enemyAttack = true;
    }

    for (int i = 0; i < n; ++i) {
        transform().translate({static_cast<float>(-x), 0, 0}, Space::Self);
        co_await wait(motionStep());
        if (i == n / 2)
            transform().setPosition({oPosition.x + static_cast<float>((n / 2 - 1) * x), oPosition.y, oPosition.z});

        const float wx = transform().position().x;
        // Several bombs fall one per step past the centre line; a single bomb falls over the target.
        const bool release = numBomb != 1 ? (enemyAttack ? wx > 0 : wx < 0)
                                          : (targetPos.x - 3 <= wx && wx <= targetPos.x + 3);
        if (!release || BombCounter < 1) continue;

        GameObject& bomb = instantiate("DropBomb", transform().position(), kNoRotation);
        int r = 0;
        if (enemyAttack) mirrorSprite(bomb);
        else r = Random::range(-5, 5);
        bomb.transform().translate({0, 0, std::trunc(targetPos.z + static_cast<float>(r))}, Space::Self);
        if (--BombCounter == 0) {
            auto& drop = requireComponent<Drop>(bomb);
            drop.isLast = true;
            drop.setTarget(attackerName, targetName, weaponIndex);
        }
    }
}

} // namespace gv
