#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/script/LuaRef.h"
#include "framework/application/Singleton.h"
#include "world/BaseObject.h"
#include "world/IObjectProvider.h"
#include "world/WorldPeers.h"

namespace vantor::GameWorld {

// The registry of the world's objects: by node instance id (admitted ones), by node, and by game
// id (pending ones too). Changes made during a pass wait for the fixed points of Update:
// admission at its start, removal at its end. Removed objects go back to the object pool.
class ObjectManager : public IObjectProvider {
public:
    // The runtime's registry, made at first use.
    static ObjectManager& Instance();
    static bool HasInstance();

    int64_t LocalPlayerID = 0;

    BaseObject* Create(int64_t id, const std::string& typeName);
    void Add(BaseObject* obj);
    void Remove(BaseObject* obj);
    void RemoveByGameID(int64_t id);
    void RemoveGameId(int64_t id);
    BaseObject* GetObject(int32_t instanceID) const;
    BaseObject* GetObject(const engine::GameObject* node) const;
    BaseObject* GetObjectByGameID(int64_t id) override;
    void ForEach(const std::function<void(BaseObject*)>& func) override;
    void RequestShowObject(int64_t id, bool isShow) override;
    float MoveSendInterval() const { return moveSendInterval; }
    void SetMoveSendInterval(float v) { moveSendInterval = v; }

    void Init();
    void Update(float now);
    void LateUpdate(float now);
    void ShowExistIdsInfo() const;
    void OnBaseObjectReady(BaseObject* obj);
    void OnCreatureMove(BaseObject* obj, bool needSync, WayMoveInfoProvider infoProvider);

    // The per-object setters handed to the timeline (null when the node has no admitted object,
    // no SKIN component or no skin controller).
    const ObjectMaterialHooks& MaterialHooks() const { return materialHooks; }
    void OnHideEnter(engine::GameObject* node);
    void OnHideExit(engine::GameObject* node);

    // The area of interest installed among the world's peers (WorldPeers).
    static IAoiServices& aoiServices() { return *WorldPeers::Current().aoi; }
    size_t AdmittedCount() const { return objects.size(); }
    size_t PendingCount() const { return objectsPending.size(); }

private:
    void SendMoveReport();
    void RemovalPass();
    void Retire(BaseObject* obj, int32_t instanceId);
    static void CallScript(const engine::LuaFunctionPtr& f, std::initializer_list<engine::Variant> args,
                           const char* what);
    ISkinController* ControllerOf(engine::GameObject* node) const;
    void BuildMaterialHooks();

    std::vector<int32_t> instanceIdsNeedRemove;
    std::vector<int32_t> removing;  // the queue being worked; swapped with the other
    WayMoveInfoProvider moveInfoPrivider;
    int64_t moverID = 0;
    float lastMoveSendTime = -1;
    float moveSendInterval = 0.15f;
    engine::LuaFunctionPtr luaFuncUpdatePrepare;
    engine::LuaFunctionPtr luaFuncOnLocalCreatureMove;
    engine::LuaFunctionPtr luaFuncOnRequestRemoveObject;
    engine::LuaFunctionPtr luaFuncOnRequestShowObject;
    engine::LuaFunctionPtr luaFuncOnRequestShowObjectWithoutGameId;
    // Admitted objects by node instance id; the node lookup goes through the node's id, so the
    // two views can never disagree.
    std::unordered_map<int32_t, engine::Ref<BaseObject>> objects;
    std::vector<engine::Ref<BaseObject>> objectsPending;
    std::unordered_map<int64_t, engine::Ref<BaseObject>> objectsHasGameIdDic;
    ObjectMaterialHooks materialHooks;
};

}  // namespace vantor::GameWorld
