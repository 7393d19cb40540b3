#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/TypeHooks.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"
#include "framework/application/NullServices.h"

namespace vantor::engine {
class GameObject;
class Object;
class Transform;
}  // namespace vantor::engine

namespace vantor::GameWorld {

class BaseObject;

// What a world object asks of the components that later subsystems build into its slots.

// The ANIMATION slot's component.
class IAnimationBase {
public:
    virtual ~IAnimationBase() = default;
    virtual void OnSkinChanged() = 0;
    // The timeline hides the object, or shows it again.
    virtual void OnHideEnter() = 0;
    virtual void OnHideExit() = 0;
};

// Per-object material, tint and baked-mesh setters of an object's model.
class ISkinController {
public:
    virtual ~ISkinController() = default;
    virtual void SetMaterialMacro(const std::string& key, bool enabled) = 0;
    virtual void SetMaterialTexture(int nameid, engine::Object* val) = 0;
    virtual void SetMaterialFloat(int nameid, float val) = 0;
    virtual void SetMaterialColor(int nameid, engine::Color val) = 0;
    virtual void SetMaterialVec4(int nameid, engine::Vector4 val) = 0;
    virtual void SetTintColor(engine::Color tint) = 0;
    virtual void SetAddColor(engine::Color clr) = 0;
    virtual void SampleBakedMesh(std::vector<engine::Object*>& meshs) = 0;
};

// The SKIN slot's component.
class ISkinComponent {
public:
    virtual ~ISkinComponent() = default;
    virtual ISkinController* GetController() = 0;  // may be null
};

// The PENDANT slot's component.
class IPendantComponent {
public:
    virtual ~IPendantComponent() = default;
    virtual void OnSkinTouched() = 0;
    virtual engine::Transform* GetBodyPointTransform(int point) = 0;
};

// The local player's pending move report, filled when it is sent.
struct WayMoveInfo {
    VANTOR_SYSTEM_TYPE(WayMoveInfo)
public:
    virtual ~WayMoveInfo() = default;
    int32_t sequenceId = 0;
    int32_t type = 0;
    float speed = 0;
    int32_t beginIdx = 0;
    int32_t count = 0;
    std::vector<engine::Vector3> way;
};
using WayMoveInfoProvider = std::function<WayMoveInfo*()>;
// Raised by a movement component when a way move starts or is cancelled.
using OnWayMoveHandler = std::function<void(BaseObject* obj, bool needSync, WayMoveInfoProvider provider)>;

// The MOVEMENT slot's component, as the registry wires it once the object is ready.
class IMovementHooks {
public:
    virtual ~IMovementHooks() = default;
    virtual void SetOnWayMove(OnWayMoveHandler handler) = 0;
};

using OnObjectPosChangeHandler = std::function<void(BaseObject* obj, engine::Vector3 oldPos, engine::Vector3 newPos)>;

// ---- services of the subsystems that are not built yet; each has a named null form ----

// Avatars and effects: their per-frame static steps and the mount-point names.
class IAvatarServices {
public:
    virtual ~IAvatarServices() = default;
    virtual void AutoTrackAnimatorUpdate() = 0;
    virtual void SimpleObjectUpdate(float now) = 0;
    virtual void SkinComponentUpdateStatic() = 0;
    virtual std::vector<std::string> MountPointNames(int point) = 0;
};

// The per-object setter lookups the registry hands the cutscene timeline.
struct ObjectMaterialHooks {
    using Node = engine::GameObject*;
    std::function<std::function<void(int, engine::Color)>(Node)> setColor;
    std::function<std::function<void(int, engine::Vector4)>(Node)> setVec4;
    std::function<std::function<void(int, float)>(Node)> setFloat;
    std::function<std::function<void(const std::string&, bool)>(Node)> setMacro;
    std::function<std::function<void(int, engine::Object*)>(Node)> setTexture;
    std::function<std::function<void(std::vector<engine::Object*>&)>(Node)> sampleBakedMesh;
    std::function<std::function<void(engine::Color)>(Node)> tintColor;
    std::function<std::function<void(engine::Color)>(Node)> addColor;
};

// The cutscene timeline: the hide clip's events and the object hooks it calls.
class ITimelineServices {
public:
    virtual ~ITimelineServices() = default;
    virtual void SubscribeHide(std::function<void(engine::GameObject*)> onEnter,
                               std::function<void(engine::GameObject*)> onExit) = 0;
    virtual void InstallObjectHooks(const ObjectMaterialHooks& hooks) = 0;
};

// The UI's head panels over world objects.
class IHeadPanelServices {
public:
    virtual ~IHeadPanelServices() = default;
    virtual void Update() = 0;
};

// The registry's calls into the area of interest (AoiManager), which also hands out the position
// hook of the local player.
class IAoiServices {
public:
    virtual ~IAoiServices() = default;
    virtual void Update(float now) = 0;
    virtual void OnRemove(BaseObject* obj) = 0;
    virtual void SetBaseObject(BaseObject* obj, int64_t id) = 0;
    virtual std::function<void(BaseObject*)> AreaDirtyHandler() = 0;
    virtual OnObjectPosChangeHandler PosTriggerHandler() = 0;
};

// The registry's peers in force (not owned: the runtime that installs them owns them). The client
// installs every one at start-up (services/GameServices); a subsystem not built yet is a named
// null service below.
struct WorldPeers {
    IAvatarServices* avatar = nullptr;
    ITimelineServices* timeline = nullptr;
    IHeadPanelServices* headPanel = nullptr;
    IAoiServices* aoi = nullptr;

    // The name of the first peer that is not installed, or empty.
    std::string_view Missing() const;
    // Throws CoreFoundation::MissingServiceError naming the first missing peer.
    void Require() const;

    static const WorldPeers& Current() { return current_; }
    static void Install(const WorldPeers& peers) { current_ = peers; }
    static void Clear() { current_ = {}; }

private:
    static WorldPeers current_;
};

inline WorldPeers WorldPeers::current_;

// Null services for the subsystems not built yet (each logs once when first used).
class NullAvatarServices final : public IAvatarServices, public CoreFoundation::NullService {
public:
    NullAvatarServices() : NullService("avatars") {}
    void AutoTrackAnimatorUpdate() override { Used("AutoTrackAnimatorUpdate"); }
    void SimpleObjectUpdate(float) override { Used("SimpleObjectUpdate"); }
    void SkinComponentUpdateStatic() override { Used("SkinComponentUpdateStatic"); }
    std::vector<std::string> MountPointNames(int) override {
        Used("MountPointNames");
        return {};
    }
};

class NullTimelineServices final : public ITimelineServices, public CoreFoundation::NullService {
public:
    NullTimelineServices() : NullService("timeline") {}
    void SubscribeHide(std::function<void(engine::GameObject*)>, std::function<void(engine::GameObject*)>) override {
        Used("SubscribeHide");
    }
    void InstallObjectHooks(const ObjectMaterialHooks&) override { Used("InstallObjectHooks"); }
};

class NullHeadPanelServices final : public IHeadPanelServices, public CoreFoundation::NullService {
public:
    NullHeadPanelServices() : NullService("head panels") {}
    void Update() override { Used("Update"); }
};

}  // namespace vantor::GameWorld
