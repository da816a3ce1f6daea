/*
 * Drives a unit's sprite with timed sequences that change its picture, colour or position between
 * waits. The frame loops and the floating keep their handles in three fields, and starting one of
 * them first cancels whatever those fields hold. The fall, the hit shake and the delayed calls
 * keep no handle, so cancelSequences does not reach them and they run beside the loops. A strip
 * that has played through hands over to idle, and on an air unit to floating, so an attack needs
 * no call to end it.
 */
#include "animation/SpriteAnimator.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/random.hpp"
#include "platform/core/text.hpp"

namespace gv {

namespace {
// Game-time waits are in double; SecsPerFrame is a float, so go through its decimal value (0.1f
// would otherwise become 0.10000000149 and could cost a whole extra frame at some frame rates).
double seconds(float s) { return std::stod(formatNumber(s)); }

constexpr Color kDeadGrey = Color::fromBytes(128, 128, 128, 255);
} // namespace

void SpriteAnimator::describe(Fields<SpriteAnimator>& f) {
    f.add("isAir", &SpriteAnimator::isAir)
        .add("isFloatingUp", &SpriteAnimator::isFloatingUp)
        .add("maxFloatValue", &SpriteAnimator::maxFloatValue)
        .add("currentFloatValue", &SpriteAnimator::currentFloatValue)
        .add("originalPosition", &SpriteAnimator::originalPosition)
        .add("isAttacking", &SpriteAnimator::isAttacking);
    f.method("startAtk1", &SpriteAnimator::startAtk1)
        .method("startAtk2", &SpriteAnimator::startAtk2)
        .method("startIdle", &SpriteAnimator::startIdle)
        .method("startFloating", &SpriteAnimator::startFloating)
        .method("setDie", &SpriteAnimator::setDie)
        .method("startFallen", &SpriteAnimator::startFallen)
        .method("startGetHitAnimation", &SpriteAnimator::startGetHitAnimation)
        .method("turnWrite", &SpriteAnimator::turnWrite)
        .method("moveForward", &SpriteAnimator::moveForward)
        .method("moveBackward", &SpriteAnimator::moveBackward)
        .method("cancelSequences", &SpriteAnimator::cancelSequences);
}

void SpriteAnimator::start() {
    // Units start their floating legs at different points.
    currentFloatValue = Random::range(0, 4);
}

SpriteRenderer& SpriteAnimator::renderer() const {
    auto* sr = gameObject().getComponent<SpriteRenderer>();
    if (!sr) throw GameError(gameObject().name + " has no sprite renderer");
    return *sr;
}

bool SpriteAnimator::isEnemy() const { return startsWith(gameObject().name, "e"); }

// Has to run before a handle field is overwritten: a loop whose handle is lost could no longer be
// stopped and would go on changing the same sprite.
void SpriteAnimator::cancelSequences() {
    if (idleSequence) stopSequence(idleSequence);
    if (atkSequence) stopSequence(atkSequence);
    if (floatSequence) stopSequence(floatSequence);
}

void SpriteAnimator::startAtk1() {
    cancelSequences();
    atkSequence = startSequence(atkAnimation(AnimType::ATK1));
}

void SpriteAnimator::startAtk2() {
    cancelSequences();
    atkSequence = startSequence(atkAnimation(AnimType::ATK2));
}

void SpriteAnimator::startIdle() {
    cancelSequences();
    idleSequence = startSequence(atkAnimation(AnimType::IDLE));
}

void SpriteAnimator::startFloating() {
    cancelSequences();
    floatSequence = startSequence(floatingSequence());
}

void SpriteAnimator::startFallen() { startSequence(fallenSequence()); }

void SpriteAnimator::startGetHitAnimation() { startSequence(getHitAnimation()); }

// The loops stop first, since a running strip would go on assigning frames and floating would go
// on moving the unit. A ground unit keeps its last frame, tinted grey; an air unit also falls and
// loses its picture at the end.
void SpriteAnimator::setDie() {
    cancelSequences();
    if (isAir) startSequence(fallenSequence());
    renderer().color = kDeadGrey;
}

void SpriteAnimator::hitColorChange(const Color& color) {
    renderer().color = color;
    startSequence(delay(0.3f, [this] { turnWrite(); }));
}

void SpriteAnimator::turnWrite() { renderer().color = Color::white(); }

// isAttacking lets the step happen once until moveBackward undoes it, so repeated calls do not
// make the unit drift. Enemies step towards +x, other units towards -x.
void SpriteAnimator::moveForward() {
    if (isAttacking) return;
    transform().translate({isEnemy() ? 1.0f : -1.0f, 0, 0}, Space::Self);
    isAttacking = true;
}

void SpriteAnimator::moveBackward() {
    if (!isAttacking) return;
    transform().translate({isEnemy() ? -1.0f : 1.0f, 0, 0}, Space::Self);
    isAttacking = false;
}

void SpriteAnimator::startDelayBackward(float sec) {
    startSequence(delay(sec, [this] { moveBackward(); }));
}

// Takes its parameters by value, so the sequence owns the callable and can still call it after the
// wait, when the caller has long returned.
Sequence SpriteAnimator::delay(float sec, Function f) {
    co_await wait(seconds(sec));
    f();
}

Sequence SpriteAnimator::atkAnimation(AnimType type) {
    const SpriteArray* frames = nullptr;
    switch (type) {
    case AnimType::ATK2: frames = &atk2_anim; break;
    case AnimType::ATK1: frames = &atk1_anim; break;
    case AnimType::IDLE: frames = &idle_anim; break;
    }
    // An empty strip ends the sequence here: the sprite stays as it is, and neither idle nor
    // floating follows.
    if (!frames || frames->empty()) co_return;
    // Keep the strip alive for this loop even if the fields are replaced meanwhile.
    const SpriteArray strip = *frames;
    const std::size_t n = strip.size();
    for (std::size_t i = 0; i < n; ++i) {
        renderer().sprite = strip[i];
        co_await wait(seconds(SecsPerFrame));
        if (i == n - 1) {
            // An idle strip starts itself over this way. On an air unit startFloating then cancels
            // the loop just started, and floating takes its place.
            idleSequence = startSequence(atkAnimation(AnimType::IDLE));
            if (isAir) startFloating();
        }
    }
}

// Does one step of 0.1 units, then starts itself again. With maxFloatValue 5 a full leg is five
// steps, 0.5 units in about a second; a counter starting at 3 turns after two. The test is for
// equality, so the counter must begin below maxFloatValue. Counter and direction are fields, so
// floating resumes where a cancel left it.
Sequence SpriteAnimator::floatingSequence() {
    transform().translate({0, isFloatingUp ? 0.1f : -0.1f, 0}, Space::Self);
    if (++currentFloatValue == maxFloatValue) {
        currentFloatValue = 0;
        isFloatingUp = !isFloatingUp;
    }
    co_await wait(seconds(2 * SecsPerFrame));
    floatSequence = startSequence(floatingSequence());
}

// Twenty steps of 0.2 units take the unit 4 down and 4 sideways in about a second. The fire is
// moved along by hand and tested before each use, as it may be gone before the fall ends.
Sequence SpriteAnimator::fallenSequence() {
    ObjectRef fire = &instantiate("WFXMR_Fire Natural Circle (Black Smoke)", transform().position(), Quat(1, 0, 0, 0));
    for (int i = 0; i < 20; ++i) {
        if (fire) fire->transform().setPosition(transform().position());
        transform().translate({isEnemy() ? -0.2f : 0.2f, -0.2f, 0}, Space::Self);
        co_await wait(seconds(0.5f * SecsPerFrame));
    }
    GameObject& blast = instantiate("WFXMR_ExplosiveSmoke Big", transform().position(), Quat(1, 0, 0, 0));
    blast.transform().translate({0, 0, -5}, Space::Self);
    if (fire) destroy(fire.get());
    // Only the picture goes; the unit's object stays in the scene.
    renderer().sprite.reset();
}

// The shifts add up to zero: the offset runs -0.3, 0, 0.3, 0. Being relative, they leave other
// movement of the unit during the shake intact.
Sequence SpriteAnimator::getHitAnimation() {
    constexpr float step = 0.3f;
    for (float dx : {-step, step, step, -step}) {
        transform().translate({dx, 0, 0}, Space::Self);
        co_await wait(0.01);
    }
}

} // namespace gv
