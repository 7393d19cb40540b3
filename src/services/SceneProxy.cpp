/*
 * Gives scripts one flat set of static functions over scene nodes, the navigation mesh, the area
 * of interest, pools, position triggers and tiles. Bind maps script names either to the methods
 * defined here or to short lambdas that call the world layer. Nothing is cached here: nodes are
 * looked up by name on each call, and the active mesh and the display-limit policy are fetched
 * when needed. Order matters for the display limits, because their policy is there only after
 * InitAoi; until then LimitPolicy() throws, while SetObjectCountLimits returns false for a single
 * type.
 */
#include "services/SceneProxy.h"

#include <fmt/format.h>

#include <limits>
#include <vector>

#include "app/loop/GameLoop.h"
#include "assets/SceneManager.h"
#include "engine/animation/Animation.h"
#include "engine/core/Error.h"
#include "engine/core/TypeRegistry.h"
#include "engine/navmesh/NavMesh.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "framework/helpers/UObjectHelper.h"
#include "framework/log/Log.h"
#include "services/ObjectManagerProxy.h"
#include "world/AoiManager.h"
#include "world/BaseObject.h"
#include "world/DynamicBlocks.h"
#include "world/ObjectManager.h"
#include "world/PooledAssets.h"
#include "world/PooledObjects.h"
#include "world/PooledTemplateAssets.h"
#include "world/PosTriggerMgr.h"
#include "world/TileHelper.h"

namespace vantor::services {

using CoreFoundation::Log;
using CoreFoundation::UObjectHelper;
using engine::Vector2;
using engine::Vector3;
using GameWorld::AoiManager;
using GameWorld::BaseObject;
using GameWorld::PosTriggerMgr;
using GameWorld::TileHelper;

namespace {

// The null test comes first, so an ObjectRef is built only from a real pointer; its truth value
// then decides whether the object still counts.
bool IsLive(const engine::Object* o) { return o && engine::ObjectRef(o); }

std::string Text(Vector3 v) { return fmt::format("({:.2f}, {:.2f}, {:.2f})", v.x, v.y, v.z); }

// The ground plane is x and z, so world z gives the tile's y and the height pos.y plays no part.
int32_t TileUnder(Vector3 pos) {
    return TileHelper::GetTileData(TileHelper::MToTileX(pos.x), TileHelper::MToTileY(pos.z));
}

// Empty parts are dropped, so leading, trailing and doubled slashes do no harm: "/a/b/" gives "a"
// and "b", and "/" gives an empty list.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    // start may equal the size after a trailing slash; that last pass finds an empty part, adds
    // nothing, and moves start past the end, which stops the loop.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

// Returns at once after logging an error, whatever time was asked for, so a script must not count
// on a delay.
void SceneProxy::Sleep(int32_t) { Log::Error("不能使用 Sleep"); }

engine::Transform* SceneProxy::FindObjectTrans(const std::string& name) {
    engine::GameObject* go = engine::GameObject::Find(name);
    return go ? go->transform() : nullptr;
}

// There are two ways to get an empty result: a missing node, which is logged, and a node for which
// DynamicBlocks has no rectangle, which is not.
engine::Variant SceneProxy::GetNodeBoxRect(const std::string& nodeName) {
    engine::GameObject* go = engine::GameObject::Find(nodeName);
    if (!go) {
        Log::Error("GetNodeBoxRect 场景不包含指定的节点:" + nodeName);
        return {};
    }
    const auto* rect = GameWorld::DynamicBlocks::GetTransformBoxRect(go->transform());
    if (!rect) return {};
    // The points are copied into a fresh list, so the script's value does not depend on the
    // rectangle behind the pointer.
    engine::VariantList points;
    for (Vector2 p : *rect) points.emplace_back(p);
    return engine::Variant(std::move(points));
}

// Each of the three failures (no node, no Animation component, clip refused by Play) logs its own
// message and returns false.
bool SceneProxy::NodePlayAnimation(const std::string& nodeName, const std::string& aniName) {
    engine::GameObject* go = engine::GameObject::Find(nodeName);
    if (!go) {
        Log::ErrorFormat("场景不包含指定的节点:{0}", nodeName);
        return false;
    }
    auto* anim = go->GetComponent<engine::Animation>();
    if (!anim) {
        Log::ErrorFormat("场景中指定节点不包含Animation组件:{0}", nodeName);
        return false;
    }
    if (!anim->Play(aniName)) {
        Log::ErrorFormat("场景中指定节点播放动作失败:{0} + {1}", nodeName, aniName);
        return false;
    }
    // Rewinding follows a successful Play, so a clip name that Play refuses is reported above and
    // never gets here.
    anim->Rewind(aniName);
    return true;
}

// Samples the mesh around the object's data position and moves the object to the hit. With no
// active mesh, or no hit within maxDistance, the object stays where it is and the same error is
// logged for both cases.
void SceneProxy::FixObjectPosOnNavMesh(BaseObject* obj, float maxDistance) {
    if (MissingWorldObject(obj, "Scene.FixObjectPosOnNavMesh")) return;
    Vector3 at = obj->DataPosition();
    engine::NavMeshHit hit;
    const engine::NavMesh* mesh = engine::NavMesh::Active();
    if (mesh && mesh->SamplePosition(at, hit, maxDistance)) {
        obj->SetPosition(hit.position);
        return;
    }
    Log::ErrorFormat("位置取样错误:{0}", Text(at));
}

// A computed path may stop short of the target, so its last corner is compared with the target.
// Height is left out: a target straight above the end of the path still counts as reached.
bool SceneProxy::IsReachable(Vector3 pos, Vector3 target) {
    const engine::NavMesh* mesh = engine::NavMesh::Active();
    if (!mesh) return false;
    engine::NavMeshPath path;
    // The check for no corners must precede back(), which is undefined on an empty vector.
    if (!mesh->CalculatePath(pos, target, path) || path.corners.empty()) return false;
    Vector3 c = path.corners.back();
    float dx = c.x - target.x, dz = c.z - target.z;
    // Compares squares to avoid a root: 0.01 is 0.1 squared. Offsets of 0.06 and 0.07 give 0.0085
    // and pass; 0.08 and 0.08 give 0.0128 and fail.
    return dx * dx + dz * dz < 0.01f;
}

// Both parts are needed: there may be no current scene at all, or one that is not valid.
bool SceneProxy::IsSceneReady() {
    assets::Scene* s = assets::SceneManager::CurrentScene();
    return s && s->IsValid();
}

// Tries the whole path first and walks it part by part only if that finds nothing. For
// "UI/Panel/Slot" with just "UI" present, "UI" becomes the root, then "Panel" and "Slot" are
// created in turn and transform goes under "Slot". A dead or null transform is refused before any
// node is made.
bool SceneProxy::SetTransformParent(engine::Transform* transform, const std::string& nodePath) {
    if (!IsLive(transform)) {
        Log::Error("SetTransformParent, Transform错误, null");
        return false;
    }
    // Works on a copy because backslashes are turned into slashes, the only separator SplitPath
    // knows.
    std::string path = nodePath;
    for (char& c : path)
        if (c == '\\') c = '/';
    engine::Transform* parent = nullptr;
    if (engine::GameObject* found = engine::GameObject::Find(path)) {
        parent = found->transform();
    } else {
        std::vector<std::string> parts = SplitPath(path);
        // A path such as "/" has no parts; throwing here keeps parts[0] below from reading an
        // empty vector.
        if (parts.empty()) throw ArgumentError("SetTransformParent: the node path is empty");
        if (engine::GameObject* root = engine::GameObject::Find(parts[0])) {
            parent = root->transform();
        } else {
            engine::GameObject* made = engine::GameObject::Create(parts[0]);
            // Only a root created here is made persistent; a root that was found keeps the
            // lifetime it had.
            UObjectHelper::Persist(made);  // survives scene changes
            parent = made->transform();
        }
        // Starts at 1 because parts[0] is the root already held in parent; after each pass parent
        // is the node for parts[i].
        for (size_t i = 1; i < parts.size(); ++i) {
            engine::Transform* child = nullptr;
            // Looks at direct children only and stops at the first match, so among siblings of the
            // same name the lowest index wins.
            for (int k = 0; k < parent->childCount() && !child; ++k)
                if (engine::Transform* t = parent->GetChild(k); t->gameObject()->name() == parts[i]) child = t;
            if (!child) {
                child = engine::GameObject::Create(parts[i])->transform();
                // The new node is attached before it is normalised, so Normalize acts on it in its
                // place under the parent; the same order is used for transform at the end.
                UObjectHelper::AttachChild(parent, child);
                UObjectHelper::Normalize(child);
            }
            parent = child;
        }
    }
    UObjectHelper::AttachChild(parent, transform);
    UObjectHelper::Normalize(transform);
    return true;
}

// Unlike SetTransformParent, a null or dead parent is not logged here; the caller just gets null.
engine::Transform* SceneProxy::FindInChildren(engine::Transform* parent, const std::string& nodeName) {
    if (!IsLive(parent)) return nullptr;
    return UObjectHelper::FindInChildren(parent, nodeName);
}

// AoiManager's smart pointer holds the policy, so the reference lasts only as long as that pointer
// keeps it. The bindings below ask for it again on each call and do not store it.
GameWorld::ShowLimitPolicy& SceneProxy::LimitPolicy() {
    GameWorld::ShowLimitPolicy* p = AoiManager::Instance().LimitPolicy.get();
    if (!p) throw InvalidOperationError("Scene: the area of interest has no display limits before InitAoi");
    return *p;
}

// For example, (3, 20, -1, 30) passes type 3 on with a show limit of 20 and a request limit of
// 2147483647. With type -1 only requestLimit is used: showLimit and showRadius are ignored and the
// result is true.
bool SceneProxy::SetObjectCountLimits(int32_t type, int32_t showLimit, int32_t requestLimit, float showRadius) {
    constexpr int32_t kNoLimit = std::numeric_limits<int32_t>::max();
    // Translated before the test on type because both the overall cap and the limit for one type
    // use it.
    if (requestLimit == -1) requestLimit = kNoLimit;
    if (type == -1) {
        AoiManager::Instance().MaxObjectCount = requestLimit;
        return true;
    }
    if (showLimit == -1) showLimit = kNoLimit;
    GameWorld::ShowLimitPolicy* p = AoiManager::Instance().LimitPolicy.get();
    // Reads the policy pointer itself, not LimitPolicy(), so that calling too early gives false
    // and not an exception.
    return p && p->SetLimit(type, showLimit, requestLimit, showRadius);  // no slots before InitAoi
}

// These three take a world position and share TileUnder; the scripts' GetAreaNo, GetWeatherNo and
// IsSafeArea take tile coordinates and skip the conversion.
int32_t SceneProxy::GetPosAreaNo(Vector3 pos) { return TileHelper::GetAreaNo(TileUnder(pos)); }
int32_t SceneProxy::GetPosWeatherNo(Vector3 pos) { return TileHelper::GetWeatherNo(TileUnder(pos)); }
bool SceneProxy::IsPosSafeArea(Vector3 pos) { return TileHelper::IsSafeArea(TileUnder(pos)); }

// Script names are part of the contract with the scripts, so renaming a C++ method must leave its
// string alone. OnSceneLoaded is bound to an empty function: scripts can call it, and nothing
// happens.
VANTOR_DEFINE_STATIC_LIBRARY(SceneProxy, "SceneProxy")
void SceneProxy::Bind(engine::ClassBuilder<void>& b) {
    using P = SceneProxy;
    using F = engine::CallablePtr;
    using T = GameWorld::LuaTablePtr;
    // Looks the manager up when a script calls, not while binding. It captures nothing, so the
    // lambdas below can each hold a copy.
    auto aoi = [] { return &AoiManager::Instance(); };
    // Scene nodes and navigation.
    b.StaticMethod("Sleep", &P::Sleep)
        .StaticMethod("FindObjectTrans", &P::FindObjectTrans)
        .StaticMethod("GetNodeBoxRect", &P::GetNodeBoxRect)
        .StaticMethod("NodePlayAnimation", &P::NodePlayAnimation)
        .StaticMethod("OnSceneLoaded", [] {})
        .StaticMethod("FixObjectPosOnNavMesh", &P::FixObjectPosOnNavMesh)
        .StaticMethod("IsReachable", &P::IsReachable)
        .StaticMethod("IsSceneReady", &P::IsSceneReady)
        .StaticMethod("SetTransformParent", &P::SetTransformParent)
        .StaticMethod("FindInChildren", &P::FindInChildren);
    // Area of interest and display limits.
    b.StaticMethod("InitAoi", [aoi](int32_t maxTypes) { aoi()->Init(&GameWorld::ObjectManager::Instance(), maxTypes); })
        .StaticMethod("InitGameIdTypeRanges",
                      [](int32_t type, uint32_t minId, uint32_t maxId) {
                          // Needs InitAoi first, otherwise LimitPolicy() throws
                          // InvalidOperationError.
                          LimitPolicy().InitGameIdTypeRanges(type, minId, maxId);
                      })
        .StaticMethod("StartAoi",
                      [aoi](uint16_t sceneId) {
                          // The scene id is set before Start, so the game loop already has the new
                          // id when the area of interest begins to run.
                          app::GameLoop::Instance().SetCurrSceneID(sceneId);
                          aoi()->Start();
                      })
        .StaticMethod("StopAoi", [aoi] { aoi()->Stop(); })
        .StaticMethod("InitAoiAreaSize", [aoi](int32_t cols, int32_t rows) { aoi()->SetAreaSize(cols, rows); })
        .StaticMethod("AddAoiInfoRequest", [aoi](uint32_t id, uint32_t type) { aoi()->OnSyncObj(id, type); })
        .StaticMethod("ShowLastAoiIds", [aoi] { aoi()->ShowLastAoiIds(); })
        .StaticMethod("ShowLastRecvdAoiIds", [aoi] { aoi()->ShowLastRecvdAoiIds(); })
        .StaticMethod("AddAoiID", [aoi](uint32_t id) { return aoi()->OnAddId(id); })
        .StaticMethod("RemoveAoiID", [aoi](uint32_t id) { aoi()->OnRemoveId(id, true); })
        .StaticMethod("SetObjectCountLimits", &P::SetObjectCountLimits)
        .StaticMethod("HandleLimitShowAddTongMember",
                      [](BaseObject* o) {
                          // The object is tested first, so a missing one ends the call before
                          // LimitPolicy() can throw; the string names the script function at
                          // fault. The other HandleLimitShow functions follow the same pattern.
                          if (!MissingWorldObject(o, "Scene.HandleLimitShowAddTongMember"))
                              LimitPolicy().AddTongMember(o);
                      })
        .StaticMethod("HandleLimitShowAddForceShow",
                      [](BaseObject* o) {
                          if (!MissingWorldObject(o, "Scene.HandleLimitShowAddForceShow"))
                              LimitPolicy().AddForceShow(o);
                      })
        .StaticMethod("HandleLimitShowRemoveForceShow",
                      [](BaseObject* o) {
                          if (!MissingWorldObject(o, "Scene.HandleLimitShowRemoveForceShow"))
                              LimitPolicy().RemoveForceShow(o);
                      })
        .StaticMethod("HandleLimitShowOnAdd",
                      [aoi](BaseObject* o) {
                          // A missing object gives false; otherwise the result is the policy's own
                          // answer, worked out with the manager's base object.
                          if (MissingWorldObject(o, "Scene.HandleLimitShowOnAdd")) return false;
                          return LimitPolicy().OnAdd(o, aoi()->baseObj());
                      })
        .StaticMethod("HandleLimitShowOnHide", [](BaseObject* o) {
            // The script name says hide, but the policy method called is OnForceHide.
            if (!MissingWorldObject(o, "Scene.HandleLimitShowOnHide")) LimitPolicy().OnForceHide(o);
        });
    // Pools.
    b.StaticMethod("SetObjPoolClearDelay", [](float s) { GameWorld::PooledObjects::DelayToDestory() = s; })
        .StaticMethod("SetAssetPoolClearDelay", [](float s) { GameWorld::PooledAssets::DelayToDestory() = s; })
        .StaticMethod("SetObjPoolCapacity", &GameWorld::PooledObjects::SetCapacity)
        .StaticMethod("PoolCreateAsset", &GameWorld::PooledAssets::Create)
        .StaticMethod("PrepareTemplateAsset",
                      [](const std::string& path) { GameWorld::PooledTemplateAssets::Load(path, false, nullptr); })
        .StaticMethod("RemoveTemplateAsset",
                      [](const std::string& path) { GameWorld::PooledTemplateAssets::Remove(path); })
        .StaticMethod("ClearPooledAssets", &GameWorld::PooledAssets::Clear)
        .StaticMethod("ClearPooledObjects", &GameWorld::PooledObjects::Clear);
    // Position triggers; the two rectangle forms are told apart by their argument count.
    b.StaticMethod("AddRectTrigger",
                   [](F f, T p, Vector2 c, float r) { return PosTriggerMgr::AddRectTrigger(f, p, c, r); })
        .StaticMethod("AddRectTrigger", [](F f, T p, Vector2 p1, Vector2 p2, Vector2 p3,
                                           Vector2 p4) { return PosTriggerMgr::AddRectTrigger(f, p, p1, p2, p3, p4); })
        .StaticMethod("AddCircleTrigger", &PosTriggerMgr::AddCircleTrigger)
        .StaticMethod("AddInOutCircleTrigger", &PosTriggerMgr::AddInOutCircleTrigger)
        .StaticMethod("ClearTrigger", &PosTriggerMgr::ClearTrigger)
        .StaticMethod("SetTriggerTimes", &PosTriggerMgr::SetTriggerTimes)
        .StaticMethod("RemoveTrigger", &PosTriggerMgr::RemoveTrigger)
        .StaticMethod("SwitchPosChangeHandler", [](bool on) { PosTriggerMgr::SetEnable(on); });
    // Terrain tiles.
    b.StaticMethod("InitTileInfo",
                   [](int32_t sizeX, int32_t sizeY, int32_t countX, int32_t countY, int32_t orgX, int32_t orgY) {
                       // The braces fill the grid by position, so the order must stay size, count,
                       // origin, with x before y in each pair.
                       TileHelper::SetTileGrid({sizeX, sizeY, countX, countY, orgX, orgY});
                   })
        .StaticMethod("LoadBlockDataFile", &TileHelper::Load)
        .StaticMethod("GetAreaNo",
                      [](int32_t x, int32_t y) { return TileHelper::GetAreaNo(TileHelper::GetTileData(x, y)); })
        .StaticMethod("GetWeatherNo",
                      [](int32_t x, int32_t y) { return TileHelper::GetWeatherNo(TileHelper::GetTileData(x, y)); })
        .StaticMethod("IsSafeArea",
                      [](int32_t x, int32_t y) { return TileHelper::IsSafeArea(TileHelper::GetTileData(x, y)); })
        .StaticMethod("GetPosAreaNo", &P::GetPosAreaNo)
        .StaticMethod("GetPosWeatherNo", &P::GetPosWeatherNo)
        .StaticMethod("IsPosSafeArea", &P::IsPosSafeArea);
}

}  // namespace vantor::services
