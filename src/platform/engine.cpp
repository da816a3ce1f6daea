/*
 * Runs the game loop: Engine::frame() advances the clock, then drives behaviour hooks, physics,
 * UI, scheduled work and rendering in a fixed order. Scene owns the objects, while kept_ owns
 * those that survive a scene change. Scheduler steps coroutines and timed calls once a frame.
 * Destroying an object or loading a scene during a frame is only recorded; endOfFrame() and
 * applySceneLoad() carry it out once the hooks have returned, so pointers used within a phase stay
 * valid.
 */
#include "platform/engine.hpp"

#include "platform/audio.hpp"
#include "platform/game_error.hpp"
#include "platform/guarded.hpp"
#include "platform/log.hpp"
#include "platform/physics.hpp"
#include "platform/resources.hpp"
#include "platform/ui.hpp"

#include <algorithm>
#include <chrono>

namespace gv {

namespace {
// The engine constructed last. Each engine remembers its predecessor and reinstates it on
// destruction, so nested engines must be destroyed in reverse order of construction.
Engine* currentEngine = nullptr;
Scheduler* currentScheduler = nullptr;
// Waits resume when the clock has reached their time, allowing for rounding in summed frame times.
constexpr double kTimeEpsilon = 1e-6;

} // namespace

// ---------------------------------------------------------------- Clock

void Clock::advance() {
    const double real = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (fixedDt_) {
        dt_ = *fixedDt_;
    } else {
        // The first frame has nothing to measure from and counts as 1/60 s. Later ones are capped,
        // so a 3 s stall advances game time by only 0.25 s.
        dt_ = lastReal_ ? std::clamp(real - *lastReal_, 0.0, 0.25) : 1.0 / 60.0;
    }
    // Also recorded with a fixed step, so that a return to real time measures one frame and not
    // the whole fixed period.
    lastReal_ = real;
    time_ += dt_;
    ++frame_;
}

// ---------------------------------------------------------------- Scheduler

Scheduler* Scheduler::current() { return currentScheduler; }

void WaitSeconds::await_suspend(Sequence::Handle h) const noexcept {
    // Only the due time is stored here; Scheduler::tick() compares it with the clock each frame,
    // so a wait ends at the first tick that reaches it.
    h.promise().resumeAt = Engine::current().clock().time() + seconds;
    h.promise().waitingFrame = false;
}

// Takes over the coroutine and runs its first step before returning. If it finishes within that
// step, the handle refers to an entry that is already gone, which stop() ignores.
SequenceHandle Scheduler::start(Behaviour& owner, Sequence seq) {
    Sequence::Handle h = seq.release();
    if (!h) return {};
    const std::uint64_t id = nextId_++;
    sequences_[id] = Entry{h, &owner, 0};
    resume(id);
    return sequences_.count(id) ? SequenceHandle{id} : SequenceHandle{id};
}

void Scheduler::resume(std::uint64_t id) {
    auto it = sequences_.find(id);
    if (it == sequences_.end()) return;
    Entry& e = it->second;
    // While this is set, stop() only marks the entry, because a coroutine must not be destroyed
    // while it is executing.
    e.running = true;
    Sequence::Handle h = e.handle;
    h.promise().waitingFrame = false;
    h.resume();
    // The step may have started or stopped other sequences: look the entry up again.
    it = sequences_.find(id);
    // The entry is still present: stop() does not erase a running sequence.
    Entry& after = it->second;
    after.running = false;
    // Keeps tick() from stepping the sequence a second time in this frame.
    after.suspendedFrame = Engine::current().clock().frameCount();
    if (h.done() || after.cancelled) {
        // The error must be rethrown before destroy(), because the exception is held by the
        // promise inside the coroutine frame.
        if (h.done() && h.promise().error) {
            const Behaviour* owner = after.owner;
            guarded([owner] { return owner->gameObject().name + "." + owner->typeName() + " sequence"; },
                    [&] { std::rethrow_exception(h.promise().error); });
        }
        h.destroy();
        sequences_.erase(it);
    }
}

void Scheduler::stop(SequenceHandle handle) {
    auto it = sequences_.find(handle.id);
    if (it == sequences_.end()) return;
    if (it->second.running) {
        it->second.cancelled = true; // destroyed when its current step returns
        return;
    }
    it->second.handle.destroy();
    sequences_.erase(it);
}

void Scheduler::stopAll(const Behaviour& owner) {
    // Ids are collected first because stop() erases from the map being walked.
    std::vector<std::uint64_t> ids;
    for (auto& [id, e] : sequences_)
        if (e.owner == &owner) ids.push_back(id);
    for (auto id : ids) stop(SequenceHandle{id});
}

void Scheduler::add(Behaviour& owner, std::function<void()> fn, double delay, double interval, bool repeating) {
    // A call made by a running call counts from that call's due time, as it would at a frame rate
    // of one due time per frame; it joins this frame's run when it falls due later in the frame.
    const double base = callTime_ ? *callTime_ : Engine::current().clock().time();
    const std::uint64_t id = nextId_++;
    calls_[id] = Call{&owner, std::move(fn), base + delay, interval, repeating, Engine::current().clock().frameCount()};
    // Only a strictly later due time joins this frame. With a delay of 0 the new call waits for
    // the next frame's scan, so a call that adds itself again cannot keep the loop in tick()
    // going.
    if (callTime_ && base + delay > *callTime_) pushIfDue(id, base + delay, 0);
}

void Scheduler::pushIfDue(std::uint64_t id, double at, int runs) {
    if (tickNow_ + kTimeEpsilon < at) return;
    due_.push_back({at, id, runs});
    // std::greater makes this a min-heap, with the earliest due time at the front.
    std::push_heap(due_.begin(), due_.end(), std::greater<>());
}

void Scheduler::cancelCalls(const Behaviour& owner) {
    // Entries are only marked, since this may be reached from inside a running call; tick() skips
    // marked ones and erases them at its end.
    for (auto& [id, c] : calls_)
        if (c.owner == &owner) c.cancelled = true;
}

void Scheduler::tick(double now, std::uint64_t frame) {
    currentScheduler = this;
    // Sequences in start order; ones started during this tick wait for the next frame.
    std::vector<std::uint64_t> ids;
    ids.reserve(sequences_.size());
    // A snapshot of the ids, because a step may start or stop sequences and so change the map;
    // each id is looked up again before use.
    for (auto& [id, e] : sequences_) ids.push_back(id);
    for (auto id : ids) {
        auto it = sequences_.find(id);
        if (it == sequences_.end()) continue;
        Entry& e = it->second;
        // Skips a sequence that already ran in this frame, such as one started from an update()
        // hook.
        if (e.running || e.suspendedFrame >= frame) continue;
        // Disabling the behaviour alone does not pause its sequences while its object is active.
        // Timed calls below are stricter and do pause.
        if (!e.owner->isActiveAndEnabled() && !e.owner->gameObject().activeInHierarchy()) continue;
        const auto& p = e.handle.promise();
        if (p.waitingFrame || now + kTimeEpsilon >= p.resumeAt) resume(id);
    }
    // Due calls run in the order of their due times, ties in creation order, across all calls: a
    // frame longer than some intervals makes the same calls in the same order as several short
    // frames would. A call whose interval is shorter than the frame catches up within the frame
    // (bounded per call), so it keeps its rate at any frame rate.
    tickNow_ = now;
    due_.clear();
    // Calls created earlier in this same frame are left for the next one; only those added by a
    // running call can join through pushIfDue().
    for (auto& [id, c] : calls_)
        if (!c.cancelled && c.createdFrame < frame && now + kTimeEpsilon >= c.next) due_.push_back({c.next, id, 0});
    std::make_heap(due_.begin(), due_.end(), std::greater<>());
    while (!due_.empty()) {
        std::pop_heap(due_.begin(), due_.end(), std::greater<>());
        const DueCall d = due_.back();
        due_.pop_back();
        auto it = calls_.find(d.id);
        if (it == calls_.end() || it->second.cancelled) continue;
        Call& c = it->second;
        // The due time is left unchanged, so overdue runs are made up once the owner is active
        // again.
        if (!c.owner->isActiveAndEnabled()) continue; // paused while inactive
        // Copied because the entry may be erased just below, and the call itself may change the
        // map.
        auto fn = c.fn;
        Behaviour* owner = c.owner;
        if (!c.repeating) {
            calls_.erase(it);
        } else if (c.interval > 0) {
            // Advances from the due time and not from now, which keeps the rate. With interval
            // 0.1, next 1.0 and now 1.25, it runs for 1.0, 1.1 and 1.2, then stops at 1.3.
            c.next += c.interval;
            // At the cap the call is not queued again, but its due time stays in the past, so the
            // remaining runs carry over to the next frame.
            if (d.runs + 1 < kMaxCallsPerFrame) pushIfDue(d.id, c.next, d.runs + 1);
        } else {
            c.next = now; // no interval: once a frame
        }
        // Publishes the due time to add() for the length of one call. The assignment yields
        // callTime_ itself, to which slot is bound, and the destructor clears it even if the call
        // is left by an exception.
        struct CallTime {
            std::optional<double>& slot;
            ~CallTime() { slot.reset(); }
        } running{callTime_ = d.at};
        guarded([owner] { return owner->gameObject().name + "." + owner->typeName() + " call"; }, fn);
    }
    std::erase_if(calls_, [](auto& kv) { return kv.second.cancelled; });
}

// ---------------------------------------------------------------- Scene

Scene::Scene(Engine& engine, std::string name, int index)
    : engine_(engine), name_(std::move(name)), index_(index), physics_(PhysicsWorld::create()) {}

Scene::~Scene() {
    // Objects first (their colliders leave the physics world), then the world.
    objects_.clear();
    physics_.reset();
}

GameObject& Scene::createObject(std::string name, Transform* parent) {
    objects_.push_back(std::make_unique<GameObject>(*this, std::move(name)));
    GameObject& obj = *objects_.back();
    // Local values are kept, so a new object starts at its parent's origin. The returned reference
    // survives growth of the list, which holds pointers to the objects.
    if (parent) obj.transform().setParent(parent, false);
    return obj;
}

GameObject* Scene::find(std::string_view name) const {
    // Objects of the scene win over kept ones of the same name, and earlier entries over later
    // ones.
    for (auto& o : objects_)
        if (o->name == name && o->activeInHierarchy()) return o.get();
    for (auto& o : engine_.kept_)
        if (o->name == name && o->activeInHierarchy()) return o.get();
    return nullptr;
}

GameObject* Scene::findAny(std::string_view name) const {
    for (auto& o : objects_)
        if (o->name == name) return o.get();
    for (auto& o : engine_.kept_)
        if (o->name == name) return o.get();
    return nullptr;
}

std::vector<GameObject*> Scene::findWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    // The cast gives both pointers the same const type, which the initializer list needs to be
    // deduced.
    for (const auto* list : {&objects_, static_cast<const decltype(objects_)*>(&engine_.kept_)})
        for (auto& o : *list)
            if (o->tag == tag && o->activeInHierarchy()) out.push_back(o.get());
    return out;
}

std::vector<GameObject*> Scene::findAllAny(std::string_view name) const {
    std::vector<GameObject*> out;
    for (const auto* list : {&objects_, static_cast<const decltype(objects_)*>(&engine_.kept_)})
        for (auto& o : *list)
            if (o->name == name) out.push_back(o.get());
    return out;
}

std::vector<GameObject*> Scene::findWithTagAny(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (const auto* list : {&objects_, static_cast<const decltype(objects_)*>(&engine_.kept_)})
        for (auto& o : *list)
            if (o->tag == tag) out.push_back(o.get());
    return out;
}

// ---------------------------------------------------------------- Engine

Engine::Engine(Settings settings) : settings_(std::move(settings)) {
    std::vector<std::filesystem::path> roots{settings_.get("content.dir", "content")};
    if (auto g = settings_.find("content.generated")) roots.emplace_back(*g);
    resources_ = std::make_unique<Resources>(std::move(roots));
    previous_ = currentEngine;
    currentEngine = this;
    currentScheduler = &scheduler_;
}

Engine::~Engine() {
    // Tear down while this engine is still current: behaviours' onDestroy may use it.
    if (scene_) {
        // All objects are marked before the first hook runs, so none of them looks alive to a hook
        // while the scene is going down.
        for (auto& o : scene_->objects_) o->pendingDestroy_ = true;
        for (auto& o : scene_->objects_)
            for (Behaviour* b : o->behaviours_)
                if (b->awoken_) callHook(*b, "onDestroy", [b] { b->onDestroy(); });
        // The entries hold bare coroutine handles, so each frame must be destroyed by hand, and
        // before the objects its locals may refer to.
        for (auto& [id, e] : scheduler_.sequences_) e.handle.destroy();
        scheduler_.sequences_.clear();
        scheduler_.calls_.clear();
        scene_.reset();
    }
    kept_.clear();
    currentEngine = previous_;
    currentScheduler = previous_ ? &previous_->scheduler_ : nullptr;
}

Engine& Engine::current() {
    if (!currentEngine) throw GameError("no engine");
    return *currentEngine;
}
bool Engine::exists() { return currentEngine != nullptr; }

Vec2i Engine::viewSize() const { return renderer_ ? renderer_->viewSize() : viewSize_; }

void Engine::loadSceneListFromContent() {
    const auto dir = std::filesystem::path(settings_.get("content.dir", "content"));
    json list = Resources::parseJsonFile(dir / "scenes.json");
    std::vector<SceneEntry> entries;
    for (auto& n : list.at("scenes")) {
        std::string name = n.get<std::string>();
        // The name is captured by value because the builder outlives this loop. The scene's own
        // data is fetched only when it is loaded.
        entries.push_back({name, [this, name](Scene& s) { ContentLoader::buildScene(s, resources_->scene(name)); }});
    }
    setSceneList(std::move(entries));
}

void Engine::loadScene(int index) {
    if (index < 0 || index >= static_cast<int>(sceneList_.size()))
        throw GameError("no scene with index " + std::to_string(index));
    // During a frame the request only waits for the end of frame(), and a later request replaces
    // it. Outside a frame it is applied at once.
    pendingScene_ = index;
    if (!inFrame_) applySceneLoad();
}

void Engine::applySceneLoad() {
    const int index = *pendingScene_;
    pendingScene_.reset();
    if (scene_) {
        // Everything of the old scene goes, except what was kept.
        for (auto& o : scene_->objects_) if (!o->pendingDestroy_) destroy(*o);
        // Runs the onDestroy hooks and frees the objects while the old scene still exists for them
        // to use.
        endOfFrame();
        scene_.reset();
    }
    scene_ = std::make_unique<Scene>(*this, sceneList_[static_cast<std::size_t>(index)].name, index);
    Log::info("Loading scene " + std::to_string(index) + " (" + scene_->name() + ")");
    // Kept objects move into the new scene and its physics world.
    for (auto& o : kept_) {
        o->scene_ = scene_.get();
        for (auto* c : o->getComponents<Collider>())
            if (c->isActiveAndEnabled()) scene_->physics().add(*c);
    }
    guarded([this] { return "scene " + scene_->name() + " failed to load"; },
            [&] { sceneList_[static_cast<std::size_t>(index)].build(*scene_); });
}

void Engine::keepAcrossLoads(GameObject& obj) {
    // A parent left behind would be freed with its scene, so the object is detached first, staying
    // in place in the world.
    if (obj.transform().parent()) obj.transform().setParent(nullptr, true);
    auto& objs = scene_->objects_;
    auto it = std::find_if(objs.begin(), objs.end(), [&](auto& p) { return p.get() == &obj; });
    // Nothing to move when the object is not in the scene's list, for instance because it was kept
    // before.
    if (it == objs.end()) return;
    // Move the object and its descendants to the kept list.
    std::vector<GameObject*> tree{&obj};
    // The list grows as it is walked, which gathers the whole subtree; indexing is needed because
    // push_back may move the elements.
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (Transform* c : tree[i]->transform().children()) tree.push_back(&c->gameObject());
    for (GameObject* g : tree) {
        auto jt = std::find_if(objs.begin(), objs.end(), [&](auto& p) { return p.get() == g; });
        if (jt != objs.end()) {
            // Only ownership moves; the object keeps its address, so pointers to it stay valid.
            kept_.push_back(std::move(*jt));
            objs.erase(jt);
        }
    }
}

void Engine::awaken(Behaviour& b) {
    if (b.awoken_ || !b.gameObject().activeInHierarchy()) return;
    if (suspendAwake_ > 0) {
        // The object is queued once for each such behaviour. Repeats do no harm, because awoken_
        // lets each behaviour through only once.
        pendingAwake_.push_back(ObjectRef(&b.gameObject()));
        return;
    }
    // Set before the hook, so that an awake() which leads back here does not run twice.
    b.awoken_ = true;
    callHook(b, "awake", [&b] {
        b.awake();
        // Checked after awake(), which may have switched the behaviour off.
        if (b.enabled) b.onEnable();
    });
}

void Engine::suspendAwake() { ++suspendAwake_; }

void Engine::resumeAwake() {
    // Suspensions are counted, so with nested ones only the outermost resume wakes what was
    // queued.
    if (--suspendAwake_ > 0) return;
    // Moved out first, because an awake() hook may suspend again and queue more objects.
    auto pending = std::move(pendingAwake_);
    pendingAwake_.clear();
    for (auto& ref : pending) {
        GameObject* o = ref.get();
        if (!o) continue;
        // Indexed with a live size, since awake() may add behaviours to this object.
        for (std::size_t i = 0; i < o->behaviours_.size(); ++i) awaken(*o->behaviours_[i]);
    }
}

// Objects and behaviours added while a phase runs wait for the next phase.
template <class Fn>
void Engine::forEachBehaviour(Fn&& fn) {
    if (!scene_) return;
    auto visit = [&](std::vector<std::unique_ptr<GameObject>>& list) {
        // The count taken now leaves out objects appended by the hooks, while the second test in
        // the loop covers a list that shrinks, as when an object moves to kept_.
        const std::size_t n = list.size();
        for (std::size_t i = 0; i < n && i < list.size(); ++i) {
            GameObject* o = list[i].get();
            if (o->pendingDestroy_ || o->behaviours_.empty() || !o->activeInHierarchy()) continue;
            const std::size_t m = o->behaviours_.size();
            for (std::size_t j = 0; j < m && j < o->behaviours_.size(); ++j) {
                Behaviour* b = o->behaviours_[j];
                if (!b->enabled || !b->awoken_) continue;
                fn(*b);
                if (o->pendingDestroy_) break;
            }
        }
    };
    visit(kept_);
    visit(scene_->objects_);
}

void Engine::runStarts() {
    forEachBehaviour([](Behaviour& b) {
        if (b.started_) return;
        // Set before the call, so start() is tried once even if it fails, and the repeated
        // runStarts() passes of a frame skip it.
        b.started_ = true;
        callHook(b, "start", [&b] { b.start(); });
    });
}

// The order of the phases is what behaviours rely on: start() precedes a behaviour's first
// update(), scheduled work falls between update() and lateUpdate(), and rendering sees the result
// of all three. runStarts() is repeated after phases that may have created behaviours.
void Engine::frame() {
    if (!scene_) throw GameError("no scene loaded");
    inFrame_ = true;
    clock_.advance();
    input_.beginFrame();
    runStarts();
    host_.dispatch(*scene_, [this] { return pendingScene_.has_value(); });
    runStarts();

    // Fixed steps for physics and fixedUpdate.
    fixedAccumulator_ += clock_.dt_;
    // The remainder carries over: if the step were 0.02, a frame of 0.05 would run two steps and
    // leave 0.01 for the next. A short frame may run none.
    while (fixedAccumulator_ + kTimeEpsilon >= Clock::kFixedStep) {
        fixedAccumulator_ -= Clock::kFixedStep;
        clock_.inFixedStep_ = true;
        forEachBehaviour([](Behaviour& b) { callHook(b, "fixedUpdate", [&b] { b.fixedUpdate(); }); });
        guarded([] { return "physics step"; }, [this] { scene_->physics().step(static_cast<float>(Clock::kFixedStep)); });
        clock_.inFixedStep_ = false;
    }

    UISystem::process(*scene_, input_);
    runStarts();
    forEachBehaviour([](Behaviour& b) { callHook(b, "update", [&b] { b.update(); }); });
    scheduler_.tick(clock_.time_, clock_.frame_);
    forEachBehaviour([](Behaviour& b) { callHook(b, "lateUpdate", [&b] { b.lateUpdate(); }); });
    if (renderer_ && !host_.unloaded()) guarded([] { return "render"; }, [this] { renderer_->render(*scene_); });
    // Runs before endOfFrame(), so objects destroyed during this frame still exist for these
    // callbacks.
    for (auto& fn : afterFrame) guarded([] { return "after frame"; }, fn);
    endOfFrame();
    // Cleared before the load, so that a loadScene() call from now on takes effect directly.
    inFrame_ = false;
    if (pendingScene_) applySceneLoad();
}

void Engine::destroy(GameObject& obj, double delay) {
    if (delay > 0) {
        // Held as an ObjectRef, because the object may be gone by the time the delay has passed.
        delayedDestroys_.emplace_back(clock_.time_ + delay, ObjectRef(&obj));
        return;
    }
    // Only marks the object and its subtree. Phases skip marked objects at once, and endOfFrame()
    // runs their hooks and frees them.
    obj.pendingDestroy_ = true;
    for (Transform* c : obj.transform().children()) destroy(c->gameObject());
}

void Engine::removeObject(GameObject& obj) {
    // Runs the farewell of each behaviour without freeing anything. Its sequences and calls are
    // stopped before onDestroy(), so none of them resumes afterwards.
    for (std::size_t i = 0; i < obj.behaviours_.size(); ++i) {
        Behaviour* b = obj.behaviours_[i];
        scheduler_.stopAll(*b);
        scheduler_.cancelCalls(*b);
        if (b->awoken_) callHook(*b, "onDestroy", [b] { b->onDestroy(); });
    }
}

void Engine::endOfFrame() {
    // Delayed removals that are due.
    for (auto it = delayedDestroys_.begin(); it != delayedDestroys_.end();) {
        if (clock_.time_ + kTimeEpsilon >= it->first) {
            // Marks without a delay and so adds nothing to the list being walked; the object then
            // goes in the same sweep below.
            if (GameObject* o = it->second.get()) destroy(*o);
            it = delayedDestroys_.erase(it);
        } else {
            ++it;
        }
    }
    if (!scene_) return;
    // Removed components.
    auto sweepComponents = [&](std::vector<std::unique_ptr<GameObject>>& list) {
        for (auto& o : list) {
            if (o->pendingRemoval_.empty()) continue;
            for (Component* c : o->pendingRemoval_) {
                if (auto* b = dynamic_cast<Behaviour*>(c)) {
                    scheduler_.stopAll(*b);
                    scheduler_.cancelCalls(*b);
                    // A behaviour that was never awoken gets no onDestroy(), which keeps the two
                    // hooks paired.
                    if (b->awoken_) callHook(*b, "onDestroy", [b] { b->onDestroy(); });
                }
                o->eraseComponent(c);
            }
            o->pendingRemoval_.clear();
        }
    };
    sweepComponents(scene_->objects_);
    sweepComponents(kept_);
    // Removed objects: hooks first, then detach and free. Whatever is a child of a removed object
    // by now goes with it, also a child attached after the destroy call or by an onDestroy hook:
    // nothing may outlive the parent it hangs from.
    std::vector<std::unique_ptr<GameObject>>* lists[] = {&scene_->objects_, &kept_};
    bool any = false;
    // Repeats until a full pass finds nothing new. If a hook of the last object marks the first
    // one, the next pass picks that up; removed_ ensures that each object's hooks run once.
    for (bool again = true; again;) {
        again = false;
        for (auto* list : lists) {
            // By index: hooks may create objects.
            for (std::size_t i = 0; i < list->size(); ++i) {
                GameObject* o = (*list)[i].get();
                if (!o->pendingDestroy_ || o->removed_) continue;
                o->removed_ = true;
                removeObject(*o);
                for (Transform* c : o->transform().children())
                    if (!c->gameObject().pendingDestroy_) destroy(c->gameObject());
                any = again = true;
            }
        }
    }
    if (!any) return;
    for (auto* list : lists) {
        for (auto& o : *list) {
            if (!o->pendingDestroy_) continue;
            Transform& t = o->transform();
            // Only the top of a removed subtree must leave its parent's child list; below it,
            // parent and child go together. This needs every parent alive, so it is finished
            // before anything is freed.
            if (t.parent_ && !t.parent_->gameObject().pendingDestroy_) {
                auto& sib = t.parent_->children_;
                sib.erase(std::remove(sib.begin(), sib.end(), &t), sib.end());
            }
        }
    }
    for (auto* list : lists) std::erase_if(*list, [](auto& o) { return o->pendingDestroy_; });
}

// ---------------------------------------------------------------- free functions

GameObject* find(std::string_view name) {
    Scene* s = Engine::current().scene();
    return s ? s->find(name) : nullptr;
}

GameObject& require(std::string_view name) {
    Scene* s = Engine::current().scene();
    GameObject* obj = s ? s->find(name) : nullptr;
    // An active object is preferred; an inactive one is taken only when no active one has the
    // name.
    if (!obj && s) obj = s->findAny(name);
    if (!obj) throw GameError("no scene object named \"" + std::string(name) + "\"");
    return *obj;
}

std::vector<GameObject*> findWithTag(std::string_view tag) {
    Scene* s = Engine::current().scene();
    return s ? s->findWithTag(tag) : std::vector<GameObject*>{};
}

GameObject& instantiate(const std::string& resourcePath, const Vec3& position, const Quat& rotation, Transform* parent) {
    Engine& e = Engine::current();
    if (!e.scene()) throw GameError("no scene loaded");
    const json& j = e.resources().prefab(resourcePath);
    // Waking is held back so that awake() sees the final position and rotation, not those from the
    // prefab data.
    e.suspendAwake();
    GameObject* obj = nullptr;
    try {
        obj = &ContentLoader::build(*e.scene(), j, parent);
        // These are world values, also under a parent.
        obj->transform().setPosition(position);
        obj->transform().setRotation(rotation);
    } catch (...) {
        // The count must be balanced on failure too, or no behaviour would wake from then on.
        e.resumeAwake();
        throw;
    }
    e.resumeAwake();
    return *obj;
}

GameObject& instantiate(const std::string& resourcePath) {
    Engine& e = Engine::current();
    if (!e.scene()) throw GameError("no scene loaded");
    const json& j = e.resources().prefab(resourcePath);
    // No pose is applied here, so the object stays where the prefab data puts it.
    return ContentLoader::build(*e.scene(), j, nullptr);
}

void destroy(GameObject& obj, double delay) { Engine::current().destroy(obj, delay); }
void destroy(GameObject* obj, double delay) {
    // A null pointer is accepted and ignored.
    if (obj) Engine::current().destroy(*obj, delay);
}

} // namespace gv
