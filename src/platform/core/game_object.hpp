#pragma once
// Scene objects: a named, tagged node with a transform and components, and weak references to it.
#include "platform/core/component.hpp"
#include "platform/core/transform.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace gv {

class Scene;
struct TypeInfo;
class Drawable;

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
    /// Whether it is kept when the scene is replaced (Engine::keepAcrossLoads).
    bool keptAcrossLoads() const { return kept_; }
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
    bool kept_ = false;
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
