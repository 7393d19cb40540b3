#pragma once
#include <cstdint>
#include <functional>

#include "engine/script/LuaRef.h"

namespace vantor::app {

class IWorldService;

// Calls the scripts' world interface at fixed real-time intervals once the game proper has begun
// (GameApp::EnterGame), and runs the world service's per-frame passes every frame. Main thread.
class GameLoop {
public:
    // The runtime's loop, made on first use.
    static GameLoop& Instance();

    float LuaUpdateDelay() const { return luaUpdateDelay; }
    void SetLuaUpdateDelay(float value) {
        if (value != luaUpdateDelay) luaUpdateDelay = value;
    }
    float LuaPlayerAiUpdateDelay() const { return luaPlayerAiUpdateDelay; }
    // The scene the scripts report as current (their scene module writes it).
    uint16_t CurrSceneID() const { return currSceneID; }
    void SetCurrSceneID(uint16_t id) { currSceneID = id; }

    void Init() {}
    void Start();
    void Update();
    void LateUpdate();
    void Shutdown();

private:
    static IWorldService* World();
    static bool IsSet(const engine::LuaFunctionPtr& f);

    engine::LuaFunctionPtr luaFuncUpdate;
    engine::LuaFunctionPtr luaFuncPlayerAiUpdate;
    engine::LuaFunctionPtr luaFuncShutdown;
    float luaUpdateDelay = 0.1f;
    float luaPlayerAiUpdateDelay = 0.03f;
    float lastLuaUpdateTime = 0;
    float lastLuaPlayerAiUpdateTime = 0;
    uint16_t currSceneID = 0;
};

}  // namespace vantor::app
