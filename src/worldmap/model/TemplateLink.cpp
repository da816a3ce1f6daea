/*
 * Copies a templated object by building its template afresh, so run-time changes to the original,
 * other than its local placement, do not reach the copy.
 */
#include "worldmap/model/TemplateLink.hpp"

#include "platform/core/engine.hpp"
#include "platform/io/resources.hpp"

namespace gv {

void TemplateLink::describe(Fields<TemplateLink>& f) { f.add("prefab", &TemplateLink::prefab); }

GameObject& copyObject(const GameObject& original, Transform* parent) {
    const auto* link = original.getComponent<TemplateLink>();
    if (!link || link->prefab.empty())
        throw GameError("cannot copy " + original.name + ": it names no object template (TemplateLink)");
    Scene& scene = original.scene();
    GameObject& copy = ContentLoader::build(scene, scene.engine().resources().prefab(link->prefab), parent);
    // These values are relative to the parent, so under another parent the copy can land elsewhere
    // in the world.
    const Transform& from = original.transform();
    copy.transform().setLocalPosition(from.localPosition());
    copy.transform().setLocalRotation(from.localRotation());
    copy.transform().setLocalScale(from.localScale());
    return copy;
}

} // namespace gv
