#pragma once
#include "app/loop/GameAppServices.h"
#include "framework/application/NullServices.h"

namespace vantor::services {

// The tween engine's start-up: room for the tweens a screen makes, before the first one.
class TweenService final : public app::ITweenService {
public:
    static constexpr size_t kReserved = 256;
    void Init() override;
};

// The UI root: its manager (panel copies under "UIPanel", script-backed panels and button
// plug-ins) from start-up to shutdown, the event system's pointer query, the UI camera's mapping
// and the HUD step (the floating hint texts).
class UIService final : public app::IUIService {
public:
    void Setup() override;  // the manager's panel class and folder, the buttons' plug-ins
    void Init() override;  // the manager on "UIRoot" (its wake step runs here)
    void HudUpdate() override;  // HUDPoolObjectManager.Update
    void Shutdown() override;  // destroys the UI root
    bool RootCanvasSize(engine::Vector2& size) override;
    bool IsPointerOverUI(int pointerId) override;
    bool ScreenToWorldPos(engine::Vector2 screen, engine::Vector3& world) override;
};

}  // namespace vantor::services
