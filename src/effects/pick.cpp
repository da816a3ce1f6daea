/*
 * Acts only on a frame in which button 0 goes down, so holding it does not repeat the report. The
 * ray is cast in this object's own scene; without a main camera the touch is logged and dropped.
 */
#include "effects/pick.hpp"

#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/host.hpp"
#include "platform/log.hpp"
#include "platform/physics.hpp"

namespace gv {

void pick::update() {
    const Input& input = Engine::current().input();
    if (!input.getMouseButtonDown(0)) return;
    Camera* cam = Camera::main();
    if (!cam) {
        Log::error("pick: the scene has no main camera to cast the touch from");
        return;
    }
    const Vec2 p = input.mousePosition();
    auto hit = gameObject().scene().physics().raycast(cam->screenPointToRay({p.x, p.y, 0}), Physics::kInfinity);
    if (!hit) return;
    sendResultToJava("pick:" + hit->gameObject().name);
}

} // namespace gv
