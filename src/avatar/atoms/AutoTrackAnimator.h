#pragma once
#include <memory>
#include <string>

#include "engine/core/Callable.h"
#include "engine/core/Ref.h"
#include "engine/core/TypeHooks.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "world/GameObjectBase.h"

namespace vantor::engine {
class Animation;
class AnimationState;
class Camera;
}  // namespace vantor::engine

namespace vantor::avatar {

// Plays an animated path asset (a node tree whose default clip moves a child "track") and pins a
// bound node, or the main camera, to the track each frame; when the clip ends the bound node is
// put back under its old parent at its old local placement (unless ResetAtPlayCompleted is off).
// The path copies come from and go back to the asset pool. Main thread only.
class AutoTrackAnimator : public std::enable_shared_from_this<AutoTrackAnimator> {
    VANTOR_SYSTEM_TYPE(AutoTrackAnimator)
public:
    using Callback = engine::CallablePtr;

    AutoTrackAnimator();
    ~AutoTrackAnimator();

    static std::shared_ptr<AutoTrackAnimator> Create();
    // The copy goes back to the pool and the animator stops being stepped; its nodes stay.
    static void Release(const std::shared_ptr<AutoTrackAnimator>& animator);
    // The object registry's frame step: pins every playing animator, or ends the completed ones.
    static void Update();
    static size_t PlayingCount();

    void Preload(const std::string& name, Callback callback, GameWorld::LuaTablePtr param);
    void ClearPreloadAssets();
    void Load(const std::string& name, Callback callback);
    engine::Transform* GetChild(const std::string& name) const;
    void Bind(engine::Transform* trans);
    engine::Camera* BindCamera();
    void Play(Callback completedCallback);
    void Stop();
    bool IsCompleted() const;

    engine::Vector3 Position() const;
    void SetPosition(engine::Vector3 v);
    engine::Quaternion Rotation() const;
    void SetRotation(engine::Quaternion q);
    float Scale() const;
    void SetScale(float v);
    bool resetAtPlayCompleted = true;
    void SetOffsetRotation(engine::Quaternion q) { offsetRotation = q; }

    bool Loading() const { return loading; }
    engine::Transform* Root() const { return rootTransform.get(); }

private:
    void OnUpdate();
    void OnCompleted();
    void OnRelease();
    void Forget();
    void OnLoaded(engine::GameObject* copy, const Callback& callback);

    Callback completedCallback;
    engine::Ref<engine::Transform> cacheParentTransform;
    bool bound = false;
    engine::Vector3 cachePosition;
    engine::Vector3 cacheScale{1, 1, 1};
    engine::Quaternion cacheRotation = engine::Quaternion::identity();
    engine::Quaternion offsetRotation = engine::Quaternion::identity();
    engine::Ref<engine::Transform> preloadTransform;
    engine::Ref<engine::Transform> rootTransform;
    engine::Ref<engine::Transform> animTransform;
    engine::Ref<engine::Transform> trackTransform;
    engine::Ref<engine::Transform> bindTransform;
    engine::Ref<engine::GameObject> animObject;
    engine::Ref<engine::Animation> anim;
    std::shared_ptr<engine::AnimationState> animState;
    bool loading = false;
    // Pending loads check it: an answer after Release (or after the animator is gone) goes back to
    // the pool.
    std::shared_ptr<uint64_t> generation_ = std::make_shared<uint64_t>(0);
};

}  // namespace vantor::avatar
