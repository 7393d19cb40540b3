/*
 * Loads UI panels under one root node, tests whether a screen point is clear of the UI, maps world
 * points to UI points and fits nodes to the screen. Awake records the manager's rect and finds or
 * creates the root. Direct and background loads both end in MakePanel, which clones the asset,
 * attaches the copy to that root and passes its panel to the callback. The static methods share
 * one state slot, which OnDestroy empties, so a load that finishes later finds no root.
 */
#include "ui/panels/UIManager.h"

#include <memory>
#include <vector>

#include "assets/AssetManager.h"
#include "engine/core/Error.h"
#include "engine/core/Ref.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "framework/helpers/UObjectHelper.h"
#include "framework/log/Log.h"

namespace vantor::ui {

namespace {

struct UIManagerState {
    const engine::TypeInfo* panelType = nullptr;  // null: UIPanel
    std::string panelDir;
    engine::Ref<engine::RectTransform> rectTransform;
    engine::Ref<engine::Transform> rootUIRoot;
    std::unique_ptr<std::vector<engine::RaycastResult>> raycastAllResults;  // made on first use, reused
    // Frees just the raycast buffer; the other fields are reset in UIManager::OnDestroy.
    void Clear() { raycastAllResults.reset(); }
};
engine::StateSlot<UIManagerState> uiManagerState;
UIManagerState& MS() { return uiManagerState.Get("UIManager"); }

// Steps 2 to 4 of a load, with the loaded asset (or null).
void MakePanel(const engine::TypeInfo& type, const std::string& name, engine::Object* asset,
               const engine::VariantList& data, const UIManager::PanelAsynCallback& callback) {
    // Stays null when the asset is missing or the root is gone. The callback still runs then, so
    // it has to accept a null panel.
    UIPanel* panel = nullptr;
    if (!asset) {
        CoreFoundation::Log::Warning(name + " load failed.");
    } else {
        // Checked before cloning, because the copy is cast to a node unchecked. On this throw the
        // callback does not run.
        if (!asset->IsA(engine::GameObject::StaticType()))
            throw InvalidCastError(name + ": the panel asset is a " + asset->GetType().name + ", not a node template");
        engine::Transform* root = MS().rootUIRoot.get();
        auto* copy = static_cast<engine::GameObject*>(CoreFoundation::UObjectHelper::Clone(asset));
        if (!root) {
            // The UI root is gone (a background load that landed at shutdown): nowhere to attach.
            engine::DestroyImmediate(copy);
        } else {
            // The panel is handed over switched off; nothing here turns it on.
            copy->SetActive(false);
            copy->set_name(name);
            CoreFoundation::UObjectHelper::AttachChild(root, copy->transform());
            CoreFoundation::UObjectHelper::Normalize(copy->transform());
            // A panel component already on the template is used, keeping its settings; otherwise
            // one is added. The type must derive from UIPanel, as the result is cast without a
            // check.
            panel = static_cast<UIPanel*>(copy->GetComponent(type));
            if (!panel) panel = static_cast<UIPanel*>(copy->AddComponent(type));
        }
    }
    if (callback) callback(panel, data);
}

}  // namespace

VANTOR_STATE(kUIManagerState, "UIManager", uiManagerState);

void UIManager::SetPanelDir(std::string dir) { MS().panelDir = std::move(dir); }
const std::string& UIManager::panelDir() { return MS().panelDir; }
void UIManager::SetPanelType(const engine::TypeInfo& type) {
    // Refused here because MakePanel casts the component to UIPanel unchecked.
    if (!type.IsSubclassOf(UIPanel::StaticType()))
        throw vantor::ArgumentError("UIManager.SetPanelType: " + type.name + " is not a UIPanel");
    MS().panelType = &type;
}
const engine::TypeInfo& UIManager::panelType() { return MS().panelType ? *MS().panelType : UIPanel::StaticType(); }
engine::Transform* UIManager::rootUIRoot() { return MS().rootUIRoot.get(); }
engine::RectTransform* UIManager::rectTransform() { return MS().rectTransform.get(); }

void UIManager::Awake() {
    SingletonComponent::Awake();
    UIManagerState& s = MS();
    s.rectTransform = engine::Ref<engine::RectTransform>(dynamic_cast<engine::RectTransform*>(transform()));
    // Startup goes on after this error, but WorldToUIPoint then returns (0, 0).
    if (!s.rectTransform) CoreFoundation::Log::Error("UIManager must be a RectTransform type.");
    // The first direct child with this name becomes the root; a new node is made only when there
    // is none.
    for (int i = 0; i < transform()->childCount(); ++i) {
        engine::Transform* c = transform()->GetChild(i);
        if (c->gameObject()->name() == "UIPanel") {
            s.rootUIRoot = engine::Ref<engine::Transform>(c);
            return;
        }
    }
    engine::GameObject* node = engine::GameObject::Create("UIPanel");
    node->transform()->SetParent(transform(), true);
    node->transform()->set_localScale(engine::Vector3(1, 1, 1));
    auto* rt = dynamic_cast<engine::RectTransform*>(node->transform());
    if (!rt) rt = node->AddComponent<engine::RectTransform>();
    // Anchors on opposite corners with no extra size make the root fill its parent and follow its
    // size.
    rt->set_anchorMin({0, 0});
    rt->set_anchorMax({1, 1});
    rt->set_sizeDelta({0, 0});
    s.rootUIRoot = engine::Ref<engine::Transform>(rt);
}

// Forgetting the root also makes a background load still under way discard its copy in MakePanel.
void UIManager::OnDestroy() {
    SingletonComponent::OnDestroy();
    if (UIManagerState* s = uiManagerState.TryGet()) {
        s->panelType = nullptr;
        s->panelDir.clear();
        s->rectTransform = nullptr;
        s->rootUIRoot = nullptr;
    }
}

void UIManager::LoadUI(const engine::TypeInfo& type, const std::string& name, const std::string& res,
                       engine::VariantList data, const PanelAsynCallback& callback) {
    // The callback has run by the time this returns.
    MakePanel(type, name, assets::AssetManager::Load(res), data, callback);
}

void UIManager::LoadUIAsync(const engine::TypeInfo& type, const std::string& name, const std::string& res,
                            engine::VariantList data, PanelAsynCallback callback) {
    assets::AssetHandle::Ptr h = assets::AssetManager::LoadAsync(res);
    if (!h) {  // no loader installed
        MakePanel(type, name, nullptr, data, callback);
        return;
    }
    // The type is kept by address, so it must outlive the load.
    const engine::TypeInfo* t = &type;
    // The load may end after this call returns, so the lambda owns copies of the name, data and
    // callback. It also holds the handle, from which it reads the asset.
    h->Listen([h, t, name, data = std::move(data), callback = std::move(callback)](CoreFoundation::YieldHandle*) {
        MakePanel(*t, name, h->Asset(), data, callback);
    });
}

// True means the point hits nothing in the UI, so input there can go to what lies behind. Without
// an event system the answer is false.
bool UIManager::IsThroughUI(engine::Vector3 screenPos) {
    engine::EventSystem* es = engine::EventSystem::current();
    if (!es) return false;
    engine::PointerEventData data;
    data.eventSystem = engine::Ref<engine::EventSystem>(es);
    data.position = {screenPos.x, screenPos.y};
    UIManagerState& s = MS();
    if (!s.raycastAllResults) s.raycastAllResults = std::make_unique<std::vector<engine::RaycastResult>>();
    // The buffer is shared between calls, so old hits are cleared before the test.
    s.raycastAllResults->clear();
    es->RaycastAll(data, *s.raycastAllResults);
    return s.raycastAllResults->empty();
}

engine::Vector2 UIManager::WorldToUIPoint(const engine::Camera* camera, engine::Vector3 point) {
    if (!camera) {
        CoreFoundation::Log::Error("The scene camera parameter is null.");
        return {0, 0};
    }
    engine::RectTransform* rt = MS().rectTransform.get();
    if (!rt) return {0, 0};
    const engine::Vector3 v = camera->WorldToViewportPoint(point);
    const engine::Vector2 size = rt->sizeDelta(), pivot = rt->pivot();
    // Scales the viewport position (0 to 1) to the rect and measures it from the pivot. For a rect
    // of 1000 by 500 with its pivot in the middle, (0.75, 0.5) gives (250, 0).
    return {v.x * size.x - size.x * pivot.x, v.y * size.y - size.y * pivot.y};
}

void UIFullScreenNode::Awake() {
    auto* rt = dynamic_cast<engine::RectTransform*>(transform());
    if (!rt) return;
    const float sw = static_cast<float>(engine::Screen::width()), sh = static_cast<float>(engine::Screen::height());
    float h = 0;
    if (engine::GameObject* root = engine::GameObject::Find("UIRoot"))
        if (auto* scaler = root->GetComponent<engine::CanvasScaler>()) h = scaler->referenceResolution.y;
    // A reference height above the screen's is used with the width scaled to keep the screen's
    // shape: a 1000 by 500 screen and a reference height of 1000 give 2000 by 1000. The offsets
    // below spread this evenly around the anchor.
    float w = sw;
    // Without a scaler the screen's own size (a zero reference height would collapse the node).
    if (h > sh && sh > 0) w = h * sw / sh;
    else h = sh;
    rt->set_offsetMin({-w / 2, -h / 2});
    rt->set_offsetMax({w / 2, h / 2});
}

void UISafeAreaAdjust::Awake() {
    auto* rt = dynamic_cast<engine::RectTransform*>(transform());
    if (!rt) return;
    engine::Rect r = engine::Screen::safeArea();
    if (r.width <= 0 || r.height <= 0) return;  // no safe area reported: leave the rect alone
    // Limits the area to twice as wide as high, cutting both sides equally: 2400 by 1000 loses 200
    // on each side and becomes 2000 wide.
    if (r.width > 2 * r.height) {
        const float d = (r.width - 2 * r.height) / 2;
        r.x += d;
        r.width -= 2 * d;
    }
    const float sw = static_cast<float>(engine::Screen::width()), sh = static_cast<float>(engine::Screen::height());
    // An area as large as the screen needs no inset, so the node keeps its offsets.
    if (r.width == sw && r.height == sh) return;
    rt->set_offsetMin({r.xMin(), r.yMin()});
    // The upper offsets are insets from the far edges and so negative: a right edge at 2200 on a
    // 2400 wide screen gives -200. This fits a node whose anchors span its parent.
    rt->set_offsetMax({r.xMax() - sw, r.yMax() - sh});
}

VANTOR_DEFINE_TYPE(UIManager, "UIManager")
void UIManager::Bind(engine::ClassBuilder<UIManager>&) {}  // the UI module calls it; scripts do not
VANTOR_DEFINE_TYPE(UIFullScreenNode, "UIFullScreenNode")
void UIFullScreenNode::Bind(engine::ClassBuilder<UIFullScreenNode>&) {}
VANTOR_DEFINE_TYPE(UISafeAreaAdjust, "UISafeAreaAdjust")
void UISafeAreaAdjust::Bind(engine::ClassBuilder<UISafeAreaAdjust>&) {}

}  // namespace vantor::ui
