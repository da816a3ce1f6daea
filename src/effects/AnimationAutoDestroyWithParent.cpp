#include "effects/AnimationAutoDestroyWithParent.hpp"

#include "platform/components/render.hpp"
#include "platform/components/ui.hpp"
#include "platform/core/engine.hpp"

namespace gv {

void AnimationAutoDestroyWithParent::selfDestruct() {
    GameObject& self = gameObject();
    // The label goes first so that nothing of the text is drawn while the removal is pending.
    if (auto* mesh = self.getComponent<TextMesh>()) self.removeComponent(*mesh);
    else if (auto* text = self.getComponent<Text>()) self.removeComponent(*text);
    Transform* parent = transform().parent();
    destroy(parent ? parent->gameObject() : self);
}

void AnimationAutoDestroyWithParent::describe(Fields<AnimationAutoDestroyWithParent>& f) {
    f.method("selfDestruct", &AnimationAutoDestroyWithParent::selfDestruct);
}

} // namespace gv
