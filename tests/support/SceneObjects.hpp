#pragma once
// The objects of a scene by name, leaving out those already being removed (which stay in the
// scene's list until the end of the frame).
#include "platform/core/engine.hpp"

#include <string>
#include <vector>

namespace gv::test {

inline std::vector<GameObject*> objectsNamed(Scene& scene, const std::string& name) {
    std::vector<GameObject*> out;
    for (auto& o : scene.objects())
        if (o->name == name && !o->pendingDestroy()) out.push_back(o.get());
    return out;
}

} // namespace gv::test
