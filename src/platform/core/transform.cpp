/*
 * Derives world position, rotation and scale by walking up the parent chain on each call; only
 * local values are stored, so moving a parent needs no update of its children. The world setters
 * convert back through the parent's inverse. setParent() keeps the parent pointer and the parent's
 * child list in step, and find() and isChildOf() walk those links.
 */
#include "platform/core/transform.hpp"

#include "platform/core/game_error.hpp"
#include "platform/core/game_object.hpp"

#include <algorithm>

namespace gv {

Mat4 Transform::localToWorldMatrix() const {
    // Translation x rotation x scale, put together directly (the same values as multiplying the three).
    const glm::mat3 r = glm::mat3_cast(localRotation_);
    const Mat4 local(Vec4(r[0] * localScale_.x, 0), Vec4(r[1] * localScale_.y, 0), Vec4(r[2] * localScale_.z, 0),
                     Vec4(localPosition_, 1));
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
    // Solves parent * local = q for local; normalising keeps rounding errors from building up.
    localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * q) : glm::normalize(q);
}

Vec3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

void Transform::translate(const Vec3& delta, Space space) {
    setPosition(position() + (space == Space::Self ? rotation() * delta : delta));
}

void Transform::rotate(const Vec3& euler, Space space) {
    const Quat q = eulerToQuat(euler);
    // Multiplying on the right turns about the object's own axes, on the left about the world
    // axes.
    if (space == Space::Self) localRotation_ = glm::normalize(localRotation_ * q);
    else setRotation(q * rotation());
}

void Transform::lookAt(const Vec3& worldPoint, const Vec3& up) { setRotation(lookRotation(worldPoint - position(), up)); }

void Transform::setParent(Transform* newParent, bool keepWorld) {
    if (newParent == parent_) return;
    // The walk starts at newParent itself, so parenting an object to itself is refused too, before
    // anything has changed.
    for (Transform* p = newParent; p; p = p->parent_)
        if (p == this) throw GameError("cannot parent " + owner_.name + " under its own descendant");
    // World values must be read while the old parent is still linked.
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
        // A world scale of 6 under a parent scale of 2 gives a local 3; an axis where the parent
        // is 0 takes the world value undivided.
        localScale_ = Vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z);
    }
    owner_.propagateActive(wasActive);
}

Transform* Transform::find(std::string_view path) const {
    const auto slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    for (Transform* c : children_) {
        if (c->owner_.name == head) {
            if (slash == std::string_view::npos) return c;
            // With several children of the same name, the search moves on to the next when the
            // rest of the path fails in this one.
            if (Transform* t = c->find(path.substr(slash + 1))) return t;
        }
    }
    return nullptr;
}

bool Transform::isChildOf(const Transform& other) const {
    for (const Transform* p = this; p; p = p->parent_)
        if (p == &other) return true;
    return false;
}

} // namespace gv
