#pragma once
// A battle stage (or start-up scene) built from the real content, driven through the host bridge:
// commands in, host messages, log lines and object state out. Game time advances by a fixed frame.
#include "platform/components/camera.hpp"
#include "platform/components/render.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"
#include "platform/io/resources.hpp"
#include "support/ExpectNear.hpp"
#include "support/TestSettings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gv::test {

struct Message {
    std::string receiverClass, method, value;
};

class StageHarness {
public:
    explicit StageHarness(int sceneIndex = 1, double dt = 0.02, Settings settings = testSettings())
        : engine(std::move(settings)) {
        engine.clock().setFixedFrameDuration(dt);
        engine.host().setSink([this](const std::string& cls, const std::string& method, const std::string& value) {
            messages.push_back({cls, method, value});
        });
        engine.loadSceneListFromContent();
        engine.loadScene(sceneIndex);
        engine.frame();
    }

    /// Sends one host command and runs the frame in which it is handled.
    void command(const std::string& name, const std::string& payload = {}) {
        engine.host().post(name, payload);
        engine.frame();
    }
    void frames(int n) { engine.runFrames(n); }

    Scene& scene() { return *engine.scene(); }
    GameObject* object(const std::string& name) { return scene().findAny(name); }
    GameObject& require(const std::string& name) {
        GameObject* o = object(name);
        if (!o) throw GameError("test: no object " + name);
        return *o;
    }
    SpriteRenderer& renderer(const std::string& name) { return *require(name).getComponent<SpriteRenderer>(); }
    Camera& camera() { return *Camera::main(); }

    /// The ground point under a pixel, as the stage computes it (nearest hit of the camera ray).
    Vec3 screenPayloadToGround(float x, float y);
    static std::string point(float x, float y) { return formatNumber(x) + "_" + formatNumber(y) + "_0"; }

    std::vector<std::string> values() const {
        std::vector<std::string> out;
        for (auto& m : messages) out.push_back(m.value);
        return out;
    }

    LogCapture log; // before the engine, so the scene load is captured too
    Engine engine;
    std::vector<Message> messages;
};

/// A small image database of its own (temporary file), for pictures the sample content lacks.
class ScratchImageDb {
public:
    ScratchImageDb();
    ~ScratchImageDb();
    ScratchImageDb(const ScratchImageDb&) = delete;
    ScratchImageDb& operator=(const ScratchImageDb&) = delete;
    /// Adds a row with a w x h picture of one colour.
    void add(const std::string& name, int w, int h, Color color = Color::white());
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace gv::test
