/*
 * Ties each effect behaviour class to the string that content uses for it in "type" entries. The
 * include list and the registration list go together: a behaviour needs its header above and its
 * own add call below before content can name it. The impact helpers are free functions, not a
 * component type, so they have no entry here.
 */
#include "effects/EffectTypes.hpp"

#include "effects/AnimationAutoDestroy.hpp"
#include "effects/AnimationAutoDestroyWithParent.hpp"
#include "effects/AntiAir_massive.hpp"
#include "effects/Artillery.hpp"
#include "effects/AutoDestructInXSec.hpp"
#include "effects/CP_Movement.hpp"
#include "effects/CSBigExplosionHit.hpp"
#include "effects/DelayDestroy.hpp"
#include "effects/Drop.hpp"
#include "effects/Ellipse.hpp"
#include "effects/PlayAnimOnKeyUp.hpp"
#include "effects/Projectile.hpp"
#include "effects/ProjectileMovement.hpp"
#include "effects/Projectilelauncher.hpp"
#include "effects/RocketMovement.hpp"
#include "effects/SelfDestruct.hpp"
#include "effects/Tracer.hpp"
#include "effects/TrailEndDestroy.hpp"
#include "effects/dropToTarget.hpp"
#include "effects/launcher.hpp"
#include "effects/moveUpAndDown.hpp"
#include "effects/pick.hpp"
#include "effects/setInitialSpeed.hpp"
#include "effects/setNextAudio.hpp"
#include "platform/core/registry.hpp"

namespace gv {

// Each string repeats its class name exactly, including case, as in "launcher" and "pick".
// Renaming a class must leave its string alone, or content that still says the old name no longer
// matches.
void registerEffectTypes(TypeRegistry& r) {
    r.add<AnimationAutoDestroy>("AnimationAutoDestroy");
    r.add<AnimationAutoDestroyWithParent>("AnimationAutoDestroyWithParent");
    r.add<AntiAir_massive>("AntiAir_massive");
    r.add<Artillery>("Artillery");
    r.add<AutoDestructInXSec>("AutoDestructInXSec");
    r.add<CP_Movement>("CP_Movement");
    r.add<CSBigExplosionHit>("CSBigExplosionHit");
    r.add<DelayDestroy>("DelayDestroy");
    r.add<Drop>("Drop");
    r.add<dropToTarget>("dropToTarget");
    r.add<Ellipse>("Ellipse");
    r.add<launcher>("launcher");
    r.add<moveUpAndDown>("moveUpAndDown");
    r.add<pick>("pick");
    r.add<PlayAnimOnKeyUp>("PlayAnimOnKeyUp");
    r.add<Projectile>("Projectile");
    // Despite the name this is the lobbed shell itself, not something that fires shells.
    r.add<Projectilelauncher>("Projectilelauncher");
    r.add<ProjectileMovement>("ProjectileMovement");
    r.add<RocketMovement>("RocketMovement");
    r.add<SelfDestruct>("SelfDestruct");
    r.add<setInitialSpeed>("setInitialSpeed");
    r.add<setNextAudio>("setNextAudio");
    r.add<Tracer>("Tracer");
    r.add<TrailEndDestroy>("TrailEndDestroy");
}

} // namespace gv
