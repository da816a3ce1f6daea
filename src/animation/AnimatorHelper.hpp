#pragma once
// Cuts a horizontal strip picture of the image database into square animation frames.
#include "platform/components/render.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gv {

using SpriteArray = std::vector<std::shared_ptr<Sprite>>;

class AnimatorHelper {
public:
    /// Frames of the strip named `filename`, left to right, each a square as tall as the picture
    /// (a remainder narrower than that is ignored), pivot centre, 200 pixels per unit, sharing one
    /// point-filtered texture. nullopt when the database has no picture of that name.
    static std::optional<SpriteArray> loadImageAsAnimation(const std::string& filename);
    /// The same cut on a texture already read.
    static SpriteArray cutStrip(const std::shared_ptr<Texture>& texture, const std::string& name);
};

} // namespace gv
