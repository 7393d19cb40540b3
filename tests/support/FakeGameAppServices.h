/*
 * Lets a test script the answers of the UI, picking and world services through std::function
 * members. Start-up and per-frame calls do nothing, and a query without a hook leaves its output
 * argument untouched.
 */
#pragma once
#include <functional>

#include "app/loop/GameAppServices.h"

namespace vantor::testing {

// Fakes of the game application's services used by the input handler and the click effects: each call runs the test's function when set, else answers "none".
struct FakeUI final : app::IUIService {
    std::function<bool(engine::Vector2&)> canvasSize;
    std::function<bool(int)> pointerOverUI;
    void Setup() override {}
    void Init() override {}
    void HudUpdate() override {}
    void Shutdown() override {}
    // The hook is tested before the call, because calling an empty std::function throws
    // std::bad_function_call.
    bool RootCanvasSize(engine::Vector2& size) override { return canvasSize && canvasSize(size); }
    bool IsPointerOverUI(int id) override { return pointerOverUI && pointerOverUI(id); }
    std::function<engine::Vector3(engine::Vector2)> screenToWorld;
    bool ScreenToWorldPos(engine::Vector2 screen, engine::Vector3& world) override {
        // The hook returns only a position, so setting it means that every conversion succeeds; to
        // test a failure, leave it empty.
        if (!screenToWorld) return false;
        world = screenToWorld(screen);
        return true;
    }
};
struct FakePick final : app::IPickService {
    std::function<bool(engine::Vector3, float, int, app::ScreenRayHit&)> raycast;
    // The hook both fills `hit` and decides whether the ray struck something.
    bool ScreenRaycast(engine::Vector3 p, float length, int mask, app::ScreenRayHit& hit) override {
        return raycast && raycast(p, length, mask, hit);
    }
};
struct FakeWorld final : app::IWorldService {
    std::function<bool(int)> isWorldObject;
    void ObjectManagerInit() override {}
    void PooledUpdate() override {}
    void Update(float) override {}
    void LateUpdate(float) override {}
    void RenderPipelineUpdate() override {}
    bool IsWorldObject(int id) override { return isWorldObject && isWorldObject(id); }
    // Has no hook: the point passed in comes back unchanged as the terrain position.
    engine::Vector3 PickTerrainPos(engine::Vector3 p) override { return p; }
};

}  // namespace vantor::testing
