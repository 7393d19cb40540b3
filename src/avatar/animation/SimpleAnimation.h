#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/animation/Animation.h"
#include "engine/core/Ref.h"
#include "engine/script/LuaRef.h"
#include "world/BaseComponent.h"
#include "world/GameObjectBase.h"
#include "world/WorldPeers.h"

namespace vantor::engine {
class SkinnedMeshRenderer;
}

namespace vantor::avatar {

class IAnimationHandOns;
class IAttachPointPlayer;

// One registered clip (a record of the shared record pool).
struct AnimInfo {
    std::string name;  // the loaded clip's own name; empty until loaded
    int32_t nameHash = 0;
    std::string path;  // empty until loaded
    int32_t pathHash = 0;
    engine::Ref<engine::AnimationClip> go;
    int32_t layer = 0;  // -1: the clip does not exist
    bool isLoading = false;
};

// A world object's animation component (slot ANIMATION): clips registered by group and animation
// id and loaded through the template-asset pool, readiness once the clips and the model are in,
// then the idle clip, cross-fades to the clips asked for, waiting while off screen, completion and
// the idle return, reported to ObjectInterface.OnAnimationEvents. Main thread only.
class SimpleAnimation final : public GameWorld::BaseComponent, public GameWorld::IAnimationBase {
    VANTOR_OBJECT(SimpleAnimation, GameWorld::BaseComponent)
public:
    using LuaTablePtr = GameWorld::LuaTablePtr;
    using LuaFunctionPtr = engine::LuaFunctionPtr;

    struct PreloadClip {
        bool valid = false;
    };

    SimpleAnimation(GameWorld::BaseObject* serviceObject, float animationSpeed);
    ~SimpleAnimation() override;

    static uint64_t MakeAnimationCode(int32_t groupId, int32_t animId);

    // ---- clip set and readiness ----
    void AddClip(int32_t groupId, const std::string& animPathName, int32_t animId, int32_t layer, bool playAfterLoaded);
    void SetReady(int32_t groupId);
    void SetController(int32_t groupId);
    int32_t GetControllerId() const { return currGroupId; }
    std::shared_ptr<AnimInfo> GetAnimationClipInfo(uint64_t code) const;
    std::shared_ptr<AnimInfo> GetAnimationClipInfo(int32_t groupId, int32_t animId) const {
        return GetAnimationClipInfo(MakeAnimationCode(groupId, animId));
    }
    void AddAnimationClipInfo(uint64_t code, std::shared_ptr<AnimInfo> info);
    float GetLength(int32_t groupId, int32_t animId) const;
    engine::Animation* CurAnimation() const { return animation.get(); }
    bool PreloadAnimClip(int32_t animId);
    bool PreloadAnimClipEx(int32_t groupId, int32_t animId);
    void SetPreloadAnimClipCallback(engine::CallablePtr func);
    void SetClipLoadCallBack(engine::CallablePtr func, LuaTablePtr table);
    void AttachEquipAnimation(GameWorld::GameObjectBase* obj);
    void RemoveEquipAnimation(GameWorld::GameObjectBase* obj);
    void SetCullingType(int32_t cullingType);
    void ActiveWeaponAttachPoint();
    void OnSkinChanged() override;
    void ClearClip();
    void ShutDown() override;
    void Reset() override;
    void OnReuse() override;
    void PrepareReuse() override {}
    void DoInit() override {}
    void Update() override;

    // ---- playing ----
    bool Play(int32_t animId, float animSpeed, bool forceFromBegin, bool autoIdle, float fadeLength,
              LuaTablePtr eventsParams);
    bool PlayWithoutFade(int32_t animId, float animSpeed, bool forceFromBegin, bool autoIdle, bool forceSample,
                         LuaTablePtr eventsParams);
    bool DoPlayWithoutFade(int32_t animId, float animSpeed, float startTime, bool autoIdle, bool forceSample,
                           LuaTablePtr eventsParams);
    void Blend(int32_t animId, float weight, float fadeLength);
    void SetIdleAnim(int32_t groupId, int32_t animId) { idleAnimId = animId; }
    float TimeScale() const { return animSpeed; }
    void SetAnimSpeed(float speed);
    static float GlobalTimeScale();
    static void SetGlobalTimeScale(float v);
    float MoveSpeed() const { return moveSpeed; }
    void SetMoveSpeed(float v) { moveSpeed = v; }
    float DefaultFadeLen() const { return defaultFadeLen; }
    void SetDefaultFadeLen(float v) { defaultFadeLen = v; }
    int32_t ConditionId() const { return animId; }
    void SetConditionId(int32_t v) { Play(v, animSpeed, true, true, defaultFadeLen, nullptr); }
    int32_t BlendId() const { return blendId; }
    void SetBlendId(int32_t v) { Blend(v, 1, 0.3f); }
    std::shared_ptr<engine::AnimationState> CurAnimState() const { return currAnimState; }
    void SetAnimTime(float t);
    float GetAnimTime() const;
    void OnHideEnter() override;
    void OnHideExit() override;
    void SetFirstAnimationPlayCallback(engine::CallablePtr func);
    void OnActive();

    bool LastAutoIdle() const { return lastAutoIdle; }
    void SetLastAutoIdle(bool v) { lastAutoIdle = v; }
    int32_t LastAnimId() const { return lastAnimId; }
    void SetLastAnimId(int32_t v) { lastAnimId = v; }
    float LastAnimSpeed() const { return lastAnimSpeed; }
    void SetLastAnimSpeed(float v) { lastAnimSpeed = v; }

    // ---- read by tests and tools ----
    bool IsSkinLoaded() const { return isSkinloaded; }
    bool IsClipsLoaded() const { return isClipsloaded; }
    int32_t WaitAnimId() const { return waitAnimId; }
    int32_t IdleAnimId() const { return idleAnimId; }
    size_t ClipSetSize() const { return animationsSet.size(); }
    size_t AddedClipCount() const { return animationClips.size(); }
    size_t PreloadCount() const { return preloadClips.size(); }
    size_t EquipCount() const { return equipObjects.size(); }
    // A copy of the equipment list: the hand-ons may run scripts that free equipment.
    std::vector<engine::Ref<GameWorld::GameObjectBase>> EquipSnapshot() const { return equipObjects; }

    // The hand-ons to the attach points and equipment objects; the client installs them at start-up.
    static void InstallHandOns(IAnimationHandOns* handOns);

private:
    // The start both plays share: the call's answer when it ends here (no clip, a placeholder clip,
    // or a clip that must wait to be shown); otherwise nothing, with the clip's record and state.
    std::optional<bool> PreparePlay(int32_t id, float speed, bool autoIdle, LuaTablePtr& eventsParams,
                                    std::shared_ptr<AnimInfo>& info, std::shared_ptr<engine::AnimationState>& state);
    void OnClipLoaded(const std::shared_ptr<AnimInfo>& info, const std::string& path, bool playAfterLoaded,
                      engine::AnimationClip* clip);
    void AddToAnimation(const std::shared_ptr<AnimInfo>& info, const char* failText);
    void TryMakeReady();
    void MakeReadyImmediately();
    bool DoPreloadAnimClip(uint64_t key);
    void UpdatePreloads();
    void OnReady();
    void PlayWaitAnimation();
    bool Visible() const;
    bool Active() const;
    bool AskNotExist(int32_t groupId, int32_t id);
    void DoAniCallBack(const char* eventName, int32_t id, bool clearFlag);
    void PlayEquipAnimation(int32_t id, bool autoToIdle, float speed, float startTime, bool forceSample, bool crossFade,
                            float fadeLength);
    void RemoveAddedClips();
    void CallFirstPlay();
    void PlayInstanced(const std::string& path, const std::shared_ptr<engine::AnimationState>& state);
    static IAnimationHandOns& HandOns();

    bool isSkinloaded = false;
    bool isClipsloaded = false;
    bool lastAutoIdle = true;
    int32_t lastAnimId = -1;
    int32_t loadingCount = 0;
    int32_t loadedCount = 0;
    float moveSpeed = 0;
    float lastAnimSpeed = 1;
    float defaultFadeLen = 0.2f;
    float animSpeed = 1;
    int32_t animId = -1;
    int32_t blendId = -1;
    int32_t waitAnimId = -1;
    float waitAnimStartTime = 0;
    bool waitAnimAutoIdle = true;
    float waitAnimSpeed = 1;
    LuaTablePtr waitLuaEventsParams;
    int32_t currAnimWrapMode = -1;
    float currAnimLength = -1;
    float hideTime = 0;
    engine::Ref<engine::Animation> animation;
    engine::AnimationCullingType cullingType = engine::AnimationCullingType::AlwaysAnimate;
    bool haveRegularCullingType = false;
    int32_t regularCullingType = 0;
    engine::Ref<engine::SkinnedMeshRenderer> render;
    bool renderFound = false;  // a renderer was found at readiness (it may have gone since)
    std::unique_ptr<IAttachPointPlayer> attachPointAnimation;
    bool attachPointMade = false;
    std::shared_ptr<engine::AnimationState> currAnimState;
    std::shared_ptr<engine::AnimationState> currBlendState;
    int32_t currGroupId = -1;
    int32_t idleAnimId = 0;
    std::map<uint64_t, std::shared_ptr<AnimInfo>> animationsSet;
    // Keyed by the clip's name itself: two names of one hash are two clips.
    std::unordered_map<std::string, std::shared_ptr<AnimInfo>> animationClips;
    std::vector<engine::Ref<GameWorld::GameObjectBase>> equipObjects;
    std::map<uint64_t, PreloadClip> preloadClips;
    std::array<std::deque<uint64_t>, 2> delayPreloadClipsSet;
    int32_t delayPreloadClipsIndex = 0;
    engine::CallablePtr luaOnPreloadClipCallback;
    engine::CallablePtr luaOnFirstAnimationPlayFunc;
    engine::CallablePtr luaOnClipLoaded;
    LuaTablePtr luaOnClipLoadedParams;
    LuaTablePtr luaEventsParams;
    // Bumped by ClearClip: a load started before answers into nothing.
    uint64_t clipSetGeneration = 0;
};

}  // namespace vantor::avatar
