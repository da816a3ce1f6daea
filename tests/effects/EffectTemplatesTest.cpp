// The projectile and munition templates carry the behaviours and parts their creators rely on, and
// the impact effects play out and remove themselves.
#include "assets/AudioLoader.hpp"
#include "effects/AntiAir_massive.hpp"
#include "effects/Artillery.hpp"
#include "effects/CSBigExplosionHit.hpp"
#include "effects/Drop.hpp"
#include "effects/ProjectileMovement.hpp"
#include "effects/Projectilelauncher.hpp"
#include "effects/RocketMovement.hpp"
#include "effects/dropToTarget.hpp"
#include "effects/launcher.hpp"
#include "effects/setNextAudio.hpp"
#include "platform/components/particles.hpp"
#include "platform/components/physics.hpp"
#include "stage/StageFixture.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace gv::test {
namespace {

// Builds effect templates by path on a stage harness and checks them in two ways: a table of
// predicates confirms the components and children each listed object has right after
// instantiation, and two impact effects are run frame by frame until they are gone. The has helper
// matches the table's std::function signature, so a row that needs one component can name it
// directly, while rows with more conditions use a lambda. The harness is constructed before
// instantiate is called, since that call names no scene.
template <class T>
bool has(GameObject& o) { return o.getComponent<T>() != nullptr; }

TEST(EffectTemplates, CarryTheirBehaviours) {
    StageHarness h;
    const std::vector<std::pair<std::string, std::function<bool(GameObject&)>>> table = {
        {"Bullet", has<ProjectileMovement>},
        {"Bullet_mg", has<ProjectileMovement>},
        {"ArtilleryBullet", has<ProjectileMovement>},
        {"AntiAirBullet", has<ProjectileMovement>},
        {"Rocket", has<RocketMovement>},
        {"ArtilleryFire", has<Artillery>},
        {"AntiAirFire", has<AntiAir_massive>},
        {"UnitArtillery",
         [](GameObject& o) {
             auto* body = o.getComponent<RigidBody>();
             // The child lookup may yield null, so smoke is tested before its particle system is
             // asked for; the && chain stops at the first missing part and the row fails instead
             // of crashing.
             Transform* smoke = o.transform().find("SmokeTrail");
             return has<Projectilelauncher>(o) && has<AudioLoader>(o) && body && body->useGravity && !body->isKinematic &&
                    o.transform().find("Trail") && smoke && smoke->gameObject().getComponent<ParticleSystem>();
         }},
        {"Grenade",
         [](GameObject& o) {
             auto* body = o.getComponent<RigidBody>();
             return has<launcher>(o) && body && body->useGravity && o.getComponentInChildren<SpriteRenderer>();
         }},
        {"DiveBomb", [](GameObject& o) { return has<dropToTarget>(o) && o.getComponentInChildren<SpriteRenderer>(); }},
        {"DropBomb",
         [](GameObject& o) {
             auto* c = o.getComponent<Collider>();
             auto* body = o.getComponent<RigidBody>();
             return has<Drop>(o) && c && c->isTrigger && body && o.getComponentInChildren<SpriteRenderer>();
         }},
        {"MortarHit", [](GameObject& o) { return has<setNextAudio>(o) && o.getComponent<setNextAudio>()->nextAudio; }},
        {"ArtilleryHit_BIG",
         [](GameObject& o) { return has<CSBigExplosionHit>(o) && o.getComponent<CSBigExplosionHit>()->nextAudio; }},
    };
    for (auto& [path, check] : table) {
        SCOPED_TRACE(path);
        GameObject& o = instantiate(path, Vec3(0), Quat(1, 0, 0, 0));
        EXPECT_TRUE(check(o));
    }
    // The objects from the table are never launched or given a target here; a frame run in that
    // state must still log no error.
    h.frames(1);
    EXPECT_FALSE(h.log.hasError());
}

TEST(EffectTemplates, ImpactEffectsPlayOutAndRemoveThemselves) {
    for (const char* path : {"ArtilleryHit", "WFXMR_ExplosiveSmokeGround Small"}) {
        SCOPED_TRACE(path);
        StageHarness h(1, 0.05);
        GameObject& fx = instantiate(path, {0, 0, 0}, eulerToQuat({-90, 0, 0}));
        ObjectRef ref(&fx);
        h.frames(2);
        ASSERT_TRUE(ref);
        std::size_t live = 0;
        for (auto* ps : {fx.getComponent<ParticleSystem>()}) live += ps->particles().size();
        EXPECT_GT(live, 0u);
        // At 0.05 s a frame this allows up to 10 s of game time. Removal turns ref false and ends
        // the loop early, and fx must not be used from then on.
        for (int i = 0; i < 200 && ref; ++i) h.frames(1);
        EXPECT_FALSE(ref);
    }
}

} // namespace
} // namespace gv::test
