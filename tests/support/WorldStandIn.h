#pragma once
// The scripts' objects module is not built yet: tests stand in for it with the registry's create,
// add and remove, under the library the script binder already names ("CSObjectMgr").
#include "engine/core/TypeRegistry.h"
#include "world/BaseObject.h"
#include "world/ObjectManager.h"

namespace vantor::testsupport {

// The library the stand-in fills, and whether an earlier test of this process installed it (the
// registry keeps it for the rest of the process).
inline constexpr const char* kWorldStandInLibrary = "CSObjectMgr";
inline bool& WorldStandInInstalled() {
    static bool installed = false;
    return installed;
}

inline void RegisterWorldStandIn() {
    auto& reg = engine::TypeRegistry::Instance();
    if (reg.Find("CSObjectMgrProxy")) return;
    WorldStandInInstalled() = true;
    using GameWorld::BaseObject;
    using GameWorld::ObjectManager;
    reg.DefineStatic("CSObjectMgrProxy", [](engine::ClassBuilder<void>& b) {
        b.StaticMethod("Create",
                       [](int64_t id, const std::string& type) { return ObjectManager::Instance().Create(id, type); })
            .StaticMethod("Add", [](BaseObject* o) { ObjectManager::Instance().Add(o); })
            .StaticMethod("Remove", [](BaseObject* o) { ObjectManager::Instance().Remove(o); })
            .StaticMethod("RemoveByGameID", [](int64_t id) { ObjectManager::Instance().RemoveByGameID(id); })
            .StaticMethod("GetObjectByGameID",
                          [](int64_t id) { return ObjectManager::Instance().GetObjectByGameID(id); })
            .StaticMethod("GetObject", [](int32_t id) { return ObjectManager::Instance().GetObject(id); })
            .StaticMethod("SetLocalPlayerID", [](int64_t id) { ObjectManager::Instance().LocalPlayerID = id; });
    });
}

}  // namespace vantor::testsupport
