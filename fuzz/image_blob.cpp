// Picture bytes as the image database holds them: decoded into a texture, made into a whole-picture
// sprite (as every still picture is) and cut into animation frames (as every strip is).
#include "FuzzSupport.hpp"
#include "animation/AnimatorHelper.hpp"
#include "platform/components/render.hpp"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gv::fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::shared_ptr<gv::Texture> tex;
    try {
        tex = gv::Texture::decode(data, size);
    } catch (const gv::GameError&) {
        return 0;
    }
    tex->filterMode = gv::FilterMode::Point;
    auto sprite = gv::Sprite::create(tex, 0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height()),
                                     {0.5f, 0.5f}, 200);
    (void)sprite->worldSize();
    const auto frames = gv::AnimatorHelper::cutStrip(tex, "fuzz");
    for (const auto& f : frames) (void)f->texture()->pixel(static_cast<int>(f->x), static_cast<int>(f->y));
    return 0;
}
