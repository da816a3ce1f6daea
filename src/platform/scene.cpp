/*
 * Implements the scene tree: transforms, weak object references, and objects with their
 * components. A transform stores only values relative to its parent; world values are worked out
 * by walking up the parents on each call, and the world setters convert back. Changing an object's
 * active flag or its parent goes through one routine that tells the affected behaviours. Adding a
 * behaviour, and the timed calls, need a current engine, which awakens behaviours and owns the
 * scheduler.
 */
#include "platform/scene.hpp"

#include "platform/draw.hpp"
#include "platform/engine.hpp"
#include "platform/guarded.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"

#include <algorithm>

namespace gv {

// ---------------------------------------------------------------- Transform

Mat4 Transform::localToWorldMatrix() const {
    // Read from the right: a point is scaled, then rotated, then moved. Another order would let
    // scale or rotation distort the offset from the parent.
    Mat4 local = glm::translate(Mat4(1), localPosition_) * glm::mat4_cast(localRotation_) *
                 glm::scale(Mat4(1), localScale_);
    return parent_ ? parent_->localToWorldMatrix() * local : local;
}

Vec3 Transform::position() const {
    return parent_ ? Vec3(parent_->localToWorldMatrix() * Vec4(localPosition_, 1)) : localPosition_;
}

void Transform::setPosition(const Vec3& p) {
    localPosition_ = parent_ ? Vec3(parent_->worldToLocalMatrix() * Vec4(p, 1)) : p;
}

Quat Transform::rotation() const {
    return parent_ ? glm::normalize(parent_->rotation() * localRotation_) : localRotation_;
}

void Transform::setRotation(const Quat& q) {
    localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * q) : glm::normalize(q);
}

Vec3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

void Transform::translate(const Vec3& delta, Space space) {
    setPosition(position() + (space == Space::Self ? rotation() * delta : delta));
}

void Transform::rotate(const Vec3& euler, Space space) {
    const Quat q = eulerToQuat(euler);
    // Multiplying on the right turns about the object's own axes; multiplying the world rotation
    // on the left, as below, turns about the world's.
    if (space == Space::Self) localRotation_ = glm::normalize(localRotation_ * q);
    else setRotation(q * rotation());
}

void Transform::lookAt(const Vec3& worldPoint, const Vec3& up) { setRotation(lookRotation(worldPoint - position(), up)); }

void Transform::setParent(Transform* newParent, bool keepWorld) {
    if (newParent == parent_) return;
    // The walk starts at the new parent itself, so parenting to oneself is refused too. A loop in
    // the tree would make the walks up the parents endless.
    for (Transform* p = newParent; p; p = p->parent_)
        if (p == this) throw GameError("cannot parent " + owner_.name + " under its own descendant");
    // World values depend on the current parent, so they are read before the link changes; the
    // same goes for wasActive below.
    const Vec3 wp = position();
    const Quat wr = rotation();
    const Vec3 ws = lossyScale();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    const bool wasActive = owner_.activeInHierarchy();
    parent_ = newParent;
    if (parent_) parent_->children_.push_back(this);
    if (keepWorld) {
        setPosition(wp);
        setRotation(wr);
        const Vec3 ps = parent_ ? parent_->lossyScale() : Vec3(1);
        // Divides out the new parent's scale: world 6 under a parent of 2 becomes local 3. An axis
        // where the parent's scale is 0 takes the world value, avoiding a division by zero.
        localScale_ = Vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z);
    }
    // Comes last, so hooks that run now see the new parent and the final pose.
    owner_.propagateActive(wasActive);
}

Transform* Transform::find(std::string_view path) const {
    const auto slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    for (Transform* c : children_) {
        if (c->owner_.name == head) {
            if (slash == std::string_view::npos) return c;
            // Siblings may share a name, so when the rest of the path is not found under this
            // child the loop tries the next one.
            if (Transform* t = c->find(path.substr(slash + 1))) return t;
        }
    }
    return nullptr;
}

// A transform counts as a child of itself.
bool Transform::isChildOf(const Transform& other) const {
    for (const Transform* p = this; p; p = p->parent_)
        if (p == &other) return true;
    return false;
}

// ---------------------------------------------------------------- ObjectRef

ObjectRef::ObjectRef(GameObject* obj) : obj_(obj) {
    if (obj) alive_ = obj->lifeToken();
}

GameObject* ObjectRef::get() const {
    // The token is tested before the pointer is handed out, so a removed object is never touched.
    return !obj_ || alive_.expired() ? nullptr : obj_;
}

// ---------------------------------------------------------------- Component

Transform& Component::transform() const { return owner_->transform(); }

const std::string& Component::typeName() const {
    static const std::string unknown = "Component";
    return type_ ? type_->name : unknown;
}

// The owner is null until the component has been added to an object.
bool Component::isActiveAndEnabled() const { return enabled && owner_ && owner_->activeInHierarchy(); }

// ---------------------------------------------------------------- Behaviour

SequenceHandle Behaviour::startSequence(Sequence seq) { return Engine::current().scheduler().start(*this, std::move(seq)); }
void Behaviour::stopSequence(SequenceHandle h) { Engine::current().scheduler().stop(h); }
void Behaviour::stopAllSequences() { Engine::current().scheduler().stopAll(*this); }
void Behaviour::invokeRepeating(std::function<void()> fn, double delay, double interval) {
    Engine::current().scheduler().addRepeatingCall(*this, std::move(fn), delay, interval);
}
void Behaviour::invoke(std::function<void()> fn, double delay) {
    Engine::current().scheduler().addCall(*this, std::move(fn), delay);
}
void Behaviour::cancelInvoke() { Engine::current().scheduler().cancelCalls(*this); }

// ---------------------------------------------------------------- GameObject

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

// The caller must read `wasActive` before making its change; if the overall state comes out the
// same, no hook runs.
void GameObject::propagateActive(bool wasActive) {
    const bool now = activeInHierarchy();
    if (now == wasActive) return;
    // Notify this object and every descendant whose own flag lets the change through.
    std::vector<GameObject*> stack{this};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        // A descendant switched off by its own flag was inactive before and stays so, and its
        // whole subtree is skipped with it.
        if (o != this && !o->active_) continue;
        // Goes by index and reads the size each round, because a hook may add a behaviour and so
        // move the vector's contents.
        for (std::size_t i = 0; i < o->behaviours_.size(); ++i) {
            Behaviour* b = o->behaviours_[i];
            if (!b->enabled) continue;
            // A behaviour that was never awoken had no onEnable, so it gets no onDisable.
            if (!now && !b->awoken_) continue;
            guarded([b, now] { return b->typeName() + (now ? ".onEnable" : ".onDisable"); }, [b, now] {
                if (now) {
                    if (!b->awoken_) Engine::current().awaken(*b); // awake, then onEnable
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
    // Owner and type are set before awaken runs, so that the behaviour's hooks can already use
    // them.
    c->owner_ = this;
    c->type_ = type;
    Component& ref = *c;
    components_.push_back(std::move(c));
    // Remembered answers include "none found", which would hide the new component.
    lookups_.clear();
    if (auto* d = dynamic_cast<Drawable*>(&ref)) drawables_.emplace_back(&ref, d);
    auto* b = dynamic_cast<Behaviour*>(&ref);
    if (b) behaviours_.push_back(b);
    // Runs last, once the component list and the views by role contain the newcomer.
    if (b) Engine::current().awaken(*b);
    return ref;
}

void GameObject::eraseComponent(Component* c) {
    lookups_.clear();
    std::erase_if(behaviours_, [c](Behaviour* b) { return static_cast<Component*>(b) == c; });
    std::erase_if(drawables_, [c](const auto& d) { return d.first == c; });
    // This destroys the component, so it follows the removal of the raw pointers from the views.
    std::erase_if(components_, [c](auto& p) { return p.get() == c; });
}

Component* GameObject::getComponentByTypeName(std::string_view typeName) const {
    for (auto& c : components_)
        if (c->typeName() == typeName) return c.get();
    return nullptr;
}

void GameObject::removeComponent(Component& c) {
    // Only queues the component, and only once however often it is asked for. Until the queue is
    // dealt with the object stays allocated, merely disabled; setting the flag here calls no hook.
    if (std::find(pendingRemoval_.begin(), pendingRemoval_.end(), &c) == pendingRemoval_.end())
        pendingRemoval_.push_back(&c);
    c.enabled = false;
}

} // namespace gv
