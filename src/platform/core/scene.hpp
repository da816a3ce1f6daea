#pragma once
// Scenes: the objects of one scene, its physics world and the look-ups in it.
#include "platform/core/game_object.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gv {

class Engine;
class PhysicsWorld;

/// One scene: its objects in creation order and its physics world.
class Scene {
public:
    Scene(Engine& engine, std::string name, int index);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    int index() const { return index_; }
    Engine& engine() const { return engine_; }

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
        ++searches_;
        for (auto& o : objects_)
            if (o->activeInHierarchy())
                if (auto* t = o->getComponent<T>()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> findObjectsOfType() const {
        std::vector<T*> out;
        ++searches_;
        for (auto& o : objects_)
            if (o->activeInHierarchy())
                for (auto* t : o->getComponents<T>()) out.push_back(t);
        return out;
    }
    /// Every component that is a T on this scene's objects (kept objects not included), in scene
    /// order and component order, active or not. The list is remembered until a component is
    /// added or removed or an object leaves, so asking every frame does not visit every object.
    template <class T>
    std::vector<T*> componentsOfType() const {
        const std::type_info* key = &typeid(T);
        auto it = std::find_if(byType_.begin(), byType_.end(), [&](const auto& e) { return e.type == key; });
        if (it == byType_.end()) it = byType_.insert(byType_.end(), {key, 0, {}});
        if (it->version != version_) {
            it->items.clear();
            for (auto& o : objects_)
                for (auto& c : o->components())
                    if (auto* t = dynamic_cast<T*>(c.get())) it->items.push_back(t);
            it->version = version_;
        }
        std::vector<T*> out;
        out.reserve(it->items.size());
        for (void* p : it->items) out.push_back(static_cast<T*>(p));
        return out;
    }
    /// Scene order: whether `a` comes before `b` among the scene's own objects in creation order,
    /// followed by those kept across loads (the order of every look-up).
    static bool inOrder(const GameObject& a, const GameObject& b) {
        if (a.keptAcrossLoads() != b.keptAcrossLoads()) return b.keptAcrossLoads();
        return a.id() < b.id();
    }
    /// How many look-ups by name, tag or type have walked the scene's objects so far: what a frame
    /// does should not grow with the scene, and tests count these to hold that.
    std::uint64_t searches() const { return searches_; }
    /// Called when the scene's components or objects change (forgets the lists by type).
    void changed() { ++version_; }
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
    PhysicsWorld& physics() { return *physics_; }

private:
    friend class Engine;
    friend class GameObject;
    Engine& engine_;
    std::string name_;
    int index_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::unique_ptr<PhysicsWorld> physics_;
    struct TypeList {
        const std::type_info* type;
        std::uint64_t version; // the scene's version it was built at; 0: never built
        std::vector<void*> items;
    };
    std::uint64_t version_ = 1;
    mutable std::uint64_t searches_ = 0;
    mutable std::vector<TypeList> byType_;
};

} // namespace gv
