// Drawing offscreen for thousands of frames holds no more than it needs: the world map (the scene
// with the most to draw, shown without a server, as an embedding host draws it) keeps the same
// GPU objects and scene objects from one thousand frames to the next once it has settled. The
// resident memory of such runs is checked by scripts/memory-soak.
#include "platform/backend/sdl_renderer.hpp"
#include "worldmap/map/MapHarness.hpp"

#include <gtest/gtest.h>

namespace gv::test {
namespace {

TEST(HeadlessFrames, TheWorldMapHoldsTheSameGpuAndSceneObjectsOverThousandsOfFrames) {
    RealMap w;
    RenderOptions o;
    o.headless = true;
    o.width = 320; // the counts do not depend on the size; fewer pixels keep the run short
    o.height = 180;
    o.font = w.engine.resources().uiFont().string();
    auto r = createSdlRenderer(o);
    SdlRenderer* sdl = r.get();
    w.engine.setRenderer(std::move(r));
    struct Held {
        SdlRenderer::GpuObjects gpu;
        std::size_t objects;
    };
    auto held = [&] { return Held{sdl->gpuObjects(), w.scene().objects().size()}; };
    w.frames(300); // uploads, the first texts, the map's start
    const Held settled = held();
    EXPECT_GT(settled.gpu.images, 0u);
    EXPECT_EQ(settled.gpu.targets, 1);
    for (int k = 1; k <= 2; ++k) {
        w.frames(1000);
        const Held now = held();
        EXPECT_EQ(now.gpu.images, settled.gpu.images) << "after " << 300 + 1000 * k << " frames";
        EXPECT_EQ(now.gpu.targets, settled.gpu.targets);
        EXPECT_EQ(now.objects, settled.objects);
    }
}

} // namespace
} // namespace gv::test
