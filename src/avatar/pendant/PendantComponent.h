#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avatar/pendant/BodyPoint.h"
#include "engine/core/Ref.h"
#include "engine/core/TypeHooks.h"
#include "engine/math/Vector3.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "world/BaseComponent.h"
#include "world/WorldPeers.h"

namespace vantor::CoreFoundation {
class INamedDatabase;
}

namespace vantor::GameWorld {
class BaseObject;
}

namespace vantor::avatar {

class PendantController;

enum class PendantStatus : int32_t {
    Default = 0,  // recorded, not loaded
    Loaded = 1,  // load started or node given, not mounted yet
    Mounted = 2,  // mounted, or nothing to mount
    Dismounted = 3,  // taken off; a load that ends later frees its clone
};

// One pendant of a world object: a model path loaded from the asset pool, or a node handed over.
struct PendantData {
    PendantStatus status = PendantStatus::Default;
    bool autoFree = true;
    // A world object's node: taken off, it goes back under its former parent at its former scale.
    bool isBaseObjMount = false;
    float scale = 1;
    engine::Vector3 offset;
    BodyPoint bodyPoint = BodyPoint::None;
    std::string path;
    std::string tag;

    PendantData(BodyPoint point, std::string path, std::string tag, engine::Vector3 offset, float scale);
    PendantData(BodyPoint point, engine::GameObject* node, std::string tag, bool autoFree);

    const std::string& Tag() const { return tag; }
    BodyPoint Point() const { return bodyPoint; }
    const std::string& Path() const { return path; }
    engine::GameObject* PendantNode() const { return pendantNode.get(); }
    void SetPendantNode(engine::GameObject* node) { pendantNode = node; }

private:
    engine::Ref<engine::GameObject> pendantNode;  // weak
};

// What a mounted world object gets back when it is taken off.
struct BaseObjectPendantData {
    BodyPoint Point = BodyPoint::None;
    int32_t instanceId = 0;
    float scale = 1;
    engine::Transform* OldParent() const { return oldParent.get(); }
    void SetOldParent(engine::Transform* t) { oldParent = t; }

private:
    engine::Ref<engine::Transform> oldParent;  // weak
};

// A body node's world placement, for the scripts.
struct MountPointTransform {
    VANTOR_SYSTEM_TYPE(MountPointTransform)
public:
    virtual ~MountPointTransform() = default;
    engine::Vector3 position;
    engine::Vector3 scale;
};

// A world object's PENDANT slot: hangs models and nodes on its body points at a fixed offset and
// uniform scale, re-mounts them on the new bones after a model change, and is ready once every
// pendant is mounted.
class PendantComponent final : public GameWorld::BaseComponent, public GameWorld::IPendantComponent {
    VANTOR_OBJECT(PendantComponent, GameWorld::BaseComponent)
public:
    using Record = std::shared_ptr<PendantData>;
    using Callback = std::function<void(GameWorld::BaseObject*, BodyPoint, engine::Transform*)>;

    explicit PendantComponent(GameWorld::BaseObject* obj);
    ~PendantComponent() override;

    engine::Transform* GetMountPoint(BodyPoint point);
    std::shared_ptr<MountPointTransform> GetMountPointTransform(BodyPoint point);
    void AddDefaultPendant(BodyPoint point, const std::string& path, const std::string& tag, engine::Vector3 offset,
                           float scale);
    void ChangePendant(BodyPoint point, const std::string& path, bool dismount, const std::string& tag,
                       engine::Vector3 offset, float scale);
    void ChangeObjectPendant(BodyPoint point, engine::GameObject* obj, const std::string& tag, bool dismount,
                             bool autoFree);
    void ChangeBaseObjectPendant(BodyPoint point, GameWorld::BaseObject* obj, const std::string& tag, bool dismount,
                                 bool autoFree);
    // Every pendant of the point with that tag (all of them for an empty tag); with `go`, only the
    // one whose node it is.
    void Dismount(BodyPoint bodyPoint, const std::string& tag);
    void Dismount(BodyPoint bodyPoint, const std::string& tag, engine::GameObject* go);
    void DismountAll();
    void OnSkinTouched() override;
    engine::Transform* GetBodyPointTransform(int point) override;

    void ShutDown() override;
    void Reset() override;
    void Update() override;
    void DoInit() override;
    virtual void LoadPendant(const Record& data);

    PendantController* Controller() const { return pendantController.get(); }
    const std::map<BodyPoint, std::vector<Record>>& Pendants() const { return cachePendants; }
    const std::vector<BaseObjectPendantData>& BaseObjectPendants() const { return baseObjectPendantList; }

    // ---- shared by every pendant component (the scripts read and assign them) ----
    static const Callback& Mounted();
    static void SetMounted(Callback cb);
    static const Callback& Dismounted();
    static void SetDismounted(Callback cb);

private:
    void DoMount(const Record& data);
    void MountPendant(const Record& data, bool needNormalize);
    void OnLoaded(const Record& data, engine::GameObject* obj);
    void TakeOff(BodyPoint bodyPoint, const std::string& tag, engine::GameObject* only);
    void OnDismounted(const Record& data, engine::Transform* transform);
    bool GiveBack(engine::Transform* transform);
    void Raise(const Callback& cb, BodyPoint point, engine::Transform* t);

    std::shared_ptr<PendantController> pendantController;
    std::map<BodyPoint, std::vector<Record>> cachePendants;
    std::vector<BaseObjectPendantData> baseObjectPendantList;
    std::vector<CoreFoundation::INamedDatabase*> nameList;
};

}  // namespace vantor::avatar

VANTOR_ENUM_TYPE(vantor::avatar::PendantStatus, "PendantStatus",
                 {{"Default", vantor::avatar::PendantStatus::Default},
                  {"Loaded", vantor::avatar::PendantStatus::Loaded},
                  {"Mounted", vantor::avatar::PendantStatus::Mounted},
                  {"Dismounted", vantor::avatar::PendantStatus::Dismounted}})
