/*
 * Looks up three script functions in Start, then calls the two update functions from the frame at
 * their own minimum intervals and the third from Shutdown. Until Start has run the handles are
 * empty and those calls are skipped, while the world service's passes run regardless. The loop
 * lives in a runtime state slot, so clearing that state also releases the script functions it
 * holds.
 */
#include "app/loop/GameLoop.h"

#include <memory>

#include "app/loop/GameAppServices.h"
#include "app/host/Lua.h"
#include "app/host/LuaHelper.h"
#include "engine/core/RuntimeState.h"
#include "engine/runtime/Time.h"
#include "framework/log/Profiler.h"

namespace vantor::app {

namespace {
struct GameLoopState {
    std::unique_ptr<GameLoop> loop;
    void Clear() { loop.reset(); }  // holds script functions
};
engine::StateSlot<GameLoopState> gameLoopState;
std::unique_ptr<GameLoop>& Slot() { return gameLoopState.Get("GameLoop").loop; }

void Call0(const engine::LuaFunctionPtr& f) {
    f->BeginPCall();
    f->PCall();
    f->EndPCall();
}
}  // namespace

VANTOR_STATE(kGameLoopState, "GameLoop", gameLoopState);

GameLoop& GameLoop::Instance() {
    auto& s = Slot();
    if (!s) s = std::make_unique<GameLoop>();
    return *s;
}

// The installed world service (the game application refuses to start without one).
IWorldService* GameLoop::World() { return GameAppServices::Current().world; }

bool GameLoop::IsSet(const engine::LuaFunctionPtr& f) { return f && f->IsAlive(); }

void GameLoop::Start() {
    // A missing world table is logged once per look-up by the helper; each missing function then
    // skips its call silently.
    luaFuncUpdate = LuaHelper::GetFunc("WorldInterface", "OnUpdate");
    luaFuncPlayerAiUpdate = LuaHelper::GetFunc("WorldInterface", "OnPlayerAiUpdate");
    luaFuncShutdown = LuaHelper::GetFunc("WorldInterface", "OnShutdown");
    World()->ObjectManagerInit();
}

void GameLoop::Update() {
    CoreFoundation::Profiler::BeginSample("GameScene.Update");
    float now = engine::Time::realtimeSinceStartup();
    // With the 0.1 s default and a last call at 2.00, a frame at 2.05 skips and one at 2.12 calls.
    // The stamp becomes 2.12, so missed intervals are not made up.
    if (IsSet(luaFuncUpdate) && now - lastLuaUpdateTime >= luaUpdateDelay) {
        lastLuaUpdateTime = now;
        CoreFoundation::Profiler::BeginSample("CallLua");
        Call0(luaFuncUpdate);
        CoreFoundation::Profiler::EndSample();
        // Inside the interval branch on purpose: the pools advance only after a script world
        // update, not on each frame.
        World()->PooledUpdate();
    }
    if (IsSet(luaFuncPlayerAiUpdate) && now - lastLuaPlayerAiUpdateTime >= luaPlayerAiUpdateDelay) {
        lastLuaPlayerAiUpdateTime = now;
        Call0(luaFuncPlayerAiUpdate);
    }
    World()->Update(now);
    World()->RenderPipelineUpdate();
    CoreFoundation::Profiler::EndSample();
}

void GameLoop::LateUpdate() {
    CoreFoundation::Profiler::BeginSample("GameScene.LateUpdate");
    World()->LateUpdate(engine::Time::realtimeSinceStartup());
    CoreFoundation::Profiler::EndSample();
}

void GameLoop::Shutdown() {
    if (IsSet(luaFuncShutdown)) Call0(luaFuncShutdown);
}

}  // namespace vantor::app
