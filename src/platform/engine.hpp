#pragma once
// The frame loop: scenes, clock, scheduler, input, host bridge and the drawing hook.
#include "platform/host.hpp"
#include "platform/input.hpp"
#include "platform/registry.hpp"
#include "platform/scene.hpp"
#include "platform/settings.hpp"
#include "platform/text.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gv {

class PhysicsWorld;
class Resources;
class Camera;

/// Game time. Fixed frame duration for tests and headless runs, measured otherwise.
class Clock {
public:
    static constexpr double kFixedStep = 0.02;
    void setFixedFrameDuration(std::optional<double> dt) { fixedDt_ = dt; }
    std::optional<double> fixedFrameDuration() const { return fixedDt_; }
    /// Starts a frame: advances time by the fixed duration or by the measured real time.
    void advance();
    double time() const { return time_; }
    float deltaTime() const { return inFixedStep_ ? static_cast<float>(kFixedStep) : static_cast<float>(dt_); }
    std::uint64_t frameCount() const { return frame_; }
    bool inFixedStep() const { return inFixedStep_; }

private:
    friend class Engine;
    std::optional<double> fixedDt_;
    double time_ = 0, dt_ = 0;
    std::uint64_t frame_ = 0;
    bool inFixedStep_ = false;
    std::optional<double> lastReal_;
};

/// Runs timed sequences and delayed/repeating calls.
class Scheduler {
public:
    SequenceHandle start(Behaviour& owner, Sequence seq);
    void stop(SequenceHandle h);
    void stopAll(const Behaviour& owner);
    /// A call once after `delay`.
    void addCall(Behaviour& owner, std::function<void()> fn, double delay) { add(owner, std::move(fn), delay, 0, false); }
    /// A call after `delay`, then every `interval` (at most once a frame when interval <= 0).
    /// Within a frame, due calls run in the order of their due times, ties in creation order.
    void addRepeatingCall(Behaviour& owner, std::function<void()> fn, double delay, double interval) {
        add(owner, std::move(fn), delay, interval, true);
    }
    void cancelCalls(const Behaviour& owner);
    /// Resumes every sequence whose wait is over and makes every call that is due.
    void tick(double now, std::uint64_t frame);
    std::size_t sequenceCount() const { return sequences_.size(); }

    // Used by awaiters.
    static Scheduler* current();

private:
    struct Entry {
        Sequence::Handle handle;
        Behaviour* owner;
        std::uint64_t suspendedFrame;
        bool running = false;
        bool cancelled = false;
    };
    struct Call {
        Behaviour* owner;
        std::function<void()> fn;
        double next;
        double interval;
        bool repeating;
        std::uint64_t createdFrame;
        bool cancelled = false;
    };
    /// A due time of a call in this frame's run; the earliest first, ties in creation order.
    struct DueCall {
        double at;
        std::uint64_t id;
        int runs; // of this call in this frame
        bool operator>(const DueCall& o) const { return at != o.at ? at > o.at : id > o.id; }
    };
    static constexpr int kMaxCallsPerFrame = 64;
    void resume(std::uint64_t id);
    void add(Behaviour& owner, std::function<void()> fn, double delay, double interval, bool repeating);
    void pushIfDue(std::uint64_t id, double at, int runs);
    std::map<std::uint64_t, Entry> sequences_;
    std::map<std::uint64_t, Call> calls_;
    std::vector<DueCall> due_; // a min-heap while the calls run
    double tickNow_ = 0;
    std::optional<double> callTime_; // the due time of the call that runs
    std::uint64_t nextId_ = 1;
    friend class Engine;
};

/// One scene: its objects in creation order and its physics world.
class Scene {
public:
    Scene(class Engine& engine, std::string name, int index);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    int index() const { return index_; }
    class Engine& engine() const { return engine_; }

    GameObject& createObject(std::string name, Transform* parent = nullptr);
    // Look-ups see an object until the end of the frame in which it was destroyed.
    /// First active object with that name, in scene order.
    GameObject* find(std::string_view name) const;
    /// First object with that name, inactive ones included.
    GameObject* findAny(std::string_view name) const;
    /// Every object with that name, inactive ones included, in scene order.
    std::vector<GameObject*> findAllAny(std::string_view name) const;
    /// Active objects with that tag, in scene order.
    std::vector<GameObject*> findWithTag(std::string_view tag) const;
    std::vector<GameObject*> findWithTagAny(std::string_view tag) const;
    template <class T>
    T* findObjectOfType() const {
        for (auto& o : objects_)
            if (o->activeInHierarchy())
                if (auto* t = o->getComponent<T>()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> findObjectsOfType() const {
        std::vector<T*> out;
        for (auto& o : objects_)
            if (o->activeInHierarchy())
                for (auto* t : o->getComponents<T>()) out.push_back(t);
        return out;
    }
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
    PhysicsWorld& physics() { return *physics_; }

private:
    friend class Engine;
    friend class GameObject;
    class Engine& engine_;
    std::string name_;
    int index_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::unique_ptr<PhysicsWorld> physics_;
};

class DrawContext;

/// The drawing side (SDL backend, or nothing in pure logic tests). It draws what renderables hand
/// it through a DrawContext and knows no scene component.
class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    /// Draws the scene: the world's drawables through the main camera, then the UI on top
    /// (scene_draw.cpp).
    void render(Scene& scene);
    /// Starts a frame cleared to `background`; the frame's quads go to the returned context.
    virtual DrawContext& beginFrame(const Color& background) = 0;
    /// Sends what was drawn and shows the frame.
    virtual void endFrame() = 0;
    virtual Vec2i viewSize() const = 0;
    /// Writes what the view shows now as a PNG. Throws GameError on failure.
    virtual void screenshot(const std::string& path) = 0;
};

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
    void runFrames(int n) { for (int i = 0; i < n; ++i) frame(); }
    bool inFrame() const { return inFrame_; }

    void setRenderer(std::unique_ptr<RenderBackend> r) { renderer_ = std::move(r); }
    RenderBackend* renderer() const { return renderer_.get(); }
    /// Size of the game view in pixels (the renderer's, or 1280x720 without one).
    Vec2i viewSize() const;
    void setViewSize(Vec2i s) { viewSize_ = s; }

    /// Removes `obj` with its children at the end of the frame (or after `delay` seconds).
    void destroy(GameObject& obj, double delay = 0);

    /// Called once per frame after drawing (the desktop host's screenshots, the splash service).
    std::vector<std::function<void()>> afterFrame;

    // Internal: awakening a behaviour that was attached. While awakening is suspended (an object
    // tree is being built from content) behaviours wait until the whole tree exists.
    void awaken(Behaviour& b);
    void suspendAwake();
    void resumeAwake();

private:
    template <class Fn>
    void forEachBehaviour(Fn&& fn);
    void runStarts();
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
    int suspendAwake_ = 0;
    std::vector<ObjectRef> pendingAwake_;
    Engine* previous_ = nullptr;
    friend class Scene;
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
