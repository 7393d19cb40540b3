#include "engine/scene/Transform.h"

#include <algorithm>

#include "engine/core/TypeRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/runtime/MainThread.h"

namespace vantor::engine {

Transform::~Transform() = default;

void Transform::MarkDirty() {
    if (dirty_) return;
    dirty_ = true;
    for (Transform* c : children_) c->MarkDirty();
}

void Transform::UpdateWorld() const {
    if (!dirty_) return;
    Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
    if (parent_) {
        parent_->UpdateWorld();
        localToWorld_ = parent_->localToWorld_ * local;
        worldRotation_ = parent_->worldRotation_ * localRotation_;
    } else {
        localToWorld_ = local;
        worldRotation_ = localRotation_;
    }
    dirty_ = false;
}

const Matrix4x4& Transform::localToWorldMatrix() const {
    UpdateWorld();
    return localToWorld_;
}

Quaternion Transform::rotation() const {
    UpdateWorld();
    return worldRotation_;
}

Vector3 Transform::eulerAngles() const { return rotation().eulerAngles(); }
Vector3 Transform::localEulerAngles() const { return localRotation_.eulerAngles(); }

Vector3 Transform::lossyScale() const {
    // Scale left once the world rotation is taken out of the world matrix.
    const Matrix4x4& m = localToWorldMatrix();
    Quaternion inv = Quaternion::Inverse(rotation());
    Vector3 cx = inv * Vector3(m(0, 0), m(1, 0), m(2, 0));
    Vector3 cy = inv * Vector3(m(0, 1), m(1, 1), m(2, 1));
    Vector3 cz = inv * Vector3(m(0, 2), m(1, 2), m(2, 2));
    return {cx.x, cy.y, cz.z};
}

void Transform::set_localPosition(Vector3 v) {
    localPosition_ = v;
    MarkDirty();
}

void Transform::set_localRotation(Quaternion q) {
    localRotation_ = q.normalized();
    MarkDirty();
}

void Transform::set_localScale(Vector3 v) {
    localScale_ = v;
    MarkDirty();
}

void Transform::SetLocalPositionAndRotation(Vector3 p, Quaternion q) {
    localPosition_ = p;
    localRotation_ = q.normalized();
    MarkDirty();
}

void Transform::set_position(Vector3 v) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(v) : v;
    MarkDirty();
}

void Transform::set_rotation(Quaternion q) {
    localRotation_ = (parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q).normalized();
    MarkDirty();
}

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
    set_position(p);
    set_rotation(q);
}

void Transform::set_forward(Vector3 f) { set_rotation(Quaternion::LookRotation(f, Vector3::up())); }

void Transform::Translate(Vector3 t, Space space) {
    if (space == Space::World) set_position(position() + t);
    else set_position(position() + TransformDirection(t));
}

void Transform::Rotate(Vector3 eulers, Space space) {
    Quaternion q = Quaternion::Euler(eulers);
    if (space == Space::Self) set_localRotation(localRotation_ * q);
    else set_rotation(q * rotation());
}

void Transform::Rotate(Vector3 axis, float angle, Space space) {
    if (space == Space::Self) set_localRotation(localRotation_ * Quaternion::AngleAxis(angle, axis));
    else set_rotation(Quaternion::AngleAxis(angle, axis) * rotation());
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float angle) {
    Quaternion q = Quaternion::AngleAxis(angle, axis);
    Vector3 p = position();
    set_position(point + q * (p - point));
    set_rotation(q * rotation());
}

void Transform::LookAt(Vector3 target, Vector3 worldUp) {
    Vector3 d = target - position();
    if (d.sqrMagnitude() < 1e-12f) return;
    set_rotation(Quaternion::LookRotation(d, worldUp));
}

void Transform::LookAt(const Transform* target, Vector3 worldUp) {
    if (target) LookAt(target->position(), worldUp);
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parent_) t = t->parent_;
    return const_cast<Transform*>(t);
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= int(children_.size()))
        throw ArgumentError("child index " + std::to_string(index) + " is out of range");
    return children_[index];
}

bool Transform::IsChildOf(const Transform* p) const {
    if (!p) return false;
    for (const Transform* t = this; t; t = t->parent_)
        if (t == p) return true;
    return false;
}

void Transform::Unlink() {
    if (parent_) {
        std::erase(parent_->children_, this);
        parent_ = nullptr;
    } else if (owner_ && owner_->scene_) {
        owner_->scene_->RemoveRoot(owner_);
    }
}

void Transform::SetParent(Transform* p, bool worldPositionStays) {
    VANTOR_ASSERT_MAIN_THREAD("Transform.SetParent");
    if (p == parent_) return;
    if (p && p->IsChildOf(this))
        throw ArgumentError("cannot parent '" + owner_->name() + "' to itself or to one of its descendants");
    if (owner_->destroying_ || (p && p->owner_->destroying_))
        throw InvalidOperationError("cannot reparent a game object being destroyed");
    Vector3 wp, ws;
    Quaternion wr;
    if (worldPositionStays) {
        wp = position();
        wr = rotation();
        ws = lossyScale();
    }
    Scene* scene = owner_->scene_;
    Unlink();
    parent_ = p;
    if (p) {
        p->children_.push_back(this);
        if (p->owner_->scene_ != scene) owner_->SetSceneRecursive(p->owner_->scene_);
    } else {
        scene->AddRoot(owner_);
    }
    MarkDirty();
    if (worldPositionStays) {
        set_position(wp);
        set_rotation(wr);
        if (p) {
            Vector3 ps = p->lossyScale();
            auto div = [](float a, float b) { return std::fabs(b) < 1e-12f ? a : a / b; };
            set_localScale({div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)});
        } else {
            set_localScale(ws);
        }
    }
    owner_->RefreshActive();
}

int Transform::GetSiblingIndex() const {
    if (parent_) {
        auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
        return int(it - parent_->children_.begin());
    }
    return owner_->scene_ ? owner_->scene_->RootIndex(owner_) : 0;
}

void Transform::SetSiblingIndex(int index) {
    auto move = [&](auto& list, auto* item) {
        auto it = std::find(list.begin(), list.end(), item);
        if (it == list.end()) return;
        list.erase(it);
        index = std::clamp(index, 0, int(list.size()));
        list.insert(list.begin() + index, item);
    };
    if (parent_) move(parent_->children_, this);
    else if (owner_->scene_) move(owner_->scene_->roots_, owner_);
}

void Transform::DetachChildren() {
    auto kids = children_;
    for (Transform* c : kids) c->SetParent(nullptr, true);
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* t = this;
    size_t pos = 0;
    while (t && pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string_view::npos) next = path.size();
        std::string_view seg = path.substr(pos, next - pos);
        pos = next + 1;
        if (seg.empty()) continue;
        const Transform* found = nullptr;
        for (Transform* c : t->children_)
            if (c->owner_->name() == seg) {
                found = c;
                break;
            }
        t = found;
    }
    return const_cast<Transform*>(t);
}

VANTOR_DEFINE_TYPE(Transform, "Transform")
void Transform::Bind(ClassBuilder<Transform>& b) {
    b.Property("parent", &Transform::parent, &Transform::set_parent)
        .Property("root", &Transform::root)
        .Property("childCount", &Transform::childCount)
        .Property("localPosition", &Transform::localPosition, &Transform::set_localPosition)
        .Property("localRotation", &Transform::localRotation, &Transform::set_localRotation)
        .Property("localScale", &Transform::localScale, &Transform::set_localScale)
        .Property("localEulerAngles", &Transform::localEulerAngles, &Transform::set_localEulerAngles)
        .Property("position", &Transform::position, &Transform::set_position)
        .Property("rotation", &Transform::rotation, &Transform::set_rotation)
        .Property("eulerAngles", &Transform::eulerAngles, &Transform::set_eulerAngles)
        .Property("lossyScale", &Transform::lossyScale)
        .Property("forward", &Transform::forward, &Transform::set_forward)
        .Property("right", &Transform::right)
        .Property("up", &Transform::up)
        .Method("SetParent", [](Transform& t, Transform* p) { t.SetParent(p, true); })
        .Method("SetParent", [](Transform& t, Transform* p, bool stays) { t.SetParent(p, stays); })
        .Method("GetChild", &Transform::GetChild)
        .Method("Find", [](Transform& t, const std::string& path) { return t.Find(path); })
        .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
        .Method("SetSiblingIndex", &Transform::SetSiblingIndex)
        .Method("SetAsFirstSibling", &Transform::SetAsFirstSibling)
        .Method("SetAsLastSibling", &Transform::SetAsLastSibling)
        .Method("DetachChildren", &Transform::DetachChildren)
        .Method("IsChildOf", [](Transform& t, Transform* p) { return t.IsChildOf(p); })
        .Method("TransformPoint", &Transform::TransformPoint)
        .Method("InverseTransformPoint", &Transform::InverseTransformPoint)
        .Method("TransformDirection", &Transform::TransformDirection)
        .Method("InverseTransformDirection", &Transform::InverseTransformDirection)
        .Method("TransformVector", &Transform::TransformVector)
        .Method("InverseTransformVector", &Transform::InverseTransformVector)
        .Method("SetPositionAndRotation", &Transform::SetPositionAndRotation)
        .Method("Translate", [](Transform& t, Vector3 v) { t.Translate(v); })
        .Method("Translate", [](Transform& t, Vector3 v, Space s) { t.Translate(v, s); })
        .Method("Rotate", [](Transform& t, Vector3 e) { t.Rotate(e); })
        .Method("Rotate", [](Transform& t, Vector3 e, Space s) { t.Rotate(e, s); })
        .Method("RotateAround", &Transform::RotateAround)
        .Method("LookAt", [](Transform& t, Vector3 p) { t.LookAt(p); })
        .Method("LookAt", [](Transform& t, Vector3 p, Vector3 up) { t.LookAt(p, up); });
}

}  // namespace vantor::engine
