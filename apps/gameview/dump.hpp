#pragma once
// The one-line JSON description of a scene object that `@dump` prints.
#include "platform/core/scene.hpp"

#include <string>

namespace gv::app {

/// {"name", "tag", "active", "position", "localPosition", "rotation", "localScale", "parent",
///  "children", "behaviours"} plus "sprite" (with a SpriteRenderer) and "text" (with a Text or
/// TextMesh). Numbers carry at most 6 significant digits (float noise stays out); values within 5e-6 of zero print as 0
/// and every rotation angle lies in (-180, 180].
std::string describeObject(const GameObject& obj);

/// A number as `@dump` writes it (null for NaN or infinity).
std::string jsonNumber(double v);

} // namespace gv::app
