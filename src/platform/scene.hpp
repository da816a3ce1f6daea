#pragma once
// Scene objects, transforms, components and behaviours.
#include "platform/math.hpp"
#include "platform/sequence.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace gv {

class GameObject;
class Component;
class Scene;
struct TypeInfo;
class Collider;
struct Collision;
class Drawable;

enum class Space { Self, World };

/// Position, rotation and scale of a scene object, relative to its parent.
class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return owner_; }

    // Local values (relative to the parent).
    const Vec3& localPosition() const { return localPosition_; }
    void setLocalPosition(const Vec3& p) { localPosition_ = p; }
    const Quat& localRotation() const { return localRotation_; }
    void setLocalRotation(const Quat& q) { localRotation_ = glm::normalize(q); }
    Vec3 localEulerAngles() const { return quatToEuler(localRotation_); }
    void setLocalEulerAngles(const Vec3& e) { localRotation_ = eulerToQuat(e); }
    const Vec3& localScale() const { return localScale_; }
    void setLocalScale(const Vec3& s) { localScale_ = s; }

    // World values.
    Vec3 position() const;
    void setPosition(const Vec3& p);
    Quat rotation() const;
    void setRotation(const Quat& q);
    Vec3 eulerAngles() const { return quatToEuler(rotation()); }
    void setEulerAngles(const Vec3& e) { setRotation(eulerToQuat(e)); }
    /// World scale, componentwise (exact while no parent is rotated relative to a scaled child).
    Vec3 lossyScale() const;

    Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
    Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
    Vec3 up() const { return rotation() * Vec3(0, 1, 0); }

    /// Moves in own axes (rotated, not scaled) with Space::Self, along world axes with Space::World.
    void translate(const Vec3& delta, Space space = Space::Self);
    /// Rotates by Euler degrees about own axes (Self) or world axes (World).
    void rotate(const Vec3& eulerDegrees, Space space = Space::Self);
    /// Turns the forward axis toward a world point.
    void lookAt(const Vec3& worldPoint, const Vec3& up = {0, 1, 0});

    Mat4 localToWorldMatrix() const;
    Mat4 worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }
    Vec3 transformPoint(const Vec3& local) const { return Vec3(localToWorldMatrix() * Vec4(local, 1)); }
    Vec3 inverseTransformPoint(const Vec3& world) const { return Vec3(worldToLocalMatrix() * Vec4(world, 1)); }
    Vec3 transformDirection(const Vec3& d) const { return rotation() * d; }

    // Hierarchy.
    Transform* parent() const { return parent_; }
    /// Re-parents. With keepWorld the world position, rotation and scale stay; otherwise the local ones.
    void setParent(Transform* newParent, bool keepWorld = true);
    std::size_t childCount() const { return children_.size(); }
    Transform* child(std::size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
    const std::vector<Transform*>& children() const { return children_; }
    /// Direct child by name (inactive children included); a "a/b" path walks down.
    Transform* find(std::string_view path) const;
    bool isChildOf(const Transform& other) const;

private:
    friend class GameObject;
    friend class Engine;
    GameObject& owner_;
    Vec3 localPosition_{0};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
};

/// A weak reference to a scene object: `get()` is null once the object has been removed (at the
/// end of the frame in which it was destroyed).
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(GameObject* obj); // NOLINT: implicit on purpose
    GameObject* get() const;
    GameObject* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    GameObject* obj_ = nullptr;
    std::weak_ptr<void> alive_;
};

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
class Behaviour : public Component {
public:
    virtual void awake() {}
    virtual void start() {}
    virtual void update() {}
    virtual void fixedUpdate() {}
    virtual void lateUpdate() {}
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
    bool started_ = false;
    bool awoken_ = false;
};

/// A named, tagged node of a scene with a transform and components.
class GameObject {
public:
    GameObject(Scene& scene, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    std::string name;
    std::string tag;
    std::uint64_t id() const { return id_; }

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene& scene() const { return *scene_; }

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    /// Activates or deactivates; behaviours get onEnable/onDisable as their activity changes.
    void setActive(bool active);

    /// Adds a component; behaviours are awoken at once.
    template <class T, class... Args>
    T& addComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        attach(std::move(c), std::type_index(typeid(T)));
        return ref;
    }
    Component& addComponent(std::unique_ptr<Component> c, const TypeInfo* type);

    /// The first component that is a T. Answers are remembered until the components change, so
    /// asking every frame costs a short scan of the types asked for, not a cast per component.
    template <class T>
    T* getComponent() const {
        const std::type_info* key = &typeid(T);
        for (const auto& [k, hit] : lookups_)
            if (k == key) return static_cast<T*>(hit);
        T* found = nullptr;
        for (auto& c : components_)
            if ((found = dynamic_cast<T*>(c.get()))) break;
        lookups_.emplace_back(key, found);
        return found;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    /// This object first, then its descendants depth-first (inactive ones included).
    template <class T>
    T* getComponentInChildren() const {
        if (auto* t = getComponent<T>()) return t;
        for (auto* ch : transform_.children())
            if (auto* t = ch->gameObject().getComponentInChildren<T>()) return t;
        return nullptr;
    }
    Component* getComponentByTypeName(std::string_view typeName) const;
    /// Removes a component at the end of the frame (behaviours get onDestroy).
    void removeComponent(Component& c);
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    /// The components that are behaviours, in component order.
    const std::vector<Behaviour*>& behaviours() const { return behaviours_; }
    /// The components drawn in world space (renderers, particle systems), in component order.
    const std::vector<std::pair<Component*, Drawable*>>& drawables() const { return drawables_; }

    bool pendingDestroy() const { return pendingDestroy_; }
    const std::shared_ptr<void>& lifeToken() const { return life_; }

private:
    friend class Scene;
    friend class Engine;
    friend class Transform;
    void attach(std::unique_ptr<Component> c, std::type_index type);
    void propagateActive(bool wasActive);

    Scene* scene_;
    std::uint64_t id_;
    Transform transform_;
    bool active_ = true;
    bool pendingDestroy_ = false;
    bool removed_ = false; // its onDestroy hooks have run (end of frame)
    void eraseComponent(Component* c);

    std::vector<std::unique_ptr<Component>> components_;
    // Views of components_ by role, kept in step with it, so the frame loop and the drawing never
    // test every component's type.
    std::vector<Behaviour*> behaviours_;
    std::vector<std::pair<Component*, Drawable*>> drawables_;
    // getComponent's answers (type asked for -> the T* found, or null), cleared when components change.
    mutable std::vector<std::pair<const std::type_info*, void*>> lookups_;
    std::vector<Component*> pendingRemoval_;
    std::shared_ptr<void> life_;
};

} // namespace gv
