#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "framework/log/Log.h"
#include "framework/application/VantorController.h"
#include "world/BaseComponent.h"
#include "world/GameObjectBase.h"
#include "world/WorldPeers.h"

namespace vantor::assets {
class AssetBatcher;
}

namespace vantor::GameWorld {

class BaseObjectBehaviour;

// One player, npc, monster or item of the world: a scene node, a logical ("data") position and
// facing, six component slots and readiness, following, position syncing and incubation. Objects
// are made by New (the pools and the registry do) and live until Destroy; scripts and the
// registry hold weak handles, so a destroyed object reads as null. Main thread only.
class BaseObject : public GameObjectBase {
    VANTOR_OBJECT(BaseObject, GameObjectBase)
public:
    static constexpr int32_t componentsLength = 6;

    BaseObject();
    ~BaseObject() override;
    // A new object, owned by the world until it is destroyed.
    static BaseObject* New();
    // Objects alive (made by New and not destroyed).
    static size_t LiveCount();

    // ---- fields the scripts and the registry read and write ----
    std::function<void(BaseObject*)> readyFunc;
    std::function<void(BaseObject*)> AoiAreaHandler;
    bool IsObjectScriptReady = false;
    bool RemoveFlag = false;
    bool NeedHandleArea = false;
    int32_t LimitedShowStatus = 0;
    int32_t LimitUpdateSeqNo = 0;
    bool HasGameID = true;
    bool ShowDebugLog = false;
    std::string TypeNameInPool;  // empty: not pooled
    float StandOffsetY = 0;
    OnObjectPosChangeHandler PosChangeFunc;
    int32_t DataPosChangeSequenceNo = 0;
    int64_t ObjectGuid = 0;

    // The batcher every object and the asset pools share.
    static assets::AssetBatcher& assetLoader();
    static engine::Vector3 notUsedPos() { return {-10000, -10000, -10000}; }
    // The persistent root "Objects" (found or made when missing or gone).
    static engine::Transform* SceneParentNode();

    // ---- positions and facing ----
    engine::Vector3 Position() const;
    void SetPosition(engine::Vector3 v);
    engine::Vector3 DataPosition() const;
    void SetDataPosition(engine::Vector3 p);
    engine::Vector3 Direction() const;
    void SetDirection(engine::Vector3 v);
    engine::Vector3 DataDirection() const { return dataDirection; }
    void SetDataDirection(engine::Vector3 v);
    float Angle() const;
    void SetAngle(float degrees);
    BaseObject* PosSyncTo() const { return posSyncTo.get(); }
    // False (and logged) when the chain would reach this object: a cycle never ends.
    bool SetPosSyncTo(BaseObject* obj);
    BaseObject* FollowObject() const { return followObject.get(); }
    void SetFollowObject(BaseObject* target);
    engine::Transform* FollowTransform() const { return followTransform.get(); }
    void SetFollowTransform(engine::Transform* node);

    // ---- other members ----
    int32_t InstanceID() const;
    bool IsObjectReady() const { return isObjectReady; }
    bool IsBlongToLocalPlayer() const { return isBlongToLocalPlayer; }
    void SetIsBlongToLocalPlayer(bool v);
    bool Active() const { return isActive; }
    void SetActive(bool v);
    engine::GameObject* Graph() const;
    engine::Transform* GetTransform() const { return transform.get(); }
    engine::Object* RenderInstancing() const { return renderInstancing.get(); }
    void SetRenderInstancing(engine::Object* v) { renderInstancing = v; }
    bool CanMountPendant() const { return canMountPendant; }
    void SetCanMountPendant(bool v) { canMountPendant = v; }
    int LayerMask() const;
    void SetLayerMask(int layer);
    IAnimationBase* animation();

    virtual void Initialize(int64_t guid, int layer, const std::string& typeName, const std::string& objectName,
                            const LuaTablePtr& table, const engine::CallablePtr& func);
    void AddObjectToNode(const std::string& typeName, const std::string& objectName, int layer,
                         const LuaTablePtr& table, const engine::CallablePtr& func);
    void AttachComponent(BaseComponent* component);
    BaseComponent* GetComponent(ComponentType type) const;
    virtual void RegisterReadyCallBack(const LuaTablePtr& table, const engine::CallablePtr& func);
    void BeginQueueLoad();
    virtual void Update();
    virtual void LateUpdate();
    void PrepareReuse();
    void Reset();
    // Ends the object for good: its components shut down, its node goes at the end of the frame
    // and the object itself is freed. Nothing may use the object afterwards.
    void Destroy();
    void EnablePick(bool isEnable);
    void SetIncubate(bool value);
    bool GetIncubate() const { return incubating; }
    void OnSkinChanged();
    engine::Transform* GetMountPoint(int point);
    int32_t GetComponentsStatuses() const;
    bool Debug_IsValid() const { return bool(transform); }
    void Log(const std::string& format, const std::vector<std::string>& args = {}) const;
    void LogWarning(const std::string& format, const std::vector<std::string>& args = {}) const;
    void LogError(const std::string& format, const std::vector<std::string>& args = {}) const;
    // A new node controller of type T on the object's node (skins, pendants, effects).
    template <class T>
    std::shared_ptr<T> AttchController() {
        if (!Graph()) {
            CoreFoundation::Log::Error("BaseObject Graph is Null !!!");
            return nullptr;
        }
        return CoreFoundation::VantorController::AttachController<T>(Graph());
    }
    void SetLuaCallTable(const LuaTablePtr& table) { luaCallTable = table; }
    void OnObjectStart() { CallLuaFuncNoRet("OnObjectStart"); }
    void OnObjectEnable() { CallLuaFuncNoRet("OnObjectEnable"); }
    void OnObjectDisable() { CallLuaFuncNoRet("OnObjectDisable"); }
    void OnObjectDestroy() { CallLuaFuncNoRet("OnObjectDestroy"); }
    void CallLuaFuncNoRet(const std::string& name);
    std::string ToString() const override;

    // Frees an object whose Destroy waited for its node to go (the node's behaviour calls it).
    static void FreeDestroyed(BaseObject* obj);

private:
    friend class BaseComponent;
    void Adopt(std::unique_ptr<BaseComponent> c) { owned_.push_back(std::move(c)); }
    void LogAt(int level, const char* tag, const std::string& format, const std::vector<std::string>& args) const;

    engine::Vector3 dataPosition;
    engine::Vector3 dataDirection;
    bool isObjectReady = false;
    bool isBlongToLocalPlayer = false;
    engine::Ref<BaseObject> followObject;
    engine::ObjectRef renderInstancing;
    engine::Vector3 followOffsetPosition;
    float followOffsetRotation = 0;
    engine::Ref<engine::Transform> followTransform;
    engine::Ref<BaseObject> posSyncTo;
    bool aoiAreaDirty = false;
    bool canMountPendant = false;
    LuaTablePtr readyCBTable;
    engine::CallablePtr readyCBFunction;
    bool isActive = false;
    bool tempReady = false;
    bool incubating = false;
    engine::Ref<engine::Transform> transform;
    int32_t componentCount = 0;
    std::array<BaseComponent*, componentsLength> components{};
    IAnimationBase* animationRef = nullptr;
    engine::Ref<BaseObjectBehaviour> behaviour;
    LuaTablePtr luaCallTable;
    std::vector<std::unique_ptr<BaseComponent>> owned_;
};

}  // namespace vantor::GameWorld
