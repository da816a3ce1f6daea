#include "platform/core/register_types.hpp"

#include "platform/components/animation.hpp"
#include "platform/components/audio.hpp"
#include "platform/components/camera.hpp"
#include "platform/components/particles.hpp"
#include "platform/components/physics.hpp"
#include "platform/components/render.hpp"
#include "platform/components/ui.hpp"
#include "platform/core/registry.hpp"

namespace gv {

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
