#pragma once
// The engine and its frame loop: the scene list and the current scene, the clock, the scheduler,
// input, the host bridge, drawing and removals at the end of the frame.
#include "platform/core/clock.hpp"
#include "platform/core/game_error.hpp"
#include "platform/core/host.hpp"
#include "platform/core/input.hpp"
#include "platform/core/registry.hpp"
#include "platform/core/render_backend.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/scheduler.hpp"
#include "platform/core/settings.hpp"
#include "platform/core/text.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gv {

class PhysicsWorld;
struct ContactEvent;
class Resources;
class Camera;

/// A scene of the scene list: its name and how to build it.
struct SceneEntry {
    std::string name;
    std::function<void(Scene&)> build;
};

class Engine {
public:
    explicit Engine(Settings settings = Settings::defaults());
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// The engine of this process (the frame thread's).
    static Engine& current();
    static bool exists();

    Settings& settings() { return settings_; }
    Clock& clock() { return clock_; }
    Scheduler& scheduler() { return scheduler_; }
    Input& input() { return input_; }
    HostBridge& host() { return host_; }
    Resources& resources() { return *resources_; }

    // Scene list and loading.
    void setSceneList(std::vector<SceneEntry> list) { sceneList_ = std::move(list); }
    /// Loads the scenes listed in `content.dir`/scenes.json.
    void loadSceneListFromContent();
    const std::vector<SceneEntry>& sceneList() const { return sceneList_; }
    /// Replaces the current scene by scene `index`: at once when no frame is running, otherwise at
    /// the end of the current frame. Throws GameError for an index outside the list.
    void loadScene(int index);
    bool sceneChangePending() const { return pendingScene_.has_value(); }
    Scene* scene() const { return scene_.get(); }
    /// Keeps an object (a root) when the scene is replaced.
    void keepAcrossLoads(GameObject& obj);

    /// Runs one frame.
    void frame();
    /// The host stops running frames for a while (a phone's app goes to the background): sounds
    /// stop where they are. Game time and timed work stop with the frames, since they run on game
    /// time. `resume` lets sounds go on, and the next measured frame takes one nominal frame, so
    /// the paused real time is never caught up (no long frame, no burst of due calls). A frame
    /// run while paused (a single step) runs as any frame; its new sounds wait for the resume.
    void pause();
    void resume();
    bool paused() const { return paused_; }
    void runFrames(int n) { for (int i = 0; i < n; ++i) frame(); }
    bool inFrame() const { return inFrame_; }

    void setRenderer(std::unique_ptr<RenderBackend> r) { renderer_ = std::move(r); }
    RenderBackend* renderer() const { return renderer_.get(); }
    /// Size of the game view in pixels (the renderer's, or 1280x720 without one).
    Vec2i viewSize() const;
    void setViewSize(Vec2i s) { viewSize_ = s; }

    /// Removes `obj` with its children at the end of the frame (or after `delay` seconds).
    void destroy(GameObject& obj, double delay = 0);

    /// Calls `fn` once per frame after drawing (screenshots, a host's frame hook), in the order
    /// added; a call added from inside one first runs in the next frame. Returns the id that
    /// removeAfterFrame takes.
    int addAfterFrame(std::function<void()> fn);
    /// Stops a call added with addAfterFrame, also from inside one; an unknown id is ignored.
    void removeAfterFrame(int id);

private:
    friend class Scene;
    friend class GameObject;
    friend void awaken(Behaviour& b);
    friend class AwakeHold;
    void awakenNow(Behaviour& b);
    void holdAwake();
    void releaseAwake();
    void runAfterFrame();
    template <class Fn>
    void forEachBehaviour(Fn&& fn);
    void runStarts();
    template <unsigned char Phase, class Hook>
    void runPhase(const char* name, Hook hook);
    // Counts of behaviours that take part in a phase; a pass is left out while its count is 0.
    void countBehaviour(Behaviour& b);
    void uncountBehaviour(Behaviour& b, unsigned char phases);
    void recountBehaviours();
    void reportContacts(const std::vector<ContactEvent>& contacts);
    void endOfFrame();
    void removeObject(GameObject& obj);
    void applySceneLoad();

    Settings settings_;
    Clock clock_;
    Scheduler scheduler_;
    Input input_;
    HostBridge host_;
    std::unique_ptr<Resources> resources_;
    std::vector<SceneEntry> sceneList_;
    std::unique_ptr<Scene> scene_;
    std::vector<std::unique_ptr<GameObject>> kept_;
    std::optional<int> pendingScene_;
    std::vector<std::pair<double, ObjectRef>> delayedDestroys_;
    std::unique_ptr<RenderBackend> renderer_;
    Vec2i viewSize_{1280, 720};
    double fixedAccumulator_ = 0;
    bool inFrame_ = false;
    bool paused_ = false;
    int awakeHolds_ = 0;
    // Live behaviours not started yet, and those whose update, fixedUpdate or lateUpdate may do
    // something (their default has not run); indexed by phase bit position.
    int taking_[4] = {0, 0, 0, 0};
    std::vector<ObjectRef> pendingAwake_;
    std::vector<std::pair<int, std::function<void()>>> afterFrame_; // a removed call is empty
    int nextAfterFrameId_ = 1;
    bool inAfterFrame_ = false;
    Engine* previous_ = nullptr;
};

// Conveniences for game code (they act on the current engine and scene).
namespace Time {
inline float deltaTime() { return Engine::current().clock().deltaTime(); }
inline double time() { return Engine::current().clock().time(); }
inline std::uint64_t frameCount() { return Engine::current().clock().frameCount(); }
} // namespace Time

GameObject* find(std::string_view name);
std::vector<GameObject*> findWithTag(std::string_view tag);
/// The object with that name (an active one first, else an inactive one); throws GameError when
/// the scene has none.
GameObject& require(std::string_view name);
/// The component T of `obj`; throws GameError naming the object and the missing type.
template <class T>
T& requireComponent(GameObject& obj) {
    if (T* c = obj.getComponent<T>()) return *c;
    const TypeInfo* info = TypeRegistry::instance().find(std::type_index(typeid(T)));
    throw GameError(obj.name + " has no " + (info ? info->name : std::string("such component")));
}
/// The component T of the named object; throws GameError naming what is missing.
template <class T>
T& requireComponent(std::string_view name) {
    return requireComponent<T>(require(name));
}
/// Copies the object template at `resourcePath` at a world position and rotation. Throws GameError
/// when the template does not exist.
GameObject& instantiate(const std::string& resourcePath, const Vec3& position, const Quat& rotation,
                        Transform* parent = nullptr);
GameObject& instantiate(const std::string& resourcePath);
void destroy(GameObject& obj, double delay = 0);
void destroy(GameObject* obj, double delay = 0);

} // namespace gv
