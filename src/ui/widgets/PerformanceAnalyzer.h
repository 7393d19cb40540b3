#pragma once
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/gui/Gui.h"
#include "engine/math/Vector2.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/runtime/Routine.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"

namespace vantor::ui {

// The developer console: a command line, an OK button and a scrolling log drawn with the
// immediate-mode GUI. It opens only while debug tools are on (a debug build, or the application
// argument DebugTools=1 / DebugOverlay=1); added with them off it removes itself at once.
class PerformanceAnalyzer final : public engine::Behaviour {
    VANTOR_OBJECT(PerformanceAnalyzer, engine::Behaviour)
public:
    static constexpr const char* kOpaqueShader = "Quorvane/Unlit/Blend";
    static constexpr const char* kTransparentShader = "Quorvane/Unlit/Opaque";
    static constexpr const char* kFieldName = "MyTextField";

    std::string inputCommand;
    std::string commandLog;
    bool enterPressed = false;
    std::map<std::string, bool> activeMap;  // last visibility set per render type
    using ShaderMap = std::vector<std::pair<engine::Ref<engine::Material>, engine::Ref<engine::Shader>>>;
    ShaderMap opaqueShaderMap, transparentShaderMap;

    // Runs one command line as typed (an "@" prefix keeps it in the field afterwards).
    void RunCommandLine(const std::string& line);
    void AddLog(const std::string& message);
    // The GUI pass's drawing.
    void Draw();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Execute(const std::string& name, const std::string& arg, const std::string& line);
    void SwapMaterials(const std::string& renderType, const char* replacement, ShaderMap& map, const std::string& arg,
                       const std::string& name);
    int drawer_ = 0;
};

// On a node with a collider: a 3-second hold on it toggles the console on the first canvas
// scaler's node. Does nothing while debug tools are off.
class PerformanceAnalyzerTrigger final : public engine::Behaviour {
    VANTOR_OBJECT(PerformanceAnalyzerTrigger, engine::Behaviour)
public:
    static constexpr float kHoldSeconds = 3;
    float elapseTime = 0;
    bool isPress = false;

    void OnMouseDown();
    void OnMouseUp();
    void OnMouseOver();
    // Adds the console to the first canvas scaler's node, or destroys the one there.
    static void Toggle();
};

// The corner overlay: frame rate with its average, memory and ping, rebuilt every `interval`
// seconds of game time while enabled.
class PerformanceStatistics final : public engine::Behaviour {
    VANTOR_OBJECT(PerformanceStatistics, engine::Behaviour)
public:
    // The ping source: none means no ping is shown. Start-up installs one over the game's link
    // (only while debug tools are on).
    using PingSource = std::function<std::optional<int>()>;
    static void SetPingSource(PingSource source);
    static bool HasPingSource();

    float interval = 0.5f;
    engine::Vector2 offset{0.005f, 0.005f};
    int averageSamples = 50;  // 0: a running mean of every sample
    std::string fpsContent, memContent, pingContent;
    engine::GuiStyle style;
    bool styleMade = false;
    int currentAverageSamples = 0;
    float currentAverageRaw = 0;
    std::vector<float> accumulatedAverageSamples;
    int lastFPS = 0;
    float lastMillisecondsValue = 0;
    int lastAverageValue = 0;
    float lastAverageMillisecondsValue = 0;
    uint32_t lastTotalValue = 0, lastAllocatedValue = 0;
    int64_t lastHeapValue = 0;
    int lastPing = -1;

    // One update from a measured frame rate (the routine's step; tests call it directly).
    void Sample(float fps);
    void Draw();
    static constexpr float kWidth = 160, kHeight = 99, kHeightWithPing = 117;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::RoutineHandle routine_;
    int drawer_ = 0;
};

}  // namespace vantor::ui
