/*
 * Starts the tween engine and the UI for the game application. Setup prepares the root node and
 * the panel defaults, Init then puts the UI manager on that root, and Shutdown destroys it. No
 * pointer to the root is kept: the steps that need it look it up again, so a root that is missing
 * or replaced is noticed at that moment.
 */
#include "services/UiTweenServices.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "framework/boot/App.h"
#include "framework/log/Log.h"
#include "ui/hud/HintTexts.h"
#include "ui/panels/UIManager.h"
#include "ui/panels/UIPanel.h"
#include "ui/widgets/UIGuide.h"

namespace vantor::services {

namespace {

// "UIRoot" under the application's node, else anywhere (the game application makes it at the
// top when its node has none).
engine::GameObject* FindUIRoot() {
    if (engine::GameObject* app = CoreFoundation::App::gameObject())
        if (engine::Transform* t = app->transform()->Find("UIRoot")) return t->gameObject();
    return engine::GameObject::Find("UIRoot");
}

}  // namespace

void TweenService::Init() { engine::Tween::Reserve(kReserved); }

void UIService::Setup() {
    // The manager measures the root as a UI rectangle.
    if (engine::GameObject* root = FindUIRoot(); root && !dynamic_cast<engine::RectTransform*>(root->transform()))
        root->AddComponent<engine::RectTransform>();
    // Both defaults must be set before Init adds the manager, whose wake step runs at once.
    ui::UIManager::SetPanelType<ui::UIPanel>();
    ui::UIManager::SetPanelDir("Prefabs/UI/Panel/");
}

void UIService::Init() {
    ui::GuideElementMgrProxy::Init();
    engine::GameObject* root = FindUIRoot();
    if (!root) {
        CoreFoundation::Log::Error("UI: no UIRoot node, no UI manager");
        return;
    }
    // The check keeps a repeated Init from putting a second manager on the root.
    if (!root->GetComponent<ui::UIManager>()) root->AddComponent<ui::UIManager>();
}
void UIService::HudUpdate() { ui::HUDPoolObjectManager::Instance()->Update(); }

void UIService::Shutdown() {
    if (engine::GameObject* root = FindUIRoot()) engine::DestroyImmediate(root);
}

bool UIService::IsPointerOverUI(int pointerId) {
    engine::EventSystem* es = engine::EventSystem::current();
    return es && es->IsPointerOverGameObject(pointerId);
}

bool UIService::RootCanvasSize(engine::Vector2& size) {
    engine::GameObject* root = FindUIRoot();
    auto* rt = root ? dynamic_cast<engine::RectTransform*>(root->transform()) : nullptr;
    // The size is written only on success; with false the caller's value is left untouched.
    if (!rt || !root->GetComponent<engine::Canvas>()) return false;
    size = rt->rect().size();
    return true;
}

}  // namespace vantor::services
