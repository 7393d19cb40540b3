#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Ref.h"
#include "engine/core/TypeHooks.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "world/BaseObject.h"
#include "world/WorldPeers.h"

namespace vantor::ui {

// The scripts' view of the UI root's screen mapping (render::UIRootUtils) and the two roots shared
// by head panels and pop texts: "UIHeadPanels" (shown) and "UIHeadPanelsPool" (inactive, parked).
class UIRootUtilsLibrary {
public:
    // Reads the "UIRoot" rectangle and finds or makes the two roots; nothing without a UI root.
    static void Initilize();
    static engine::GameObject* uiPopPanels();
    static engine::RectTransform* uiPopPanelsTransform();
    static engine::GameObject* uiPopPanelsPool();
    static engine::RectTransform* uiPopPanelsPoolTransform();

    VANTOR_STATIC_LIBRARY()
};

// On each panel's root: places it after all frame updates at the screen point above its object.
class UIHeadPanelComponent : public engine::Behaviour {
    VANTOR_OBJECT(UIHeadPanelComponent, engine::Behaviour)
public:
    UIHeadPanelComponent() = default;
    engine::Ref<GameWorld::BaseObject> bindObject;
    float offsetHeight = 2;

    // Hidden (scale 0) at this distance in front of the camera or beyond, and behind it.
    static constexpr float kMaxDistance = 40;

protected:
    void LateUpdate() override;
};

// A name plate or bar over one world object: a "ui_head_panel" node under "UIHeadPanels" holding a
// copy of its template. Panels are pooled by template name. Main thread only.
class UIHeadPanel {
    VANTOR_SYSTEM_TYPE(UIHeadPanel)
public:
    using Ptr = std::shared_ptr<UIHeadPanel>;

    // A panel of the template bound to obj (a parked one of that template first); null obj: null.
    static Ptr Create(GameWorld::BaseObject* obj, const std::string& name);
    // Parks the panel under the pool root; a panel already parked is refused (logged).
    static void Release(const Ptr& panel);
    // Destroys every parked panel; panels in use stay.
    static void DestoryAll();
    // The object registry's frame step: the sort by distance, at most once per interval.
    static void Update();

    static bool SortHeadPanel();
    static void SetSortHeadPanel(bool on);
    static float SortHeadPanelInterval();
    static void SetSortHeadPanelInterval(float seconds);
    // The value last set on any panel (initially 2).
    static float OffsetHeight();

    static size_t InUseCount();
    static size_t ParkedCount();
    static size_t AllCount();

    // Copies the template under the root once (deactivated); a template that does not load throws.
    void LoadUI();
    engine::GameObject* GetChild(const std::string& path) const;
    GameWorld::BaseObject* BindObject() const { return bindObject_.get(); }
    void SetBindObject(GameWorld::BaseObject* obj);
    engine::RectTransform* transform() const { return rootTransform_.get(); }
    engine::GameObject* root() const { return root_.get(); }
    engine::GameObject* headPanel() const { return headPanel_.get(); }
    // Stores the shared value and applies it to this panel alone.
    void SetOffsetHeight(float h);
    bool Visible() const;
    void SetVisible(bool on);
    const std::string& resName() const { return resName_; }
    int32_t resHash() const { return resHash_; }
    bool parked() const { return parked_; }

    // Members the scripts never call.
    void OnInitilize(GameWorld::BaseObject* obj) { SetBindObject(obj); }
    void OnChangeBindObject(GameWorld::BaseObject* old, GameWorld::BaseObject* now);
    void OnUpdate() {}

    static int32_t NameHash(const std::string& name);

private:
    static Ptr MakeNew(const std::string& name);

    engine::Ref<engine::GameObject> headPanel_, root_;
    engine::Ref<engine::RectTransform> rootTransform_;
    engine::Ref<UIHeadPanelComponent> headComponent_;
    engine::Ref<GameWorld::BaseObject> bindObject_;
    std::string resName_;
    int32_t resHash_ = 0;
    bool parked_ = false;
};

// The world's head-panel peer: the registry's frame step.
class HeadPanelService final : public GameWorld::IHeadPanelServices {
public:
    void Update() override { UIHeadPanel::Update(); }
};

}  // namespace vantor::ui
