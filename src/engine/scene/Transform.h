#pragma once
#include <span>
#include <string_view>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Component.h"
#include "engine/math/Matrix4x4.h"

namespace vantor::engine {

enum class Space { World = 0, Self = 1 };

// Position, rotation and scale of a node and its place in the hierarchy. The world matrix and
// rotation are cached and recomputed lazily: changing a transform marks it and its subtree dirty.
class Transform : public Component {
    VANTOR_OBJECT(Transform, Component)
public:
    Transform() = default;
    ~Transform() override;

    // Hierarchy
    Transform* parent() const { return parent_; }
    void set_parent(Transform* p) { SetParent(p, true); }
    // ArgumentError when `p` is this node or one of its descendants.
    void SetParent(Transform* p, bool worldPositionStays = true);
    Transform* root() const;
    int childCount() const { return int(children_.size()); }
    Transform* GetChild(int index) const;  // ArgumentError when out of range
    std::span<Transform* const> children() const { return children_; }
    // Among the parent's children, or among the scene's roots for a root.
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
    void DetachChildren();
    bool IsChildOf(const Transform* p) const;  // true for itself too
    // Relative path of child names ("a/b"); inactive children are found too.
    Transform* Find(std::string_view path) const;

    // Local
    Vector3 localPosition() const { return localPosition_; }
    Quaternion localRotation() const { return localRotation_; }
    Vector3 localScale() const { return localScale_; }
    Vector3 localEulerAngles() const;
    void set_localPosition(Vector3 v);
    void set_localRotation(Quaternion q);
    void set_localScale(Vector3 v);
    void set_localEulerAngles(Vector3 e) { set_localRotation(Quaternion::Euler(e)); }
    void SetLocalPositionAndRotation(Vector3 p, Quaternion q);

    // World
    Vector3 position() const { return localToWorldMatrix().GetPosition(); }
    Quaternion rotation() const;
    Vector3 eulerAngles() const;
    Vector3 lossyScale() const;
    void set_position(Vector3 v);
    void set_rotation(Quaternion q);
    void set_eulerAngles(Vector3 e) { set_rotation(Quaternion::Euler(e)); }
    void SetPositionAndRotation(Vector3 p, Quaternion q);
    const Matrix4x4& localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    void set_forward(Vector3 f);

    Vector3 TransformPoint(Vector3 p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
    Vector3 InverseTransformPoint(Vector3 p) const { return worldToLocalMatrix().MultiplyPoint3x4(p); }
    Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(Vector3 d) const { return Quaternion::Inverse(rotation()) * d; }
    Vector3 TransformVector(Vector3 v) const { return localToWorldMatrix().MultiplyVector(v); }
    Vector3 InverseTransformVector(Vector3 v) const { return worldToLocalMatrix().MultiplyVector(v); }

    void Translate(Vector3 t, Space space = Space::Self);
    void Rotate(Vector3 eulers, Space space = Space::Self);
    void Rotate(Vector3 axis, float angle, Space space = Space::Self);
    void RotateAround(Vector3 point, Vector3 axis, float angle);
    void LookAt(Vector3 worldPosition, Vector3 worldUp = Vector3::up());
    void LookAt(const Transform* target, Vector3 worldUp = Vector3::up());

    // Set when the transform or an ancestor changed; whoever consumes it clears it.
    bool hasChanged() const { return hasChanged_; }
    void set_hasChanged(bool v) { hasChanged_ = v; }

private:
    friend class GameObject;
    friend class Lifecycle;
    friend class SceneManager;
    void MarkDirty();
    void UpdateWorld() const;
    void Unlink();  // leaves the parent's children (or the scene's roots)

    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vector3 localPosition_;
    Quaternion localRotation_;
    Vector3 localScale_{1, 1, 1};
    mutable Matrix4x4 localToWorld_ = Matrix4x4::identity();
    mutable Quaternion worldRotation_;
    // Invariant: a dirty transform has only dirty descendants, so marking stops at a dirty node.
    mutable bool dirty_ = true;
    bool hasChanged_ = true;
};

}  // namespace vantor::engine

#include "engine/core/TypeRegistry.h"
VANTOR_ENUM_TYPE(vantor::engine::Space, "Space",
                 {{"World", vantor::engine::Space::World}, {"Self", vantor::engine::Space::Self}})
