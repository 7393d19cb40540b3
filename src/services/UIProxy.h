#pragma once
#include <string>

#include "engine/core/Callable.h"
#include "engine/core/TypeHooks.h"
#include "engine/core/Variant.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/script/LuaRef.h"

namespace vantor::engine {
class Camera;
class GameObject;
class RawImage;
class RectTransform;
class Texture;
class Transform;
}  // namespace vantor::engine

namespace vantor::services {

// The scripts' UI module (`UI`): script-backed panels bound to their tables, conversions between
// world, screen and UI, UI nodes that follow world nodes, playable UI effects and a few render and
// layout helpers. Main thread only.
class UIProxy {
    VANTOR_STATIC_LIBRARY()
public:
    // The panel named `name` from the template `res`, bound to `table`; then func(table, panel, nil)
    // (panel nil when the template is missing).
    static void LoadUI(const std::string& name, const std::string& res, const engine::LuaTablePtr& table,
                       const engine::CallablePtr& func);
    static void LoadUIAsync(const std::string& name, const std::string& res, const engine::LuaTablePtr& table,
                            const engine::CallablePtr& func);
    static bool IsThroughUI(engine::Vector3 point);
    // InvalidOperationError without a main camera manager.
    static engine::Vector2 WorldToUIPoint(engine::Vector3 point);
    static engine::Vector2 GetTouchPoint();
    static bool FollowTransform(engine::RectTransform* source, engine::Transform* target);
    static void DetachFollowController(engine::GameObject* node);
    static engine::Vector2 UIGetScreenResolution();
    // Through the UI camera: InvalidOperationError when there is none.
    static engine::Vector3 UIWorldToScreenPos(engine::Vector3 pos);
    static engine::Vector3 UIScreenToWorldPos(engine::Vector3 pos);
    // The camera of "UICamera" below the launcher, looked up again when the kept one is gone; null
    // when there is none.
    static engine::Camera* FindUICamera();
    // The follow step: the source over the target on screen, at its own depth.
    static void UIFollowWorldTransform(engine::Transform* source, engine::Transform* target);

    static bool ChangeUIEffect(engine::Transform* trans, const engine::Variant& mode);
    static float GetUIEffectFloatParam(engine::Transform* trans, const engine::Variant& mode);
    static void SetUIEffectFloatParam(engine::Transform* trans, const engine::Variant& mode, float param1);
    static bool GetUIEffectBoolParam(engine::Transform* trans, const engine::Variant& mode);

    static bool SetRenderLight(engine::Transform* tr, int mode);
    static bool SetRenderFilterMode(engine::Texture* tex, int mode);
    static bool SetBoneObjDistance(engine::Transform* tr, int distance);
    static void SetBoneDistantDisable(engine::Transform* tr, bool able);
    static void SetRawImageUVRect(engine::RawImage* image, float x, float y, float width, float height);
    static void SetActiveByScale(engine::Transform* tran, bool active);
    static void RequestLoadSprite(const std::string& assetPath, const engine::LuaTablePtr& table,
                                  const engine::CallablePtr& func);
    static void ForceRebuildLayoutImmediate(engine::RectTransform* rect);
    static engine::Variant GetComponentsInChildren(engine::GameObject* go, const std::string& componentType);
};

}  // namespace vantor::services
