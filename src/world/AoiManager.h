#pragma once
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/TypeHooks.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector3.h"
#include "framework/application/Singleton.h"
#include "world/IObjectProvider.h"
#include "world/WorldPeers.h"

namespace vantor::engine {
class Camera;
}  // namespace vantor::engine

namespace vantor::GameWorld {

class BaseObject;

// One object type's display and request limits; it holds the game ids in [minId, maxId).
class ObjectLimitInfo {
    VANTOR_SYSTEM_TYPE(ObjectLimitInfo)
public:
    virtual ~ObjectLimitInfo() = default;

    int32_t type = -1;
    int32_t showCount = 0;  // shown since the last show pass
    int32_t showLimit = std::numeric_limits<int32_t>::max();
    int32_t requestCount = 0;  // admitted by OnAddId
    int32_t requestLimit = std::numeric_limits<int32_t>::max();
    int64_t minId = 0;
    int64_t maxId = 0;
    double sqrShowRadius = 3.4028234663852886e38;

    bool Holds(int64_t id) const { return id >= minId && id < maxId; }
};

// One show-pass candidate with its squared distance to the base object.
struct AoiCandidate {
    float sqrDistance = 0;
    engine::Ref<BaseObject> obj;
};

// Which created objects are shown: per-type show limits, an on-screen test against the main
// camera's viewport widened past the screen edges, a force-show list and a guild-member list. The
// scripts show or hide an object when the registry asks them to.
class ShowLimitPolicy {
    VANTOR_SYSTEM_TYPE(ShowLimitPolicy)
public:
    ShowLimitPolicy(IObjectProvider* objectProvider, int maxTypes);
    virtual ~ShowLimitPolicy() = default;

    bool LimitTongMembers = false;
    // Viewport area counted as on screen.
    static inline const engine::Rect checkRect{-0.1f, -0.2f, 1.2f, 1.3f};
    IObjectProvider* objectProvider = nullptr;
    std::vector<std::shared_ptr<ObjectLimitInfo>> limitInfos;
    int32_t updateSeqNo = 0;
    // Weak: a destroyed entry reads as absent and is skipped.
    std::vector<engine::Ref<BaseObject>> forceShowList;
    std::vector<engine::Ref<BaseObject>> tongList;
    // The manager's must-request ids (they pass the show limits); may be null.
    const std::unordered_set<int64_t>* mustRequest = nullptr;

    // Raises for a type outside the slots.
    void InitGameIdTypeRanges(int type, uint32_t minId, uint32_t maxId);
    bool SetLimit(int type, int showLimit, int requestLimit, float showRadius);
    ObjectLimitInfo* GetLimitById(int64_t id) const;
    void Reset();
    bool OnAdd(BaseObject* obj, BaseObject* baseObj);
    void OnForceHide(BaseObject* obj);
    void OnRemove(BaseObject* obj);
    void AddForceShow(BaseObject* obj) { AddTo(forceShowList, obj); }
    void RemoveForceShow(BaseObject* obj) { RemoveFrom(forceShowList, obj); }
    void AddTongMember(BaseObject* obj) { AddTo(tongList, obj); }
    void RemoveTongMember(BaseObject* obj) { RemoveFrom(tongList, obj); }
    // The show pass over the candidates, nearest first.
    void OnUpdate(const std::vector<AoiCandidate>& objectsHasGameId, BaseObject* baseObj);
    void OnPosChange(BaseObject*, BaseObject*) {}

    static bool IsOnScreen(engine::Vector3 viewportPoint) {
        return viewportPoint.x >= checkRect.x && viewportPoint.x < checkRect.x + checkRect.width &&
               viewportPoint.y >= checkRect.y && viewportPoint.y < checkRect.y + checkRect.height;
    }
    // The viewport mapping is the main camera's of the first OnAdd; gone with that camera.
    static engine::Camera* ViewCamera();
    static bool HasViewPort() { return ViewCamera() != nullptr; }

private:
    static void AddTo(std::vector<engine::Ref<BaseObject>>& list, BaseObject* obj);
    static void RemoveFrom(std::vector<engine::Ref<BaseObject>>& list, BaseObject* obj);
    bool IsMustRequest(int64_t id) const { return mustRequest && mustRequest->count(id) != 0; }
    bool OnScreen(BaseObject* obj) const;
    void ForceShowStage();
    void TongStage();
    void DistanceStage(BaseObject* obj);
};

// The client's side of the area of interest: the ids the server reported (in report order, with a
// request cursor), the ids that must be created whatever the limits, a cap on the objects the
// client holds and a show pass every few seconds. The registry makes the local player's object the
// base object and tells the manager when objects lose their game id. Main thread only.
class AoiManager final : public IAoiServices {
    VANTOR_STATIC_LIBRARY()
public:
    // The runtime's manager, made at first use.
    static AoiManager& Instance();
    static bool HasInstance();

    AoiManager();

    int32_t MaxObjectCount = 100;
    std::shared_ptr<ShowLimitPolicy> LimitPolicy;
    IObjectProvider* objectProvider = nullptr;
    bool objectsDirty = true;
    std::vector<AoiCandidate> sortedObjectGameIds;
    int32_t areaSizeX = 0, areaSizeY = 0;
    int32_t idsRequestIdx = 0;
    std::vector<uint32_t> idsNeedRequest;
    std::unordered_set<uint32_t> saveIds;
    std::unordered_set<int64_t> mustRequest;
    std::vector<uint32_t> mustRequestList;
    bool aoiAreaLoopHandleFlag = false;
    float lastShowUpdateTime = 0;
    float showUpdateDelay = 3;
    engine::Vector3 basePosition;
    std::vector<uint32_t> lastRevcdIds;  // nothing fills it yet
    int64_t baseObjId = 0;
    int32_t objectCount = 0;
    double lastRequestTime = 0;
    double requestInterval = 0.1;

    BaseObject* baseObj() const { return baseObj_.get(); }

    void Init(IObjectProvider* provider, int maxTypes);
    void SetAreaSize(int sizeX, int sizeY);
    void Start() { lastRequestTime = 0; }
    void Stop();
    void OnSyncObj(uint32_t id, uint32_t type);
    bool OnAddId(uint32_t id);
    void OnRemoveId(uint32_t id, bool forget);
    void HandleAoiAreaDirty(BaseObject* obj);
    void ShowLastAoiIds() const;
    void ShowLastRecvdAoiIds() const;
    // The ids the last request pass found due.
    const std::vector<uint32_t>& LastDueIds() const { return dueIds_; }

    // ---- what the registry and the game loop call ----
    void Update(float now) override;
    void OnRemove(BaseObject* obj) override;
    void SetBaseObject(BaseObject* obj, int64_t id) override;
    std::function<void(BaseObject*)> AreaDirtyHandler() override;
    OnObjectPosChangeHandler PosTriggerHandler() override;

    // The show pass alone (the frame step runs it every showUpdateDelay).
    void ShowPass();

private:
    void RequestPass();
    void DoUpdateAoi();
    void TouchArea(BaseObject* obj);
    ObjectLimitInfo* SlotOf(int64_t id) const { return LimitPolicy ? LimitPolicy->GetLimitById(id) : nullptr; }

    engine::Ref<BaseObject> baseObj_;
    // How often OnAddId counted each id, and the slot it counted in (-1: none); only these are
    // uncounted by OnRemoveId.
    struct Counted {
        int32_t times = 0;
        int32_t slot = -1;
    };
    std::unordered_map<uint32_t, Counted> counted_;
    std::vector<uint32_t> dueIds_;
};

// The registry's area-of-interest peer: the current runtime's AoiManager (made on first use).
class AoiManagerService final : public IAoiServices {
public:
    void Update(float now) override;
    void OnRemove(BaseObject* obj) override;
    void SetBaseObject(BaseObject* obj, int64_t id) override;
    std::function<void(BaseObject*)> AreaDirtyHandler() override;
    OnObjectPosChangeHandler PosTriggerHandler() override;
};

}  // namespace vantor::GameWorld
