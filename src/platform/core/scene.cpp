/*
 * Owns a scene's objects and its physics world, and searches the objects by name or tag. A search
 * walks the scene's own objects and then engine_.kept_, so an own object comes before a kept one
 * that matches too. Each search is a linear walk and adds one to searches_. The versions with Any
 * in their name also return inactive objects.
 */
#include "platform/core/scene.hpp"

#include "platform/backend/physics_world.hpp"
#include "platform/core/engine.hpp"

namespace gv {

Scene::Scene(Engine& engine, std::string name, int index)
    : engine_(engine), name_(std::move(name)), index_(index), physics_(PhysicsWorld::create()) {}

Scene::~Scene() {
    // Objects first (their colliders leave the physics world), then the world.
    objects_.clear();
    physics_.reset();
}

GameObject& Scene::createObject(std::string name, Transform* parent) {
    // Each object sits behind a unique_ptr, so the returned reference stays good when the vector
    // grows.
    objects_.push_back(std::make_unique<GameObject>(*this, std::move(name)));
    GameObject& obj = *objects_.back();
    if (parent) obj.transform().setParent(parent, false);
    return obj;
}

GameObject* Scene::find(std::string_view name) const {
    ++searches_;
    // An inactive match is passed over and the search goes on: with two objects named Door, the
    // first inactive, the second is returned.
    for (auto& o : objects_)
        if (o->name == name && o->activeInHierarchy()) return o.get();
    for (auto& o : engine_.kept_)
        if (o->name == name && o->activeInHierarchy()) return o.get();
    return nullptr;
}

GameObject* Scene::findAny(std::string_view name) const {
    ++searches_;
    for (auto& o : objects_)
        if (o->name == name) return o.get();
    for (auto& o : engine_.kept_)
        if (o->name == name) return o.get();
    return nullptr;
}

std::vector<GameObject*> Scene::findWithTag(std::string_view tag) const {
    ++searches_;
    std::vector<GameObject*> out;
    // The cast gives both pointers one const type, which the braced list needs.
    for (const auto* list : {&objects_, static_cast<const decltype(objects_)*>(&engine_.kept_)})
        for (auto& o : *list)
            if (o->tag == tag && o->activeInHierarchy()) out.push_back(o.get());
    return out;
}

std::vector<GameObject*> Scene::findAllAny(std::string_view name) const {
    ++searches_;
    std::vector<GameObject*> out;
    for (const auto* list : {&objects_, static_cast<const decltype(objects_)*>(&engine_.kept_)})
        for (auto& o : *list)
            if (o->name == name) out.push_back(o.get());
    return out;
}

// The pointers returned are borrowed from the owning lists and last only as long as the objects
// do; no match gives an empty vector.
std::vector<GameObject*> Scene::findWithTagAny(std::string_view tag) const {
    ++searches_;
    std::vector<GameObject*> out;
    for (const auto* list : {&objects_, static_cast<const decltype(objects_)*>(&engine_.kept_)})
        for (auto& o : *list)
            if (o->tag == tag) out.push_back(o.get());
    return out;
}

} // namespace gv
