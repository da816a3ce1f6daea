#pragma once
// Copying a scene object that stands for an object template.
//
// Some objects of the world map serve as templates that are copied at run time (the HQ timer text
// under "AssetTemplate", the list items "Item_template"). Such an object is built from an object
// template and carries a TemplateLink naming that template's resource path; a copy is a fresh build
// of that template, placed like the original (its local position, rotation and scale).
#include "platform/core/registry.hpp"

#include <string>

namespace gv {

class TemplateLink : public Behaviour {
public:
    /// Resource path of the object template this object was built from.
    std::string prefab;
    static void describe(Fields<TemplateLink>& f);
};

/// Copies `original` under `parent` (a root when null). Throws GameError when the original carries
/// no TemplateLink or its template is missing.
GameObject& copyObject(const GameObject& original, Transform* parent = nullptr);

} // namespace gv
