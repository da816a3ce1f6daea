#include "effects/PlayAnimOnKeyUp.hpp"

#include "effects/SelfDestruct.hpp"
#include "platform/components/particles.hpp"
#include "platform/core/engine.hpp"

namespace gv {

void PlayAnimOnKeyUp::update() {
    GameObject* projectile = mainProjectile.get();
    if (!projectile) return;
    if (Engine::current().input().getKeyUp("space")) projectile->setActive(true);
    // Without a watched effect there is nothing that could end the show.
    if (GameObject* effect = mainParticleSystem.get())
        if (!SelfDestruct::particlesAlive(*effect)) projectile->setActive(false);
}

void PlayAnimOnKeyUp::describe(Fields<PlayAnimOnKeyUp>& f) {
    f.add("mainProjectile", &PlayAnimOnKeyUp::mainProjectile);
    f.add("mainParticleSystem", [](PlayAnimOnKeyUp& self, const json& j, LoadContext& ctx) {
        fromJson(j, self.mainParticleSystem, ctx);
        // Checked once the reference is resolved (after the whole tree exists).
        if (ctx.deferred) {
            ObjectRef* ref = &self.mainParticleSystem;
            ctx.deferred->push_back([ref] {
                if (ref->get() && !ref->get()->getComponent<ParticleSystem>())
                    throw GameError("PlayAnimOnKeyUp.mainParticleSystem: " + ref->get()->name + " has no ParticleSystem");
            });
        }
    });
}

} // namespace gv
