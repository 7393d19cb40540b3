#pragma once
#include <functional>
#include <string>

#include "engine/core/Error.h"
#include "engine/core/Variant.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "framework/application/SingletonComponent.h"
#include "ui/panels/UIPanel.h"

namespace vantor::engine {
class Camera;
class RectTransform;
class Transform;
}  // namespace vantor::engine

namespace vantor::ui {

// A panel asset that is not a node template.
class InvalidCastError final : public vantor::Error {
public:
    using Error::Error;
};

// The UI root's manager: copies panel templates under its "UIPanel" node and answers where a
// world point lies in UI units. One UI root per process; its settings live in the runtime.
class UIManager final : public CoreFoundation::SingletonComponent<UIManager> {
    VANTOR_OBJECT(UIManager, CoreFoundation::SingletonComponent<UIManager>)
public:
    using PanelAsynCallback = std::function<void(UIPanel* panel, const engine::VariantList& data)>;

    static void SetPanelDir(std::string dir);
    static const std::string& panelDir();
    template <class T>
    static void SetPanelType() {
        SetPanelType(T::StaticType());
    }
    static void SetPanelType(const engine::TypeInfo& type);
    static const engine::TypeInfo& panelType();

    // A new inactive copy of the template `res`, named `name`, last under the panel root; its
    // panel component of class `type` (added when the template has none) goes to the callback.
    // A missing asset logs "<name> load failed." and calls back with null.
    static void LoadUI(const engine::TypeInfo& type, const std::string& name, const std::string& res,
                       engine::VariantList data, const PanelAsynCallback& callback);
    template <class T>
    static void LoadUI(const std::string& name, const std::string& res, engine::VariantList data,
                       const PanelAsynCallback& callback) {
        LoadUI(T::StaticType(), name, res, std::move(data), callback);
    }
    // The same through an asynchronous load; the callback runs later on the main thread. A load
    // that completes once the UI root is gone drops its copy and calls back with null.
    static void LoadUIAsync(const engine::TypeInfo& type, const std::string& name, const std::string& res,
                            engine::VariantList data, PanelAsynCallback callback);
    template <class T>
    static void LoadUIAsync(const std::string& name, const std::string& res, engine::VariantList data,
                            PanelAsynCallback callback) {
        LoadUIAsync(T::StaticType(), name, res, std::move(data), std::move(callback));
    }

    // Whether a screen point falls through the UI (no UI raycaster hits it); false without an
    // event system.
    static bool IsThroughUI(engine::Vector3 screenPos);

    // Relative to the UI root's pivot, in UI units; (0, 0) and an error for a null camera.
    static engine::Vector2 WorldToUIPoint(const engine::Camera* camera, engine::Vector3 point);

    static engine::Transform* rootUIRoot();
    static engine::RectTransform* rectTransform();

protected:
    void Awake() override;
    void OnDestroy() override;
};

// Sizes its rect, when it wakes, to cover the whole screen in UI units around its anchor point
// (the canvas scaler on "UIRoot" gives the reference height; without one, the screen's).
class UIFullScreenNode final : public engine::Behaviour {
    VANTOR_OBJECT(UIFullScreenNode, engine::Behaviour)
protected:
    void Awake() override;
};

// Fits its rect to the screen's safe area when it wakes, cutting a safe area wider than twice
// its height to a centred band; a safe area that is the whole screen (or empty) changes nothing.
class UISafeAreaAdjust final : public engine::Behaviour {
    VANTOR_OBJECT(UISafeAreaAdjust, engine::Behaviour)
protected:
    void Awake() override;
};

}  // namespace vantor::ui
