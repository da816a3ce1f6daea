#include "platform/core/game_object.hpp"

#include "platform/core/draw.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/registry.hpp"
#include "platform/internal/awakening.hpp"
#include "platform/internal/guarded.hpp"

#include <algorithm>

namespace gv {

ObjectRef::ObjectRef(GameObject* obj) : obj_(obj) {
    if (obj) alive_ = obj->lifeToken();
}

GameObject* ObjectRef::get() const {
    return !obj_ || alive_.expired() ? nullptr : obj_;
}

namespace {
std::uint64_t nextObjectId = 1;
}

GameObject::GameObject(Scene& scene, std::string n)
    : name(std::move(n)), scene_(&scene), id_(nextObjectId++), transform_(*this), life_(std::make_shared<int>(0)) {}

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
    for (const Transform* t = &transform_; t; t = t->parent())
        if (!t->gameObject().active_) return false;
    return true;
}

void GameObject::propagateActive(bool wasActive) {
    const bool now = activeInHierarchy();
    if (now == wasActive) return;
    // Notify this object and every descendant whose own flag lets the change through.
    std::vector<GameObject*> stack{this};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        if (o != this && !o->active_) continue;
        for (std::size_t i = 0; i < o->behaviours_.size(); ++i) {
            Behaviour* b = o->behaviours_[i];
            if (!b->enabled) continue;
            if (!now && !b->awoken_) continue;
            guarded([b, now] { return b->typeName() + (now ? ".onEnable" : ".onDisable"); }, [b, now] {
                if (now) {
                    if (!b->awoken_) awaken(*b); // awake, then onEnable
                    else b->onEnable();
                } else {
                    b->onDisable();
                }
            });
        }
        for (Transform* ch : o->transform_.children()) stack.push_back(&ch->gameObject());
    }
}

void GameObject::setActive(bool active) {
    if (active_ == active) return;
    const bool was = activeInHierarchy();
    active_ = active;
    propagateActive(was);
}

void GameObject::attach(std::unique_ptr<Component> c, std::type_index type) {
    const TypeInfo* info = TypeRegistry::instance().find(type);
    addComponent(std::move(c), info);
}

Component& GameObject::addComponent(std::unique_ptr<Component> c, const TypeInfo* type) {
    c->owner_ = this;
    c->type_ = type;
    Component& ref = *c;
    components_.push_back(std::move(c));
    lookups_.clear();
    scene_->changed();
    if (auto* d = dynamic_cast<Drawable*>(&ref)) drawables_.emplace_back(&ref, d);
    if (auto* b = dynamic_cast<Behaviour*>(&ref)) {
        behaviours_.push_back(b);
        scene_->engine().countBehaviour(*b);
        awaken(*b);
    }
    return ref;
}

void GameObject::eraseComponent(Component* c) {
    lookups_.clear();
    scene_->changed();
    std::erase_if(behaviours_, [c](Behaviour* b) { return static_cast<Component*>(b) == c; });
    std::erase_if(drawables_, [c](const auto& d) { return d.first == c; });
    std::erase_if(components_, [c](auto& p) { return p.get() == c; });
}

Component* GameObject::getComponentByTypeName(std::string_view typeName) const {
    for (auto& c : components_)
        if (c->typeName() == typeName) return c.get();
    return nullptr;
}

void GameObject::removeComponent(Component& c) {
    if (std::find(pendingRemoval_.begin(), pendingRemoval_.end(), &c) == pendingRemoval_.end())
        pendingRemoval_.push_back(&c);
    c.enabled = false;
}

} // namespace gv
