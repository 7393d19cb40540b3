#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "avatar/animation/SimpleAnimation.h"
#include "engine/animation/Animation.h"
#include "engine/core/Ref.h"
#include "engine/core/TypeRegistry.h"
#include "engine/math/Vector3.h"
#include "render/RenderInstancing.h"
#include "world/BaseObject.h"
#include "world/GameObjectBase.h"

namespace vantor::engine {
class GameObject;
class Transform;
}  // namespace vantor::engine

namespace vantor::avatar {

class SkinController;

// A piece of equipment with its own node, model and clips, shown on a world object (its owner)
// and playing its clips in step with the owner's animation component. No readiness: a model or
// clip that cannot be shown yet is retried in the class-wide step. Main thread only.
class SimpleObject final : public GameWorld::GameObjectBase {
    VANTOR_OBJECT(SimpleObject, GameWorld::GameObjectBase)
public:
    using LuaTablePtr = GameWorld::LuaTablePtr;

    SimpleObject();
    ~SimpleObject() override;

    void Initilize(GameWorld::BaseObject* obj);
    void Release();
    void LoadSkin(const std::string& skinPath, engine::CallablePtr callback);
    void SetAnimGroupId(int32_t gid);
    void AddClip(int32_t gid, const std::string& animName, int32_t animId, bool playAfterLoaded);
    bool PlayAnimation(int32_t animId, bool autoToIdle, float speed, float startTime, bool forceSample, bool crossFade,
                       float fadeLength);
    void PreloadAnimClip(int32_t groupId, int32_t animId);
    void SetAnimNotExistCallback(engine::CallablePtr func, LuaTablePtr component, LuaTablePtr edata);
    void SetBaseObjSkinChangedCallback(engine::CallablePtr func, LuaTablePtr component, LuaTablePtr edata);
    void OnBaseObjSkinChanged();
    void OnSkinChanged();
    // The instancing component drawing this object's model, when its copy had one.
    render::RenderInstancing* Instancing() const { return renderInstancing.get(); }
    void ClearClip();
    void OnHideEnter();
    void OnHideExit();
    void SetAnimTime(float t);
    float GetAnimTime() const;
    bool OnAnimNotExist(int32_t gid, int32_t animId);
    std::shared_ptr<AnimInfo> GetAnimationClipInfo(uint64_t key) const;
    void AddAnimationClipInfo(uint64_t key, std::shared_ptr<AnimInfo> info) { animationsSet[key] = std::move(info); }

    int32_t LayerMask() const;
    void SetLayerMask(int32_t layer);
    engine::Transform* Graph() const { return transform.get(); }
    engine::GameObject* gameObject() const;
    bool active() const;
    void set_active(bool on);
    float animSpeed() const { return curAnimSpeed; }
    void set_animSpeed(float v);
    int32_t animGroupId() const { return animationGroupId; }
    float localScale() const { return _localScale; }
    void set_localScale(float v);
    engine::Vector3 localPosition() const { return _localPosition; }
    void set_localPosition(engine::Vector3 v);
    engine::Vector3 localRotation() const { return _localRotation; }
    void set_localRotation(engine::Vector3 v);

    // ---- read by tests and tools ----
    GameWorld::BaseObject* Owner() const { return baseObject.get(); }
    engine::GameObject* SkinRoot() const { return curSkinRoot.get(); }
    int32_t DelayAnimId() const { return delayAnimId; }
    std::shared_ptr<engine::AnimationState> AnimState() const { return animState; }

    // The class-wide step (once a frame, after the world objects and the track animators).
    static void Update(float now);
    static size_t UpdateListSize();

private:
    void OnUpdate();
    void AllocAnimationComponent();
    bool OnSkinLoaded(engine::GameObject* copy);
    void TakeInstancing(engine::GameObject* copy);
    void OnClipLoaded(const std::shared_ptr<AnimInfo>& info, const std::string& name, bool playAfterLoaded,
                      engine::AnimationClip* clip);
    SimpleAnimation* OwnerAnimation() const;
    void ApplyPlacement();

    bool delayAutoToIdle = false;
    bool skinLoading = false;
    bool addUpdate = false;
    float _localScale = 1;
    engine::Vector3 _localPosition;
    engine::Vector3 _localRotation;
    std::string delayLoadSkinPath;
    bool haveDelayLoadSkin = false;
    engine::CallablePtr luaDelayLoadSkinCallback;
    engine::CallablePtr luaOnAnimNotExistFunc;
    engine::CallablePtr luaOnBaseObjSkinChangedFunc;
    LuaTablePtr luaOnAnimNotExistComponent;
    LuaTablePtr luaOnBaseObjSkinChangedComponent;
    LuaTablePtr luaOnAnimNotExistParams;
    LuaTablePtr luaOnBaseObjSkinChangedParams;
    engine::Ref<engine::Animation> animation;
    std::shared_ptr<engine::AnimationState> animState;
    engine::Ref<engine::GameObject> curSkinRoot;
    // Taken over from the model copy when it is drawn by GPU instancing.
    engine::Ref<render::RenderInstancing> renderInstancing;
    engine::Ref<engine::Transform> transform;
    engine::Ref<GameWorld::BaseObject> baseObject;
    std::shared_ptr<SkinController> skinController;
    int skinChangedSubscription = 0;
    int32_t delayAnimId = -1;
    float delayAnimSpeed = 1;
    float curAnimSpeed = 1;
    float hideTime = 0;
    int32_t animationGroupId = -1;
    std::map<uint64_t, std::shared_ptr<AnimInfo>> animationsSet;
    std::unordered_map<std::string, std::shared_ptr<AnimInfo>> animationClips;
    // Bumped by ClearClip and Release: a clip or model answer from before lands nowhere.
    uint64_t clipGeneration = 0;
    uint64_t releases = 0;
    bool freed = false;  // by PooledSimpleObjects.Free: every later call does nothing

    friend class PooledSimpleObjects;
};

// The objects module's allocator. There is no pooling: every Alloc makes an object and every
// Free destroys one.
class PooledSimpleObjects {
    VANTOR_STATIC_LIBRARY()
public:
    static SimpleObject* Alloc(GameWorld::BaseObject* obj);
    static void Free(SimpleObject* obj);
};

}  // namespace vantor::avatar
