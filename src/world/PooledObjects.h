#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>

#include "engine/core/Ref.h"
#include "world/BaseObject.h"
#include "world/DelayPopLookAsideList.h"

namespace vantor::GameWorld {

// Parks whole world objects by the type name they were made for, under "Objects/PooledObjects".
// A pool sheds its entries, one per 0.2 s, once it has seen no push or pop for DelayToDestory
// seconds of game time. Pools are keyed by the full name. Main thread only.
class PooledObjects {
public:
    using Pool = DelayPopLookAsideList<BaseObject, engine::Ref<BaseObject>>;

    static float& DelayToDestory();  // 60 s unless set

    static void SetCapacity(const std::string& typeName, int capacity);
    // The most recently parked object of the type, else a new one whose TypeNameInPool is the
    // name. Parked objects destroyed meanwhile (or whose node is gone) are skipped.
    static BaseObject* Pop(const std::string& typeName);
    // Parks the object (destroys it when it has no pool name or its pool is full); an object
    // already parked is refused and logged.
    static void Free(BaseObject* obj);
    static void Update();
    static void Clear();

    static const Pool* Find(const std::string& typeName);
    static int ParkedCount(const std::string& typeName);
    static engine::Transform* SceneParentNode();

private:
    static Pool& PoolOf(const std::string& typeName);
    // Pops the newest live entry; dead ones are dropped on the way.
    static BaseObject* PopLive(Pool& pool);
};

}  // namespace vantor::GameWorld
