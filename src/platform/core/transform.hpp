#pragma once
// Where a scene object is: position, rotation and scale relative to its parent, and the hierarchy.
#include "platform/core/math.hpp"

#include <cstddef>
#include <string_view>
#include <vector>

namespace gv {

class GameObject;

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
    void setEulerAngles(const Vec3& e) {
        if (parent_) setRotation(eulerToQuat(e));
        else localRotation_ = eulerToQuat(e); // already of unit length
    }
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

} // namespace gv
