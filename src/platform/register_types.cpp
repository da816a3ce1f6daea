/*
 * Binds component types to the names content uses; each add also runs the type's describe
 * function, if it has one, which records its fields and operations.
 */
#include "platform/register_types.hpp"

#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/camera.hpp"
#include "platform/particles.hpp"
#include "platform/physics.hpp"
#include "platform/registry.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"

namespace gv {

// Works on the registry passed in: TypeRegistry::instance() calls this while its own static is
// still being built, so going through instance() here would re-enter that initialisation.
void registerPlatformTypes(TypeRegistry& r) {
    r.add<Animation>("Animation");
    r.add<AudioSource>("AudioSource");
    r.add<Camera>("Camera");
    r.add<CameraFollower>("CameraFollower");
    r.add<ParticleSystem>("ParticleSystem");
    r.add<BoxCollider>("BoxCollider");
    r.add<SphereCollider>("SphereCollider");
    r.add<RigidBody>("RigidBody");
    r.add<SpriteRenderer>("SpriteRenderer");
    r.add<SurfaceRenderer>("SurfaceRenderer");
    r.add<LineRenderer>("LineRenderer");
    r.add<TextMesh>("TextMesh");
    r.add<TileGrid>("TileGrid");
    r.add<Canvas>("Canvas");
    r.add<Image>("Image");
    r.add<Text>("Text");
    r.add<Button>("Button");
}

} // namespace gv
