#pragma once
// What is attached to a scene object: components, weak references to them, and behaviours
// (components with hooks, timed sequences and repeating calls).
#include "platform/core/sequence.hpp"

#include <functional>
#include <memory>
#include <string>

namespace gv {

class GameObject;
class Transform;
struct TypeInfo;
class Collider;
struct Collision;

/// A piece of data or logic attached to a scene object.
class Component {
public:
    virtual ~Component() = default;
    /// Lives exactly as long as this component (made on first use); ComponentRef watches it.
    const std::shared_ptr<void>& lifeToken() const {
        if (!life_) life_ = std::make_shared<char>(0);
        return life_;
    }
    GameObject& gameObject() const { return *owner_; }
    /// Whether it has been added to an object (between its creation and that, it has none).
    bool attached() const { return owner_ != nullptr; }
    Transform& transform() const;
    /// The registered type name ("SpriteRenderer", "SpriteAnimator", ...).
    const std::string& typeName() const;
    const TypeInfo* typeInfo() const { return type_; }
    bool enabled = true;
    /// Enabled and on an object that is active in the hierarchy.
    bool isActiveAndEnabled() const;

protected:
    Component() = default;

private:
    friend class GameObject;
    GameObject* owner_ = nullptr;
    const TypeInfo* type_ = nullptr;
    mutable std::shared_ptr<void> life_;
};

/// A weak reference to a component of a scene object that a command or another behaviour may take
/// away: `get()` is null once the component is gone (its object removed at the end of the frame in
/// which it was destroyed, or the component itself removed). Keep one of these, never a raw
/// pointer, to a component of another object.
template <class T>
class ComponentRef {
public:
    ComponentRef() = default;
    ComponentRef(T* c) : c_(c) { // NOLINT: implicit on purpose
        if (c) alive_ = static_cast<const Component*>(c)->lifeToken();
    }
    T* get() const { return c_ && !alive_.expired() ? c_ : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    T* c_ = nullptr;
    std::weak_ptr<void> alive_;
};

/// Scene logic. Hooks are called on the frame thread in this order each frame: host commands,
/// start (once, before the first update), fixedUpdate (0 or more fixed steps, then physics and
/// contact hooks), update, timed sequences and repeating calls, lateUpdate, drawing, removals.
/// The default update, fixedUpdate and lateUpdate do nothing; once one has run, the frame loop
/// leaves that phase out for the behaviour (an override need not call them).
class Behaviour : public Component {
public:
    virtual void awake() {}
    virtual void start() {}
    virtual void update() { idle_ |= kUpdatePhase; }
    virtual void fixedUpdate() { idle_ |= kFixedPhase; }
    virtual void lateUpdate() { idle_ |= kLatePhase; }
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onCollisionEnter(const Collision&) {}
    virtual void onCollisionExit(const Collision&) {}
    virtual void onTriggerEnter(Collider&) {}
    virtual void onTriggerExit(Collider&) {}

    /// Starts a timed sequence; its first step runs inside this call.
    SequenceHandle startSequence(Sequence seq);
    void stopSequence(SequenceHandle h);
    /// Whether a sequence started by startSequence is still running.
    static bool isRunning(SequenceHandle h);
    void stopAllSequences();
    /// Calls `fn` after `delay` seconds, then every `interval` seconds (interval read now).
    void invokeRepeating(std::function<void()> fn, double delay, double interval);
    /// Calls `fn` once after `delay` seconds.
    void invoke(std::function<void()> fn, double delay);
    /// Cancels every pending call of this behaviour.
    void cancelInvoke();

    bool started() const { return started_; }

private:
    friend class Engine;
    friend class GameObject;
    // Phase bits: kStartPhase stands for "not started yet".
    static constexpr unsigned char kStartPhase = 1, kUpdatePhase = 2, kFixedPhase = 4, kLatePhase = 8;
    bool started_ = false;
    bool awoken_ = false;
    unsigned char idle_ = 0;    // phases whose default (empty) hook has run
    unsigned char counted_ = 0; // phases in which the engine counts this behaviour as taking part
};

} // namespace gv
