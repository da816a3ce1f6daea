#pragma once
// An engine with an empty scene and a fixed frame duration, for the small effect behaviours.
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/io/resources.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace gv::test {

class EffectScene : public ::testing::Test {
protected:
    explicit EffectScene(double dt = 0.01) {
        engine.setSceneList({{"empty", [](Scene&) {}}});
        engine.loadScene(0);
        engine.clock().setFixedFrameDuration(dt);
    }
    Scene& scene() { return *engine.scene(); }
    /// Builds an object from content JSON, the way templates are built.
    GameObject& build(const nlohmann::json& j) { return ContentLoader::build(scene(), j); }
    /// Runs frames until `ref` is gone (or `maxFrames` have run); returns the game time of the
    /// frame at whose end it was removed, or -1.
    double runUntilGone(const ObjectRef& ref, int maxFrames) {
        for (int i = 0; i < maxFrames; ++i) {
            engine.frame();
            if (!ref) return engine.clock().time();
        }
        return -1;
    }

    LogCapture log;
    Engine engine;
};

} // namespace gv::test
