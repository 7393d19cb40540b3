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

// The UI root: its manager (panel copies under "UIPanel") from start-up to shutdown, the event
// system's pointer query and the HUD step (the floating hint texts). The UI camera's mapping
// belongs to a part not built yet: it logs once, as a named null service would.
class UIService final : public app::IUIService {
public:
    UIService() : pending_("UI camera") {}
    void Setup() override;  // the manager's panel class and folder
    void Init() override;  // the manager on "UIRoot" (its wake step runs here)
    void HudUpdate() override;  // HUDPoolObjectManager.Update
    void Shutdown() override;  // destroys the UI root
    bool RootCanvasSize(engine::Vector2& size) override;
    bool IsPointerOverUI(int pointerId) override;
    bool ScreenToWorldPos(engine::Vector2, engine::Vector3&) override {
        pending_.Used("ScreenToWorldPos");
        return false;
    }

private:
    struct Pending : CoreFoundation::NullService {
        using NullService::NullService;
        using NullService::Used;
    };
    Pending pending_;
};

}  // namespace vantor::services
