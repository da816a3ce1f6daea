/*
 * Runs the game: one scene, the objects kept across scene loads, and a frame with a fixed order of
 * phases. frame() advances the clock, dispatches host commands, catches up on physics steps, then
 * handles UI, updates, scheduled work, late updates and drawing. Destroying an object only marks
 * it; endOfFrame() runs the onDestroy hooks and frees it. A scene load asked for during a frame
 * likewise waits until that frame is over. Counters per phase let a whole pass be skipped when no
 * behaviour takes part in it. The free functions at the end work on the current engine.
 */
#include "platform/core/engine.hpp"

#include "platform/backend/audio_device.hpp"
#include "platform/backend/physics_world.hpp"
#include "platform/components/audio.hpp"
#include "platform/components/ui.hpp"
#include "platform/core/game_error.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"
#include "platform/internal/awakening.hpp"
#include "platform/internal/guarded.hpp"
#include "platform/io/resources.hpp"

#include <algorithm>
#include <bit>

namespace gv {

namespace {
// The engine that current() returns. A constructor installs its own and the destructor puts back
// the one before, so nested engines must be destroyed in reverse order of creation.
Engine* currentEngine = nullptr;
constexpr double kTimeEpsilon = Clock::kTimeEpsilon;
} // namespace

Engine::Engine(Settings settings) : settings_(std::move(settings)) {
    std::vector<std::filesystem::path> roots{settings_.text("content.dir")};
    if (auto g = settings_.find("content.generated")) roots.emplace_back(*g);
    resources_ = std::make_unique<Resources>(std::move(roots));
    Log::setRepeatLimit(static_cast<int>(settings_.number("log.repeatLines")), settings_.number("log.repeatSeconds"));
    host_.setLimits(HostLimits::fromSettings(settings_));
    previous_ = currentEngine;
    currentEngine = this;
}

Engine::~Engine() {
    if (paused_) AudioDevice::setPaused(false); // the sound device outlives the engine
    // Tear down while this engine is still current: behaviours' onDestroy may use it.
    if (scene_) {
        // All objects are marked before the first hook runs, so an onDestroy that looks at another
        // object of the scene finds it already pending.
        for (auto& o : scene_->objects_) o->pendingDestroy_ = true;
        for (auto& o : scene_->objects_)
            for (Behaviour* b : o->behaviours_)
                if (b->awoken_) callHook(*b, "onDestroy", [b] { b->onDestroy(); });
        // Unfinished sequences are destroyed before the scene, while the objects they may refer to
        // still exist.
        for (auto& [id, e] : scheduler_.sequences_) e.handle.destroy();
        scheduler_.sequences_.clear();
        scheduler_.calls_.clear();
        scene_.reset();
    }
    kept_.clear();
    currentEngine = previous_;
    Log::flushAll(); // what a flood held back is summed up before the engine is gone
}

Engine& Engine::current() {
    if (!currentEngine) throw GameError("no engine");
    return *currentEngine;
}
bool Engine::exists() { return currentEngine != nullptr; }

// The renderer's size wins; viewSize_ serves runs without a renderer.
Vec2i Engine::viewSize() const { return renderer_ ? renderer_->viewSize() : viewSize_; }

void Engine::loadSceneListFromContent() {
    const auto dir = std::filesystem::path(settings_.text("content.dir"));
    json list = Resources::parseJsonFile(dir / "scenes.json");
    std::vector<SceneEntry> entries;
    for (auto& n : list.at("scenes")) {
        std::string name = n.get<std::string>();
        // The builder keeps its own copy of the name and fetches the scene's resource only when
        // that scene is loaded.
        entries.push_back({name, [this, name](Scene& s) { ContentLoader::buildScene(s, resources_->scene(name)); }});
    }
    setSceneList(std::move(entries));
}

// Inside a frame the request only becomes pending, and a later one in the same frame replaces it;
// outside a frame the load happens at once. A bad index throws before anything is changed.
void Engine::loadScene(int index) {
    if (index < 0 || index >= static_cast<int>(sceneList_.size()))
        throw GameError("no scene with index " + std::to_string(index));
    pendingScene_ = index;
    if (!inFrame_) applySceneLoad();
}

void Engine::applySceneLoad() {
    const int index = *pendingScene_;
    pendingScene_.reset();
    if (scene_) {
        // Everything of the old scene goes, except what was kept.
        for (auto& o : scene_->objects_) if (!o->pendingDestroy_) destroy(*o);
        // Runs the onDestroy hooks and frees the marked objects while the old scene is still there
        // for the hooks to use.
        endOfFrame();
        scene_.reset();
    }
    scene_ = std::make_unique<Scene>(*this, sceneList_[static_cast<std::size_t>(index)].name, index);
    Log::info("Engine: loading scene " + std::to_string(index) + " (" + scene_->name() + ")");
    // Kept objects move into the new scene and its physics world.
    for (auto& o : kept_) {
        o->scene_ = scene_.get();
        for (auto* c : o->getComponents<Collider>())
            if (c->isActiveAndEnabled()) scene_->physics().add(*c);
    }
    recountBehaviours(); // only the kept objects' behaviours are left
    guarded([this] { return "scene " + scene_->name() + " failed to load"; },
            [&] { sceneList_[static_cast<std::size_t>(index)].build(*scene_); });
}

// Moves obj and everything under it from the scene's list to kept_, which outlives a load. obj
// becomes a root first, because destroying a parent left behind in the old scene would mark its
// children too. An object not in the scene's list, such as one already kept, is only detached.
void Engine::keepAcrossLoads(GameObject& obj) {
    if (obj.transform().parent()) obj.transform().setParent(nullptr, true);
    auto& objs = scene_->objects_;
    auto it = std::find_if(objs.begin(), objs.end(), [&](auto& p) { return p.get() == &obj; });
    if (it == objs.end()) return;
    // Move the object and its descendants to the kept list.
    std::vector<GameObject*> tree{&obj};
    // The list grows while it is walked: children are appended behind their parent, so the loop
    // ends once the deepest descendants have been visited.
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (Transform* c : tree[i]->transform().children()) tree.push_back(&c->gameObject());
    for (GameObject* g : tree) {
        auto jt = std::find_if(objs.begin(), objs.end(), [&](auto& p) { return p.get() == g; });
        if (jt != objs.end()) {
            g->kept_ = true;
            // Ownership moves but the object stays at its address, so pointers to it remain valid.
            kept_.push_back(std::move(*jt));
            objs.erase(jt);
        }
    }
    scene_->changed();
}

void awaken(Behaviour& b) { Engine::current().awakenNow(b); }

// Wakes a behaviour at most once, and only on an object active in the hierarchy. While a hold is
// open the object is queued instead, and releaseAwake() goes through its behaviours later.
void Engine::awakenNow(Behaviour& b) {
    if (b.awoken_ || !b.gameObject().activeInHierarchy()) return;
    if (awakeHolds_ > 0) {
        pendingAwake_.push_back(ObjectRef(&b.gameObject()));
        return;
    }
    // Set before the hooks run, so a hook that leads back here for the same behaviour does not
    // wake it again.
    b.awoken_ = true;
    callHook(b, "awake", [&b] {
        b.awake();
        // Read after awake(), which may have switched the behaviour off; an awake() that throws
        // also skips onEnable().
        if (b.enabled) b.onEnable();
    });
}

void Engine::holdAwake() { ++awakeHolds_; }

// Holds nest: with two open, the first release lowers the count to 1 and only the second wakes
// anything. The queue is moved out before the walk, so objects queued by a hold opened inside a
// hook go into a fresh list.
void Engine::releaseAwake() {
    if (--awakeHolds_ > 0) return;
    auto pending = std::move(pendingAwake_);
    pendingAwake_.clear();
    // An object may be queued once for each of its behaviours; awakenNow() passes over those
    // already awake, so the repeats do nothing.
    for (auto& ref : pending) {
        GameObject* o = ref.get();
        if (!o) continue;
        // The size is read anew each time, so behaviours that an awake() adds to this object are
        // reached as well.
        for (std::size_t i = 0; i < o->behaviours_.size(); ++i) awakenNow(*o->behaviours_[i]);
    }
}

AwakeHold::AwakeHold(Engine& engine) : engine_(engine) { engine_.holdAwake(); }
AwakeHold::~AwakeHold() { engine_.releaseAwake(); }

// Objects and behaviours added while a phase runs wait for the next phase.
template <class Fn>
void Engine::forEachBehaviour(Fn&& fn) {
    if (!scene_) return;
    auto visit = [&](std::vector<std::unique_ptr<GameObject>>& list) {
        const std::size_t n = list.size();
        // Both bounds are needed: n keeps newcomers out of this pass, and the current size guards
        // against a hook that shortens the list, as keepAcrossLoads() does.
        for (std::size_t i = 0; i < n && i < list.size(); ++i) {
            GameObject* o = list[i].get();
            if (o->pendingDestroy_ || o->behaviours_.empty() || !o->activeInHierarchy()) continue;
            const std::size_t m = o->behaviours_.size();
            for (std::size_t j = 0; j < m && j < o->behaviours_.size(); ++j) {
                Behaviour* b = o->behaviours_[j];
                if (!b->enabled || !b->awoken_) continue;
                fn(*b);
                // Once a hook has destroyed its own object, the object's remaining behaviours get
                // no call in this pass.
                if (o->pendingDestroy_) break;
            }
        }
    };
    visit(kept_);
    visit(scene_->objects_);
}

namespace {
// The four phase bits together (1 + 2 + 4 + 8); bit i belongs to the counter taking_[i].
constexpr unsigned char kAllPhases = 15;
}

// Counts b in each phase it may still take part in and is not counted in yet, so a second call
// adds nothing. A started behaviour with idle_ = 4 and counted_ = 0 gives 15 - 4 = 11, less the
// start bit 10: taking_[1] and taking_[3] go up.
void Engine::countBehaviour(Behaviour& b) {
    unsigned char phases = kAllPhases & ~b.idle_ & ~b.counted_;
    if (b.started_) phases &= ~Behaviour::kStartPhase;
    for (int i = 0; i < 4; ++i)
        if (phases & (1u << i)) ++taking_[i];
    b.counted_ |= phases;
}

void Engine::uncountBehaviour(Behaviour& b, unsigned char phases) {
    // Limited to phases in which b is counted, so uncounting twice cannot lower a counter twice.
    phases &= b.counted_;
    for (int i = 0; i < 4; ++i)
        if (phases & (1u << i)) --taking_[i];
    b.counted_ &= static_cast<unsigned char>(~phases);
}

void Engine::recountBehaviours() {
    std::fill(std::begin(taking_), std::end(taking_), 0);
    for (auto& o : kept_)
        for (Behaviour* b : o->behaviours_) {
            // Must be cleared along with the counters, or countBehaviour() would take the old bits
            // as already counted.
            b->counted_ = 0;
            countBehaviour(*b);
        }
}

void Engine::runStarts() {
    if (taking_[0] == 0) return;
    forEachBehaviour([this](Behaviour& b) {
        if (b.started_) return;
        // Set before the hook, so a start() that throws is not tried again on the next pass.
        b.started_ = true;
        uncountBehaviour(b, Behaviour::kStartPhase);
        callHook(b, "start", [&b] { b.start(); });
    });
}

// One pass of a per-frame hook over the behaviours that may do something in it: a behaviour whose
// default hook has run is left out from then on, and the pass is skipped while none is left.
template <unsigned char Phase, class Hook>
void Engine::runPhase(const char* name, Hook hook) {
    // countr_zero turns the phase bit into its counter's index: kFixedPhase is 4, so taking_[2] is
    // read.
    if (taking_[std::countr_zero(Phase)] == 0) return;
    forEachBehaviour([&](Behaviour& b) {
        if (b.idle_ & Phase) return;
        callHook(b, name, [&] { hook(b); });
        // The default hook has just set the idle bit if it ran. An override that calls the base
        // hook sets it too, and is left out of this phase from then on.
        if (b.idle_ & Phase) uncountBehaviour(b, Phase);
    });
}

void Engine::frame() {
    if (!scene_) throw GameError("no scene loaded");
    inFrame_ = true;
    clock_.advance();
    input_.beginFrame();
    // Starts run before the host's commands, so handlers meet started behaviours, and again after
    // them for whatever the commands created.
    runStarts();
    host_.dispatch(*scene_, [this] { return pendingScene_.has_value(); });
    runStarts();

    // Fixed steps for physics and fixedUpdate.
    fixedAccumulator_ += clock_.dt_;
    // A frame of 0.05 s with an empty accumulator takes two steps and leaves 0.01 s for the next
    // frame. The epsilon lets a sum that rounding left just short of 0.02 count as a full step.
    // Measured frames are at most 0.25 s, which bounds the loop at 13 steps.
    while (fixedAccumulator_ + kTimeEpsilon >= Clock::kFixedStep) {
        fixedAccumulator_ -= Clock::kFixedStep;
        // While this is set, deltaTime() returns the fixed step, in contact hooks as well as in
        // fixedUpdate().
        clock_.inFixedStep_ = true;
        runPhase<Behaviour::kFixedPhase>("fixedUpdate", [](Behaviour& b) { b.fixedUpdate(); });
        // Declared outside the guarded call: if the step throws, the list stays empty and no
        // contacts are reported.
        std::vector<ContactEvent> contacts;
        guarded([] { return "physics step"; }, [&] {
            contacts = scene_->physics().step(static_cast<float>(Clock::kFixedStep), scene_->componentsOfType<RigidBody>());
        });
        reportContacts(contacts);
        clock_.inFixedStep_ = false;
    }

    UISystem::process(*scene_, input_);
    // Click handlers may have created objects; this lets them start before their first update.
    runStarts();
    runPhase<Behaviour::kUpdatePhase>("update", [](Behaviour& b) { b.update(); });
    scheduler_.tick(clock_.time_, clock_.frame_);
    runPhase<Behaviour::kLatePhase>("lateUpdate", [](Behaviour& b) { b.lateUpdate(); });
    if (renderer_ && !host_.unloaded()) guarded([] { return "render"; }, [this] { renderer_->render(*scene_); });
    runAfterFrame();
    endOfFrame();
    inFrame_ = false;
    // Loaded only now, when the frame's hooks and removals are done and no pass is walking the old
    // scene's objects.
    if (pendingScene_) applySceneLoad();
    Log::flush();
}

void Engine::pause() {
    if (paused_) return;
    paused_ = true;
    AudioDevice::setPaused(true);
}

void Engine::resume() {
    if (!paused_) return;
    paused_ = false;
    // Otherwise the pause would be measured as one long frame and, after clamping, could add up to
    // 0.25 s at once.
    clock_.forgetRealTime();
    AudioDevice::setPaused(false);
}

// Each contact goes to every enabled behaviour of both colliders' objects, and of a rigid body's
// object when the collider sits on a child of its body (the body hears about every one of its
// colliders); objects inactive by then are skipped. Hooks may switch colliders off, deactivate
// objects, add colliders or remove them, so both colliders are looked up again for each side: an
// event whose collider has gone is not reported further.
void Engine::reportContacts(const std::vector<ContactEvent>& contacts) {
    PhysicsWorld& world = scene_->physics();
    for (const ContactEvent& c : contacts) {
        for (int side = 0; side < 2; ++side) {
            Collider* self = world.collider(side == 0 ? c.first : c.second);
            Collider* other = world.collider(side == 0 ? c.second : c.first);
            // Leaving the loop is enough: the other side needs the same two colliders.
            if (self == nullptr || other == nullptr) break;
            const Collision collision{&other->gameObject(), other, c.point};
            const auto report = [&](GameObject& obj) {
                if (!obj.activeInHierarchy()) return;
                // A snapshot: hooks may add components to the object while it is walked.
                const std::vector<Behaviour*> behaviours = obj.getComponents<Behaviour>();
                for (Behaviour* b : behaviours) {
                    if (!b->enabled) continue;
                    if (c.trigger && c.enter) callHook(*b, "onTriggerEnter", [&] { b->onTriggerEnter(*other); });
                    else if (c.trigger) callHook(*b, "onTriggerExit", [&] { b->onTriggerExit(*other); });
                    else if (c.enter) callHook(*b, "onCollisionEnter", [&] { b->onCollisionEnter(collision); });
                    else callHook(*b, "onCollisionExit", [&] { b->onCollisionExit(collision); });
                }
            };
            GameObject& obj = self->gameObject();
            RigidBody* body = self->attachedRigidBody();
            // Stays null when the body sits on the collider's own object, so that object does not
            // hear of the contact twice.
            GameObject* bodyObj = body != nullptr && &body->gameObject() != &obj ? &body->gameObject() : nullptr;
            report(obj);
            if (bodyObj != nullptr) report(*bodyObj);
        }
    }
}

// Registers fn to run near the end of every frame until removeAfterFrame() is called with the
// returned id.
int Engine::addAfterFrame(std::function<void()> fn) {
    afterFrame_.emplace_back(nextAfterFrameId_, std::move(fn));
    return nextAfterFrameId_++;
}

void Engine::removeAfterFrame(int id) {
    for (auto& [i, fn] : afterFrame_)
        if (i == id) fn = nullptr;
    // During the run an entry is only emptied, since erasing it would shift the indexes being
    // walked; runAfterFrame() drops the empty ones when it is done.
    if (!inAfterFrame_) std::erase_if(afterFrame_, [](auto& e) { return !e.second; });
}

void Engine::runAfterFrame() {
    inAfterFrame_ = true;
    const std::size_t n = afterFrame_.size(); // calls added meanwhile wait for the next frame
    for (std::size_t i = 0; i < n; ++i) {
        if (!afterFrame_[i].second) continue;
        // The copy also lets fn remove itself, which empties the stored function while this one is
        // still running.
        auto fn = afterFrame_[i].second; // the list may grow while it runs
        guarded([] { return "after frame"; }, fn);
    }
    inAfterFrame_ = false;
    std::erase_if(afterFrame_, [](auto& e) { return !e.second; });
}

// Marks obj and everything below it; they stay allocated until endOfFrame(). With a delay only a
// due time in game time is noted: 2 s asked for at time 10 falls due in the frame that reaches 12.
void Engine::destroy(GameObject& obj, double delay) {
    if (delay > 0) {
        delayedDestroys_.emplace_back(clock_.time_ + delay, ObjectRef(&obj));
        return;
    }
    obj.pendingDestroy_ = true;
    for (Transform* c : obj.transform().children()) destroy(c->gameObject());
}

// Takes the object's behaviours out of the counters and the scheduler, then runs onDestroy for
// those that were awake. The object itself is freed later by endOfFrame().
void Engine::removeObject(GameObject& obj) {
    for (std::size_t i = 0; i < obj.behaviours_.size(); ++i) {
        Behaviour* b = obj.behaviours_[i];
        uncountBehaviour(*b, kAllPhases);
        scheduler_.stopAll(*b);
        scheduler_.cancelCalls(*b);
        if (b->awoken_) callHook(*b, "onDestroy", [b] { b->onDestroy(); });
    }
}

void Engine::endOfFrame() {
    // Delayed removals that are due.
    for (auto it = delayedDestroys_.begin(); it != delayedDestroys_.end();) {
        if (clock_.time_ + kTimeEpsilon >= it->first) {
            // An object already gone just loses its entry. Without a delay, destroy() does not
            // touch delayedDestroys_, so the iterator stays valid.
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
                    uncountBehaviour(*b, kAllPhases);
                    scheduler_.stopAll(*b);
                    scheduler_.cancelCalls(*b);
                    if (b->awoken_) callHook(*b, "onDestroy", [b] { b->onDestroy(); });
                }
                // Freed only after its onDestroy hook and after the scheduler has dropped its
                // work, so neither is left with a dangling pointer.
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
    // Repeats until a pass finds nothing new: a parent late in the list can mark a child that
    // stands earlier in it, which only the next pass reaches.
    for (bool again = true; again;) {
        again = false;
        for (auto* list : lists) {
            // By index: hooks may create objects.
            for (std::size_t i = 0; i < list->size(); ++i) {
                // A plain pointer, because a hook that creates objects may reallocate the list;
                // the object itself does not move.
                GameObject* o = (*list)[i].get();
                if (!o->pendingDestroy_ || o->removed_) continue;
                // Set before the hooks, so later passes do not run them again for this object.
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
            // Only a surviving parent needs its child list corrected; a parent that is going too
            // takes its list with it.
            if (t.parent_ && !t.parent_->gameObject().pendingDestroy_) {
                auto& sib = t.parent_->children_;
                sib.erase(std::remove(sib.begin(), sib.end(), &t), sib.end());
            }
        }
    }
    // Frees the objects last, after every hook has run and the surviving parents have let go of
    // them.
    for (auto* list : lists) std::erase_if(*list, [](auto& o) { return o->pendingDestroy_; });
    scene_->changed();
}

// ---------------------------------------------------------------- free functions

GameObject* find(std::string_view name) {
    Scene* s = Engine::current().scene();
    return s ? s->find(name) : nullptr;
}

// Asks find() first and findAny() only if that gives nothing. It throws when both fail, so callers
// need no null check, unlike with find().
GameObject& require(std::string_view name) {
    Scene* s = Engine::current().scene();
    GameObject* obj = s ? s->find(name) : nullptr;
    if (!obj && s) obj = s->findAny(name);
    if (!obj) throw GameError("no scene object named \"" + excerpt(name) + "\"");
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
    // The copy awakes at its place, not at the template's.
    AwakeHold hold(e);
    GameObject& obj = ContentLoader::build(*e.scene(), j, parent);
    obj.transform().setPosition(position);
    obj.transform().setRotation(rotation);
    return obj;
}

// The copy stays where the prefab puts it; nothing is moved after build(), so no hold is taken
// here.
GameObject& instantiate(const std::string& resourcePath) {
    Engine& e = Engine::current();
    if (!e.scene()) throw GameError("no scene loaded");
    const json& j = e.resources().prefab(resourcePath);
    return ContentLoader::build(*e.scene(), j, nullptr);
}

void destroy(GameObject& obj, double delay) { Engine::current().destroy(obj, delay); }
// Null is ignored, so the result of find() can be passed straight in.
void destroy(GameObject* obj, double delay) {
    if (obj) Engine::current().destroy(*obj, delay);
}

} // namespace gv
