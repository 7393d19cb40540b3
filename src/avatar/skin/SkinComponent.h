#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/scene/GameObject.h"
#include "engine/script/LuaRef.h"
#include "world/BaseComponent.h"
#include "world/GameObjectBase.h"
#include "world/WorldPeers.h"

namespace vantor::engine {
class GameObject;
}

namespace vantor::avatar {

class SkinController;

// A world object's model: the first application is queued so that only a few objects take their
// model per frame; later swaps apply as soon as the copy arrives. The model hides ("HIDE_ON")
// while the main camera is very close to the object.
class SkinComponent final : public GameWorld::BaseComponent, public GameWorld::ISkinComponent {
    VANTOR_OBJECT(SkinComponent, GameWorld::BaseComponent)
public:
    using LuaTablePtr = GameWorld::LuaTablePtr;

    SkinComponent(GameWorld::BaseObject* obj, const std::string& path, float scale, engine::CallablePtr callback,
                  LuaTablePtr parameters);
    ~SkinComponent() override;

    void ChangeSkinCallback(const std::string& path, engine::CallablePtr callback, LuaTablePtr parameters);
    GameWorld::ISkinController* GetController() override;
    SkinController* Controller() const { return skinController.get(); }
    engine::GameObject* CurrSkinRoot() const { return currSkinRoot.get(); }
    float Scale = 1;

    void Update() override;
    void ShutDown() override;
    void OnReuse() override;

    // ---- shared by every skin component ----
    static void UpdateStatic();
    static bool EnabledAsyncAssetLoad();
    static void SetEnabledAsyncAssetLoad(bool v);
    static int32_t AsyncAssetLoadCountPerFrame();
    static void SetAsyncAssetLoadCountPerFrame(int32_t v);
    static bool EnableNearHide();
    static void SetEnableNearHide(bool v);
    static void SetNearHideDistance(float v);
    static float NearHideDistanceSq();
    static void FlushAsyncAssetLoadCallbacks();
    static size_t QueuedCount();

private:
    void ApplyFirst(engine::GameObject* obj, uint64_t seq);
    void OnChanged(engine::GameObject* obj, uint64_t seq);
    void OnSkinChanged();
    bool Alive() const;
    static void CallScript(const engine::CallablePtr& func, const LuaTablePtr& table);

    std::shared_ptr<SkinController> skinController;
    engine::Ref<engine::GameObject> currSkinRoot;
    int subscription = 0;
    bool enableNearMacroHide = false;
    // Every model request takes the next number; a copy older than the one on is handed back.
    uint64_t requested = 0;
    uint64_t applied = 0;
};

}  // namespace vantor::avatar
