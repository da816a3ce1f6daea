/*
 * Takes a press from screen point to camera ray to collider to host message, stopping where a step
 * yields nothing.
 */
#include "effects/pick.hpp"

#include "platform/components/camera.hpp"
#include "platform/components/physics.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/host.hpp"
#include "platform/core/log.hpp"

namespace gv {

void pick::update() {
    const Input& input = Engine::current().input();
    if (!input.getMouseButtonDown(0)) return;
    Camera* cam = Camera::main();
    // Tested after the press, so a missing camera logs once per touch, not every frame.
    if (!cam) {
        Log::error("pick: the scene has no main camera to cast the touch from");
        return;
    }
    const Vec2 p = input.mousePosition();
    auto hit = Physics::raycast(cam->screenPointToRay({p.x, p.y, 0}));
    if (!hit) return;
    sendResultToJava("pick:" + hit->gameObject().name);
}

} // namespace gv
