#pragma once
// Animates a battle-stage unit's sprite: frame loops (idle, attack 1, attack 2), floating of air
// units, the fall of a shot-down air unit, the hit shake, colour flashes and the step forward/back.
#include "animation/AnimatorHelper.hpp"
#include "platform/components/render.hpp"
#include "platform/core/registry.hpp"

#include <cstdint>
#include <functional>

namespace gv {

enum class AnimType : std::int32_t { IDLE = 0, ATK1 = 1, ATK2 = 2 };

class SpriteAnimator : public Behaviour {
public:
    using Function = std::function<void()>;

    SpriteArray atk1_anim;
    SpriteArray atk2_anim;
    SpriteArray idle_anim;
    Vec3 originalPosition{0};
    SequenceHandle atkSequence;
    SequenceHandle idleSequence;
    SequenceHandle floatSequence;
    bool isAir = false;
    bool isFloatingUp = false;
    std::int32_t maxFloatValue = 5;
    std::int32_t currentFloatValue = 0;
    /// Frame interval of every animator, and the time base of floating and falling.
    static inline float SecsPerFrame = 0.1f;
    bool isAttacking = false;

    void setAtk1(SpriteArray sprites) { atk1_anim = std::move(sprites); }
    void setAtk2(SpriteArray sprites) { atk2_anim = std::move(sprites); }
    void setIdle(SpriteArray sprites) { idle_anim = std::move(sprites); }

    void startAtk1();
    void startAtk2();
    void startIdle();
    void startFloating();
    void setDie();
    void startFallen();
    void setIsAir(bool air) { isAir = air; }
    bool getIsAir() const { return isAir; }
    void startGetHitAnimation();
    /// Tints the sprite now and back to white 0.3 s later.
    void hitColorChange(const Color& color);
    void turnWrite();
    void moveForward();
    void moveBackward();
    void startDelayBackward(float sec);
    void cancelSequences();

    // The timed sequences themselves (the host commands start some of them directly).
    Sequence atkAnimation(AnimType type);
    Sequence floatingSequence();
    Sequence fallenSequence();
    Sequence getHitAnimation();
    Sequence delay(float sec, Function f);

    // Scripted motions (MotionSequences.cpp, BombingMotions.cpp): each starts its sequence and returns
    // at once; cancelSequences leaves them running. At most kDefaultMaxMotions run at once.
    void startDiveBomb(const std::string& attackerName, const std::string& targetName, const std::string& weaponIndex);
    /// `numBomb` is the number of bombs as text; it is parsed when the run starts.
    void startBombing(const std::string& attackerName, const std::string& targetName, const std::string& numBomb,
                      const std::string& weaponIndex);
    void startLayMine(const std::string& mineName);
    void startMoveToUnit(const std::string& unitName);
    void startMoveBacktoOrigin();
    Sequence diveBombing(std::string attackerName, std::string targetName, std::string weaponIndex);
    Sequence bombing(std::string attackerName, std::string targetName, std::string Bomb, std::string weaponIndex);
    Sequence moveToCenter(std::string mineName);
    Sequence moveTotheFrontofUnit(std::string targetName);
    Sequence moveBacktoOrigin();

    /// The sprite renderer of the unit. Throws GameError when it has none.
    SpriteRenderer& renderer() const;
    /// Enemy units' object names begin with "e".
    bool isEnemy() const;

    void start() override;
    static void describe(Fields<SpriteAnimator>& f);

    /// Motions of one unit that may run at once (setting `stage.maxMotionsPerUnit`): a second
    /// motion runs beside the first, but a flood of them would make bombs without end.
    static constexpr int kDefaultMaxMotions = 4;

private:
    /// Starts a scripted motion; throws GameError while the unit already runs its most.
    void startMotion(Sequence motion);
    std::vector<SequenceHandle> motions_;
};

} // namespace gv
