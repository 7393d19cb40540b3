#pragma once
#include <cstdint>
#include <functional>

#include "engine/script/LuaRef.h"

namespace vantor::app {

// Calls the scripts' world interface at fixed real-time intervals once the game proper has begun
// (GameApp::EnterGame), and runs the world registries' per-frame passes every frame. Main thread.
class GameLoop {
public:
    static GameLoop& Instance();
    static void ResetForTests();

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

    // World registries built later (object manager, area of interest, pools, render core) plug in
    // here; unset hooks do nothing.
    struct Hooks {
        static inline std::function<void()> objectManagerInit;
        static inline std::function<void(float now)> aoiUpdate;
        static inline std::function<void(float now)> objectManagerUpdate;
        static inline std::function<void(float now)> objectManagerLateUpdate;
        static inline std::function<void()> pooledObjectsUpdate;
        static inline std::function<void()> pooledAssetsUpdate;
        static inline std::function<void()> renderPipelineUpdate;
    };

private:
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
