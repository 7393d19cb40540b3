#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "avatar/pendant/BodyPoint.h"
#include "engine/core/Ref.h"
#include "engine/core/Variant.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Transform.h"
#include "framework/application/VantorController.h"
#include "framework/values/Delegate.h"

namespace vantor::assets {
class AssetHandle;
class AssetSpawner;
}  // namespace vantor::assets

namespace vantor::CoreFoundation {
class INamedDatabase;
class IPoolObject;
class NamedVariable;
}  // namespace vantor::CoreFoundation

namespace vantor::avatar {

class EffectController;
class PendantController;

// Added to every effect instance a controller plays: which effect id it is and who played it.
// The controller is held weakly, and is cleared once the instance is released, so a copy that is
// destroyed later never stops an id that has been handed out again.
class EffectBehaviour final : public engine::Behaviour {
    VANTOR_OBJECT(EffectBehaviour, engine::Behaviour)
public:
    int32_t Id = 0;
    std::shared_ptr<EffectController> Controller() const { return controller_.lock(); }
    void SetController(const std::shared_ptr<EffectController>& c) { controller_ = c; }
    void OnDestroy() override;

private:
    friend class EffectController;
    std::weak_ptr<EffectController> controller_;
    std::string poolName_;  // set while the instance is a pooled copy
    engine::ObjectRef pooled_;
};

// Plays effects (pooled timeline players or plain prefabs) on one object node: by asset path, on a
// body point, on the ground or under a node. Ids come at once; instances come from the shared pool
// (or a load and a copy) at a limited rate per frame and are placed in the node's next pass.
class EffectController final : public CoreFoundation::VantorController {
public:
    static constexpr const char* PendantTag = "Effect";
    using Point = BodyPoint;

    EffectController();
    ~EffectController() override;

    // ---- shared by every controller ----
    static void Initialize();
    static assets::AssetSpawner* Spawner();
    static bool EnabledAsyncSpawn();
    static void SetEnabledAsyncSpawn(bool value);
    static int32_t AsyncSpawnCountPerFrame();
    static void SetAsyncSpawnCountPerFrame(int32_t value);
    static void FlushAsyncSpawn();
    static void UpdateStatic();
    // The "Effects", "Grounds" and "Pools" nodes (null before Initialize).
    static engine::Transform* EffectRoot();
    static engine::Transform* GroundRoot();
    static engine::Transform* PoolRoot();
    // Stops the effect an instance is (the pendant controller's lost body points).
    static bool StopInstance(engine::Transform* instance);

    // ---- one object ----
    int32_t Mount(const std::string& name, BodyPoint point, engine::Vector3 offset, engine::Quaternion rotation,
                  engine::Vector3 scale, float tscale, uint32_t playMask);
    int32_t Place(const std::string& name, BodyPoint point, engine::Vector3 position, engine::Quaternion rotation,
                  engine::Vector3 scale, float tscale, uint32_t playMask);
    int32_t Place(const std::string& name, engine::Transform* node, engine::Vector3 offset, engine::Quaternion rotation,
                  engine::Vector3 scale, float tscale, uint32_t playMask);
    engine::Transform* Get(int32_t effectId) const;
    bool SetVariable(int32_t effectId, const std::string& name, const engine::Variant& val);
    std::shared_ptr<CoreFoundation::NamedVariable> GetVariable(int32_t effectId, const std::string& name) const;
    bool Stop(int32_t effectId);
    void StopAll();
    void DetachBindNode(EffectBehaviour* info);
    engine::Transform* GetGroundParent();

    CoreFoundation::Event<int32_t, engine::Transform*> Played, Stoped;
    std::function<void(int32_t)> RemoveFollowEffect;

    void OnInitialize() override;
    void OnUpdate() override;
    void OnShutdown() override;

    // For tests: the ids in each state.
    size_t LoadingCount() const { return loadingList.size(); }
    size_t WaitingCount() const { return requestList.size(); }
    size_t PlacedCount() const { return effectMap.size(); }

    struct RequestInfo {
        int32_t id = 0;
        bool ground = false;
        std::string name;
        engine::Ref<engine::Transform> bindNode;
        BodyPoint point = BodyPoint::None;
        engine::Vector3 position{0, 0, 0};
        engine::Quaternion rotation = engine::Quaternion::identity();
        engine::Vector3 scale{1, 1, 1};
        float tscale = 1;
        engine::Ref<engine::Transform> transform;
        CoreFoundation::IPoolObject* poolObject = nullptr;
        engine::ObjectRef poolObjectRef;  // the pool object as an engine object, to see it go
        uint32_t playMask = 0xFFFFFFFFu;
    };
    struct EffectInfo {
        int32_t id = 0;
        std::string name;
        engine::Ref<engine::Transform> transform;
        CoreFoundation::IPoolObject* poolObject = nullptr;
        engine::ObjectRef poolObjectRef;
        CoreFoundation::INamedDatabase* namedDataBase = nullptr;
    };

private:
    friend struct EffectControllerState;
    using Request = std::shared_ptr<RequestInfo>;

    int32_t Play(const std::string& name, bool ground, BodyPoint point, engine::Transform* bindNode,
                 engine::Vector3 position, engine::Quaternion rotation, engine::Vector3 scale, float tscale,
                 uint32_t playMask);
    void OnPoolSpawned(const Request& info, engine::Object* instance);
    void OnAssetLoaded(assets::AssetHandle* handle, const Request& info);
    void Create(const Request& info, engine::Object* asset);
    void DoPlay(const Request& info);
    void Release(const std::string& name, engine::Transform* t, CoreFoundation::IPoolObject* poolObject,
                 const engine::ObjectRef& poolRef);
    void RemovePendingVariable(int32_t effectId);
    void TryApplyPendingVariable(int32_t effectId, CoreFoundation::INamedDatabase* database);
    bool Stopped(int32_t effectId, engine::Transform* t);

    std::shared_ptr<PendantController> pendantController;
    std::vector<int32_t> loadingList;
    std::vector<Request> requestList;
    std::unordered_map<int32_t, EffectInfo> effectMap;
    std::vector<std::unordered_map<int32_t, EffectInfo>::node_type> spareEffects;  // reused entries
    std::vector<int32_t> invalidIdList;
    bool shutDown = false;
};

}  // namespace vantor::avatar
