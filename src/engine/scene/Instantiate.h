#pragma once
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace vantor::engine {

class Object;
class Transform;

// Deep copy of a game object's subtree (or of the subtree holding a component; the copy of that
// component is returned): every component with its serialized fields, through the type registry.
// Object fields that point inside the template are remapped to the copy; others are kept. The copy
// is named "<name>(Clone)", goes under `parent` (keeping its local transform) or to the root of the
// active scene, and wakes up once complete.
Object* Instantiate(const Object* original, Transform* parent = nullptr);
Object* Instantiate(const Object* original, Vector3 position, Quaternion rotation, Transform* parent = nullptr);

template <class T>
T* Instantiate(const T* original, Transform* parent = nullptr) {
    return static_cast<T*>(Instantiate(static_cast<const Object*>(original), parent));
}
template <class T>
T* Instantiate(const T* original, Vector3 position, Quaternion rotation, Transform* parent = nullptr) {
    return static_cast<T*>(Instantiate(static_cast<const Object*>(original), position, rotation, parent));
}

}  // namespace vantor::engine
