/*
 * Decides which created objects are shown and which server-reported ids are due for a request,
 * under per-type limits and an overall cap. Update drives both: a timed show pass gathers the
 * registry's objects, sorts them by distance to the base object and hands them to the policy, and
 * a request pass walks the reported ids with a cursor. Manager and policy share the
 * ObjectLimitInfo slots, the policy counting shown objects and the manager counting admitted ids.
 * Init makes the policy, and until then there are no per-type limits and no show pass does
 * anything.
 */
#include "world/AoiManager.h"

#include <algorithm>
#include <limits>
#include <string>

#include "engine/core/RuntimeState.h"
#include "assets/CameraManager.h"
#include "engine/core/Error.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Time.h"
#include "framework/log/Log.h"
#include "framework/log/Profiler.h"
#include "world/BaseObject.h"
#include "world/ObjectManager.h"
#include "world/PosTriggerMgr.h"
#include "world/TileHelper.h"

namespace vantor::GameWorld {

using CoreFoundation::Log;

namespace {

// Display decisions are made on the end of an object's position-sync chain (SetPosSyncTo refuses
// cycles, so the walk ends).
BaseObject* Root(BaseObject* obj) {
    while (BaseObject* next = obj->PosSyncTo()) obj = next;
    // An object synced to nothing is its own root. The argument must not be null.
    return obj;
}

// The camera sits here and not in the policy, so policies made by later Init calls go on using the
// same viewport mapping.
struct AoiManagerState {
    std::unique_ptr<AoiManager> instance;
    engine::Ref<engine::Camera> viewCamera;  // the show policy's viewport mapping

    // The manager's objects and script callbacks go while the registry and Lua are there.
    void Clear() { instance.reset(); }
};

engine::StateSlot<AoiManagerState> aoiManagerState;

AoiManagerState& AoiS() { return aoiManagerState.Get("AoiManager"); }

}  // namespace

VANTOR_STATE(kAoiManagerState, "AoiManager", aoiManagerState);

AoiManager& AoiManager::Instance() {
    auto& p = AoiS().instance;
    if (!p) p = std::make_unique<AoiManager>();
    return *p;
}

// Asks without making the manager, which Instance would do.
bool AoiManager::HasInstance() { return AoiS().instance != nullptr; }

// ---- ShowLimitPolicy ----

ShowLimitPolicy::ShowLimitPolicy(IObjectProvider* provider, int maxTypes) : objectProvider(provider) {
    // The clamp matters for a negative count: cast to size_t it would become a huge size and
    // reserve would throw.
    limitInfos.reserve(size_t(std::max(maxTypes, 0)));
    // A new slot has the empty range [0, 0), so it holds no id until InitGameIdTypeRanges gives it
    // one.
    for (int i = 0; i < maxTypes; ++i) limitInfos.push_back(std::make_shared<ObjectLimitInfo>());
}

void ShowLimitPolicy::InitGameIdTypeRanges(int type, uint32_t minId, uint32_t maxId) {
    if (type < 0 || size_t(type) >= limitInfos.size())
        throw vantor::ArgumentError("InitGameIdTypeRanges 指定类型超界, 请检查 ObjectTypes_MAX 取值");
    ObjectLimitInfo& info = *limitInfos[size_t(type)];
    info.type = type;
    // With minId 100 and maxId 200 the slot holds 100 and 199 but not 200, so the next type's
    // range can start at 200.
    info.minId = minId;
    info.maxId = maxId;
}

// Reports a type outside the slots by returning false, where InitGameIdTypeRanges raises. A
// lowered limit hides nothing at once; the next show pass counts anew and hides the surplus.
bool ShowLimitPolicy::SetLimit(int type, int showLimit, int requestLimit, float showRadius) {
    if (type < 0 || size_t(type) >= limitInfos.size()) return false;
    ObjectLimitInfo& info = *limitInfos[size_t(type)];
    info.showLimit = showLimit;
    info.requestLimit = requestLimit;
    // Widened before the multiplication: a radius of 1e20 squares to 1e40, which a float cannot
    // hold but a double can.
    info.sqrShowRadius = double(showRadius) * double(showRadius);
    return true;
}

// The first match wins, so with overlapping ranges the lower type index takes the id. Null means
// that no per-type limit applies to it.
ObjectLimitInfo* ShowLimitPolicy::GetLimitById(int64_t id) const {
    for (const auto& info : limitInfos)
        if (info->Holds(id)) return info.get();
    return nullptr;
}

void ShowLimitPolicy::Reset() {
    // Request counts stay, since they follow OnAddId and OnRemoveId and not the show pass.
    for (auto& info : limitInfos) info->showCount = 0;
}

engine::Camera* ShowLimitPolicy::ViewCamera() { return AoiS().viewCamera.get(); }

bool ShowLimitPolicy::OnScreen(BaseObject* obj) const {
    engine::Camera* cam = ViewCamera();
    // Without a camera nothing counts as on screen.
    return cam && IsOnScreen(cam->WorldToViewportPoint(obj->DataPosition()));
}

bool ShowLimitPolicy::OnAdd(BaseObject* obj, BaseObject*) {
    if (!obj) return false;
    // The first call keeps the main camera of that moment (again once the kept one is gone).
    if (!AoiS().viewCamera) AoiS().viewCamera = assets::CameraManager::MainCamera();
    BaseObject* root = Root(obj);
    // Only a root in state 0 is tested and counted here. One in state 1 has been let through
    // before, and neither it nor one in state -1 can be refused.
    if (root->LimitedShowStatus == 0) {
        if (ObjectLimitInfo* slot = GetLimitById(root->ObjectGuid)) {
            // With showLimit 20 and showCount 20 the next root is refused, unless its id is a
            // must-request one; even that must still pass the screen test below.
            if (slot->showCount >= slot->showLimit && !IsMustRequest(root->ObjectGuid)) return false;
            if (!OnScreen(obj)) return false;
            ++slot->showCount;
        }
        // A root whose id no slot holds gets here without a test and without being counted.
        root->LimitedShowStatus = 1;
    }
    if (objectProvider) objectProvider->RequestShowObject(root->ObjectGuid, true);
    return true;
}

void ShowLimitPolicy::OnForceHide(BaseObject* obj) {
    if (!obj) return;
    BaseObject* root = Root(obj);
    if (root->LimitedShowStatus != 1) return;
    ObjectLimitInfo* slot = GetLimitById(root->ObjectGuid);
    // A root without a slot stays shown: the return comes before its state changes.
    if (!slot) return;
    // State and count are settled before the request, because the scripts it reaches may call back
    // into the policy.
    root->LimitedShowStatus = 0;
    --slot->showCount;
    if (objectProvider) objectProvider->RequestShowObject(root->ObjectGuid, false);
}

void ShowLimitPolicy::OnRemove(BaseObject* obj) {
    if (!obj) return;
    BaseObject* root = Root(obj);
    // Gives the place back now, so an OnAdd can use it before the next show pass recounts. No hide
    // request is sent.
    if (root->LimitedShowStatus == 1)
        if (ObjectLimitInfo* slot = GetLimitById(root->ObjectGuid)) {
            root->LimitedShowStatus = 0;
            --slot->showCount;
        }
    // The lists hold the object that was added, not its root.
    RemoveFrom(tongList, obj);
    RemoveFrom(forceShowList, obj);
}

void ShowLimitPolicy::AddTo(std::vector<engine::Ref<BaseObject>>& list, BaseObject* obj) {
    if (!obj) return;
    // Drops handles of destroyed objects first, so the list does not grow with dead entries.
    std::erase_if(list, [](const engine::Ref<BaseObject>& r) { return !r; });
    // An object must be listed once, since ForceShowStage adds to showCount for each entry.
    for (const auto& r : list)
        if (r.get() == obj) return;
    list.emplace_back(obj);
}

void ShowLimitPolicy::RemoveFrom(std::vector<engine::Ref<BaseObject>>& list, BaseObject* obj) {
    std::erase_if(list, [obj](const engine::Ref<BaseObject>& r) { return !r || r.get() == obj; });
}

// The script calls below may change the lists or destroy objects: the walks go by index and take
// each entry through its weak handle, and nothing is read of an object after its call.
void ShowLimitPolicy::ForceShowStage() {
    for (size_t i = 0; i < forceShowList.size(); ++i) {
        BaseObject* o = forceShowList[i].get();
        if (!o || !o->IsObjectScriptReady) continue;
        // The stamp makes DistanceStage pass over this object in the same pass, so a forced object
        // that is off screen keeps the state it had.
        o->LimitUpdateSeqNo = updateSeqNo;
        ObjectLimitInfo* slot = GetLimitById(o->ObjectGuid);
        if (!slot || !OnScreen(o)) continue;  // off screen: neither counted nor hidden
        // Counted without a limit check: with showLimit 5 and 7 forced objects on screen the count
        // reaches 7, and DistanceStage then shows only must-request ids of that type.
        ++slot->showCount;
        if (o->LimitedShowStatus == 0) {
            o->LimitedShowStatus = 1;
            if (objectProvider) objectProvider->RequestShowObject(o->ObjectGuid, true);
        }
    }
}

void ShowLimitPolicy::TongStage() {
    for (size_t i = 0; i < tongList.size(); ++i) {
        BaseObject* o = tongList[i].get();
        if (!o || !o->IsObjectScriptReady) continue;
        // Stamped like the forced objects, or DistanceStage could show the member again right
        // after it was hidden here.
        o->LimitUpdateSeqNo = updateSeqNo;
        if (o->LimitedShowStatus == 1) {
            o->LimitedShowStatus = 0;
            if (objectProvider) objectProvider->RequestShowObject(o->ObjectGuid, false);
        }
    }
}

void ShowLimitPolicy::DistanceStage(BaseObject* o) {
    // A stamp equal to updateSeqNo means an earlier stage of this pass has already dealt with the
    // object.
    if (!o->IsObjectScriptReady || o->LimitUpdateSeqNo == updateSeqNo) return;
    o->LimitUpdateSeqNo = updateSeqNo;
    // State -1 keeps an object out of the limits: it is neither counted nor switched.
    if (o->LimitedShowStatus == -1) return;
    ObjectLimitInfo* slot = GetLimitById(o->ObjectGuid);
    if (!slot) return;
    // Places go in call order, nearest first. With showLimit 2 and three objects on screen at
    // squared distances 4, 9 and 25, the first two are shown and the third is hidden; an object
    // off screen takes no place.
    bool show = (slot->showCount < slot->showLimit || IsMustRequest(o->ObjectGuid)) && OnScreen(o);
    // Counted even when its state does not change, because Reset zeroed the count at the start of
    // the pass.
    if (show) ++slot->showCount;
    // Only a change of state reaches the provider.
    if (show == (o->LimitedShowStatus == 1)) return;
    o->LimitedShowStatus = show ? 1 : 0;
    if (objectProvider) objectProvider->RequestShowObject(o->ObjectGuid, show);
}

void ShowLimitPolicy::OnUpdate(const std::vector<AoiCandidate>& candidates, BaseObject*) {
    if (!ViewCamera()) return;  // made by the first OnAdd
    // The counts are rebuilt from zero by the stages, so this has to come before all of them.
    Reset();
    // A new number makes the stamps of the previous pass stale.
    ++updateSeqNo;
    ForceShowStage();
    if (LimitTongMembers) TongStage();
    // The list is the manager's own sortedObjectGameIds, which AoiManager::OnRemove can shrink
    // during a request, so the size is read again on each turn.
    for (size_t i = 0; i < candidates.size(); ++i)
        if (BaseObject* o = candidates[i].obj.get()) DistanceStage(o);
}

// ---- AoiManager ----

AoiManager::AoiManager() { SetAreaSize(8, 10); }

void AoiManager::Init(IObjectProvider* provider, int maxTypes) {
    objectProvider = provider;
    // The new policy has empty ranges and default limits, so InitGameIdTypeRanges and SetLimit
    // have to follow each Init.
    LimitPolicy = std::make_shared<ShowLimitPolicy>(provider, maxTypes);
    // The policy reads the manager's live set, so ids added by OnSyncObj count at once. The
    // pointer is valid only while the manager lives.
    LimitPolicy->mustRequest = &mustRequest;
}

void AoiManager::SetAreaSize(int sizeX, int sizeY) {
    areaSizeX = sizeX;
    areaSizeY = sizeY;
    Log::InfoFormat("SetAreaSize {0} {1}", sizeX, sizeY);
}

// Forgets the reported ids but leaves objectCount and counted_ alone: admitted ids stay counted
// until OnRemoveId.
void AoiManager::Stop() {
    idsNeedRequest.clear();
    saveIds.clear();
    mustRequest.clear();
    mustRequestList.clear();
    idsRequestIdx = 0;
    // The elapsed time then comes out hugely negative and below requestInterval, which makes
    // RequestPass return early.
    lastRequestTime = 3.4028234663852886e38;  // no request pass until Start
}

void AoiManager::OnSyncObj(uint32_t id, uint32_t type) {
    // A repeated report is not queued twice; the set finds duplicates and the vector keeps the
    // order.
    if (saveIds.insert(id).second) idsNeedRequest.push_back(id);
    if (type != 1 || mustRequest.count(id)) return;
    if (objectProvider && objectProvider->GetObjectByGameID(id)) return;
    mustRequest.insert(id);
    // The list feeds the next request pass once, while the set goes on lifting the limits for this
    // id until OnRemoveId.
    mustRequestList.push_back(id);
}

bool AoiManager::OnAddId(uint32_t id) {
    // An object that already exists is admitted without being counted again.
    if (objectProvider && objectProvider->GetObjectByGameID(id)) return true;
    bool must = mustRequest.count(id) != 0;
    // A must-request id passes the cap but is still counted: at 100 of 100 an ordinary id is
    // refused, while a must-request one makes it 101.
    if (!must && objectCount >= MaxObjectCount) return false;
    int32_t slotIndex = -1;
    if (ObjectLimitInfo* slot = SlotOf(id)) {
        if (!must && slot->requestCount >= slot->requestLimit) return false;
        ++slot->requestCount;
        // The index is remembered so that OnRemoveId uncounts the same slot even if the id ranges
        // have changed since.
        for (size_t i = 0; i < LimitPolicy->limitInfos.size(); ++i)
            if (LimitPolicy->limitInfos[i].get() == slot) slotIndex = int32_t(i);
    }
    ++objectCount;
    Counted& c = counted_[id];
    // An id admitted twice before its object exists is counted twice and needs two OnRemoveId
    // calls.
    ++c.times;
    c.slot = slotIndex;
    return true;
}

void AoiManager::OnRemoveId(uint32_t id, bool forget) {
    // Only what OnAddId counted is uncounted: an unmatched call cannot open the cap.
    if (auto it = counted_.find(id); it != counted_.end()) {
        --objectCount;
        if (LimitPolicy && it->second.slot >= 0 && size_t(it->second.slot) < LimitPolicy->limitInfos.size())
            --LimitPolicy->limitInfos[size_t(it->second.slot)]->requestCount;
        if (--it->second.times <= 0) counted_.erase(it);
    }
    mustRequest.erase(id);
    // Without forget the id stays in saveIds, so a later report does not queue it again; with it
    // the id can be queued as new.
    if (!forget || !saveIds.erase(id)) return;
    auto at = std::find(idsNeedRequest.begin(), idsNeedRequest.end(), id);
    if (at == idsNeedRequest.end()) return;
    // With the cursor at 3 in 7, 8, 9, 10, erasing 8 moves 10 from position 3 to 2, and the cursor
    // follows it.
    if (at - idsNeedRequest.begin() < idsRequestIdx) --idsRequestIdx;  // keep pointing at the same next id
    idsNeedRequest.erase(at);
}

void AoiManager::OnRemove(BaseObject* obj) {
    if (!obj) return;
    std::erase_if(sortedObjectGameIds, [obj](const AoiCandidate& c) { return !c.obj || c.obj.get() == obj; });
    if (LimitPolicy) LimitPolicy->OnRemove(obj);
    objectsDirty = true;
}

// The object is held by a handle that does not keep it alive; once it is null or destroyed, Update
// does nothing until another is set.
void AoiManager::SetBaseObject(BaseObject* obj, int64_t id) {
    baseObj_ = obj;
    baseObjId = id;
}

std::function<void(BaseObject*)> AoiManager::AreaDirtyHandler() {
    return [](BaseObject* o) {
        // The manager is looked up at call time, so the handler may outlive it and does not bring
        // a new one into being.
        if (HasInstance()) Instance().HandleAoiAreaDirty(o);
    };
}

OnObjectPosChangeHandler AoiManager::PosTriggerHandler() { return &PosTriggerMgr::OnObjectPosChange; }

void AoiManager::TouchArea(BaseObject* obj) {
    if (obj->IsObjectScriptReady && obj->HasGameID && !obj->RemoveFlag && LimitPolicy)
        LimitPolicy->OnPosChange(obj, baseObj_.get());
}

void AoiManager::HandleAoiAreaDirty(BaseObject* obj) {
    // While a full walk is pending single reports are dropped, since that walk visits the
    // registry's objects anyway. The local player's own change is what asks for it.
    if (!obj || aoiAreaLoopHandleFlag) return;
    if (obj->IsBlongToLocalPlayer()) aoiAreaLoopHandleFlag = true;
    else TouchArea(obj);
}

void AoiManager::DoUpdateAoi() {
    // Cleared before the walk, so a report that comes in during it can ask for another one on the
    // next Update.
    aoiAreaLoopHandleFlag = false;
    if (objectProvider) objectProvider->ForEach([this](BaseObject* o) { TouchArea(o); });
}

void AoiManager::Update(float now) {
    if (!baseObj_) return;
    // The comparison is strict: with a delay of 3 and the last pass at 10, a call at 13 does not
    // run the pass but one at 13.5 does.
    if (now - lastShowUpdateTime > showUpdateDelay) {
        lastShowUpdateTime = now;
        ShowPass();
    }
    if (aoiAreaLoopHandleFlag) DoUpdateAoi();
    RequestPass();
}

void AoiManager::ShowPass() {
    BaseObject* base = baseObj_.get();
    if (!LimitPolicy || !base) return;
    // The candidates are the registry's objects with a game id, the base object aside.
    sortedObjectGameIds.clear();
    if (objectProvider)
        objectProvider->ForEach([this, base](BaseObject* o) {
            if (o != base && o->HasGameID && !o->RemoveFlag) sortedObjectGameIds.push_back({0, o});
        });
    if (objectsDirty) {
        basePosition = base->DataPosition();
        for (AoiCandidate& c : sortedObjectGameIds)
            c.sqrDistance = (c.obj->DataPosition() - basePosition).sqrMagnitude();
        std::sort(sortedObjectGameIds.begin(), sortedObjectGameIds.end(),
                  [](const AoiCandidate& a, const AoiCandidate& b) { return a.sqrDistance < b.sqrDistance; });
    }
    LimitPolicy->OnUpdate(sortedObjectGameIds, base);
}

void AoiManager::RequestPass() {
    double t = engine::Time::realtimeSinceStartupAsDouble();
    if (t - lastRequestTime < requestInterval) return;
    lastRequestTime = t;
    CoreFoundation::ProfileScope sample("AoiManager.UpdateRequests");
    dueIds_.clear();
    // Must-request ids go first and skip the cap and slot checks of the loop below. The list is
    // emptied afterwards, so each entry is due in one pass only.
    dueIds_.insert(dueIds_.end(), mustRequestList.begin(), mustRequestList.end());
    mustRequestList.clear();
    // The cursor keeps its place between passes, so each pass goes on where the last one stopped.
    while (size_t(idsRequestIdx) < idsNeedRequest.size()) {
        uint32_t id = idsNeedRequest[size_t(idsRequestIdx++)];
        if (id == 0 || objectCount >= MaxObjectCount) break;
        ObjectLimitInfo* slot = SlotOf(id);
        // An id that no slot holds has no per-type limit and is due.
        if (!slot || slot->requestCount < slot->requestLimit) dueIds_.push_back(id);
    }
    // What a request does beyond finding the object is not decided yet: the scripts create objects
    // from the server's reports themselves.
    if (objectProvider)
        for (uint32_t id : dueIds_) (void)objectProvider->GetObjectByGameID(id);
}

// The debug dumps: the name, the base object's tile column and row when there is one, then one id
// a line.
static void DumpIds(const char* name, BaseObject* base, const std::vector<uint32_t>& ids) {
    std::string text = name;
    if (base) {
        engine::Vector3 p = base->DataPosition();
        text +=
            " 当前格子:" + std::to_string(TileHelper::MToTileX(p.x)) + "," + std::to_string(TileHelper::MToTileY(p.z));
    }
    // Appended in two steps: "\n" + string makes GCC 12 report a false -Wrestrict in Release.
    for (uint32_t id : ids) text.append(1, '\n').append(std::to_string(id));
    Log::Error(text);
}

// Prints the whole queue, including ids the cursor has already passed.
void AoiManager::ShowLastAoiIds() const { DumpIds("ShowLastAoiIds", baseObj_.get(), idsNeedRequest); }
void AoiManager::ShowLastRecvdAoiIds() const { DumpIds("ShowLastRecvdAoiIds", baseObj_.get(), lastRevcdIds); }

// ---- script surface ----

VANTOR_DEFINE_SYSTEM_TYPE(ObjectLimitInfo, "GameWorld::ObjectLimitInfo", void)
void ObjectLimitInfo::Bind(engine::ClassBuilder<ObjectLimitInfo>& b) {
    using engine::PropNone;
    b.Field("type", &ObjectLimitInfo::type, PropNone)
        .Field("showCount", &ObjectLimitInfo::showCount, PropNone)
        .Field("showLimit", &ObjectLimitInfo::showLimit, PropNone)
        .Field("requestCount", &ObjectLimitInfo::requestCount, PropNone)
        .Field("requestLimit", &ObjectLimitInfo::requestLimit, PropNone)
        .Field("minId", &ObjectLimitInfo::minId, PropNone)
        .Field("maxId", &ObjectLimitInfo::maxId, PropNone)
        .Field("sqrShowRadius", &ObjectLimitInfo::sqrShowRadius, PropNone);
}

VANTOR_DEFINE_SYSTEM_TYPE(ShowLimitPolicy, "GameWorld::ShowLimitPolicy", void)
void ShowLimitPolicy::Bind(engine::ClassBuilder<ShowLimitPolicy>& b) {
    using P = ShowLimitPolicy;
    // updateSeqNo gets a getter and no setter: a script that wrote it could make old stamps match
    // and objects be skipped.
    b.Field("LimitTongMembers", &P::LimitTongMembers, engine::PropNone)
        .Property("updateSeqNo", [](P& p) { return p.updateSeqNo; })
        .Method("InitGameIdTypeRanges", &P::InitGameIdTypeRanges)
        .Method("SetLimit", &P::SetLimit)
        .Method("GetLimitById",
                [](P& p, int64_t id) -> std::shared_ptr<ObjectLimitInfo> {
                    // Repeats GetLimitById's first-match search to return the shared pointer, so a
                    // script's handle keeps the slot alive.
                    for (const auto& info : p.limitInfos)
                        if (info->Holds(id)) return info;
                    return nullptr;
                })
        .Method("Reset", &P::Reset)
        .Method("OnAdd", &P::OnAdd)
        .Method("OnForceHide", &P::OnForceHide)
        .Method("OnRemove", &P::OnRemove)
        .Method("AddForceShow", &P::AddForceShow)
        .Method("RemoveForceShow", &P::RemoveForceShow)
        .Method("AddTongMember", &P::AddTongMember)
        .Method("RemoveTongMember", &P::RemoveTongMember)
        .Method("OnPosChange", &P::OnPosChange);
}

VANTOR_DEFINE_STATIC_LIBRARY(AoiManager, "AoiManager")
void AoiManager::Bind(engine::ClassBuilder<void>& b) {
    // Scripts have no provider of their own: the registry is the one.
    b.StaticMethod("Init", [](int maxTypes) { Instance().Init(&ObjectManager::Instance(), maxTypes); })
        .StaticMethod("SetAreaSize", [](int x, int y) { Instance().SetAreaSize(x, y); })
        .StaticMethod("Start", [] { Instance().Start(); })
        .StaticMethod("Stop", [] { Instance().Stop(); })
        .StaticMethod("OnSyncObj", [](uint32_t id, uint32_t type) { Instance().OnSyncObj(id, type); })
        .StaticMethod("OnAddId", [](uint32_t id) { return Instance().OnAddId(id); })
        .StaticMethod("OnRemoveId", [](uint32_t id, bool forget) { Instance().OnRemoveId(id, forget); })
        .StaticMethod("ShowLastAoiIds", [] { Instance().ShowLastAoiIds(); })
        .StaticMethod("ShowLastRecvdAoiIds", [] { Instance().ShowLastRecvdAoiIds(); })
        .StaticProperty<int32_t>(
            "MaxObjectCount", [] { return Instance().MaxObjectCount; },
            [](int32_t v) { Instance().MaxObjectCount = v; })
        .StaticProperty<std::shared_ptr<ShowLimitPolicy>>("LimitPolicy", [] { return Instance().LimitPolicy; })
        .StaticProperty<BaseObject*>("baseObj", [] { return Instance().baseObj(); });
}

// The manager is fetched on each call and not kept, so the service follows whichever one the
// current runtime holds.
void AoiManagerService::Update(float now) { AoiManager::Instance().Update(now); }
void AoiManagerService::OnRemove(BaseObject* obj) { AoiManager::Instance().OnRemove(obj); }
void AoiManagerService::SetBaseObject(BaseObject* obj, int64_t id) { AoiManager::Instance().SetBaseObject(obj, id); }
std::function<void(BaseObject*)> AoiManagerService::AreaDirtyHandler() {
    // Asking for the handler makes the manager if there is none; running the handler does not.
    return AoiManager::Instance().AreaDirtyHandler();
}
OnObjectPosChangeHandler AoiManagerService::PosTriggerHandler() { return AoiManager::Instance().PosTriggerHandler(); }

}  // namespace vantor::GameWorld
