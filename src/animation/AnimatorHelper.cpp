/*
 * Steps a square window along a strip picture, making one sprite at each stop.
 */
#include "animation/AnimatorHelper.hpp"

#include "assets/DB.hpp"

namespace gv {

std::optional<SpriteArray> AnimatorHelper::loadImageAsAnimation(const std::string& filename) {
    auto tex = DB::readImage(filename);
    if (!tex) return std::nullopt;
    return cutStrip(tex, filename);
}

SpriteArray AnimatorHelper::cutStrip(const std::shared_ptr<Texture>& texture, const std::string& name) {
    // This changes the texture itself, so whoever else holds it gets point filtering too.
    texture->filterMode = FilterMode::Point;
    const int h = texture->height();
    // A 650 by 128 picture gives 5 frames, its last 10 pixels unused; a height of 0 gives none.
    const int n = h > 0 ? texture->width() / h : 0;
    SpriteArray frames;
    frames.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto s = Sprite::create(texture, static_cast<float>(h * i), 0, static_cast<float>(h), static_cast<float>(h),
                                {0.5f, 0.5f}, 200);
        s->name = name; // the strip's image name; the rectangle tells the frames apart
        frames.push_back(std::move(s));
    }
    return frames;
}

} // namespace gv
