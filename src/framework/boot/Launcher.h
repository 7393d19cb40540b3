#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/runtime/Application.h"
#include "framework/boot/App.h"
#include "framework/values/Delegate.h"
#include "framework/boot/PlatformSetting.h"
#include "framework/application/SingletonComponent.h"

namespace vantor::CoreFoundation {

// The boot component, on the application's root node of the boot scene. When it wakes it picks
// and initialises the platform settings and hooks the engine log; when it starts it installs the
// render pipeline and runs the start-up chain as a routine stepped once per frame; afterwards it
// forwards the frame, late-frame, fixed-step, pause and quit notifications to the application.
// The engine's command-line values (`vantor run --arg KEY=VALUE`) are added to the application
// arguments of the settings in force when it wakes, before start-up.
class Launcher : public SingletonComponent<Launcher> {
    VANTOR_OBJECT(Launcher, SingletonComponent<Launcher>)
public:
    // The runtime's start-up events.
    static Event<Launcher*>& Preparing();
    static Event<Launcher*>& Prepared();
    static Event<Launcher*>& Initialized();
    static Event<Launcher*>& Failed();
    // Engine error, assertion and exception entries ("message\nstack trace"). May run on any
    // thread that writes to the engine console.
    static Event<const std::string&>& LogCallBack();
    // Initialized, or null outside any runtime (for objects that go after the runtime's states).
    static Event<Launcher*>* FindInitialized();

    // Configured with the component in the boot scene.
    int renderPipelineMode = 0;  // eRenderPipelineMode: Default 0, Forward 1
    std::vector<int> platformList;  // engine platform ids with an entry of their own
    std::vector<PlatformSetting*> settingList;  // the entry of each platform, same index
    PlatformSetting* defaultSetting = nullptr;
    // The failure event's configured listeners: the method failedEventMethods[i] is sent to
    // failedEventTargets[i] (a node: all its components; a component: that one).
    std::vector<engine::Object*> failedEventTargets;
    std::vector<std::string> failedEventMethods;
    // Listeners added by code, invoked after the configured ones.
    Event<> failedEvent;

    using MakeAppFunc = std::function<std::unique_ptr<App>()>;
    void SetMakeAppFunc(MakeAppFunc factory) { makeAppFunc_ = std::move(factory); }

    App* app() const { return app_.get(); }
    PlatformSetting* platformSetting() const { return platformSetting_; }

    // The settings in force of the running launcher (null without one).
    static PlatformSetting* Platform();
    static bool CanSetAppArg();
    static void SetAppArg(const std::string& key, const std::string& val);

    // Last step of App::Shutdown.
    void OnShutdown();

    void RefreshAssetsByNormalMode();
    void RefreshAssetsByDeepMode();
    bool RefreshAssetsByNormalModeValidation() const { return engine::Application::isPlaying(); }
    bool RefreshAssetsByDeepModeValidation() const { return engine::Application::isPlaying(); }
    // Loads the render-pipeline asset and installs it with this launcher's mode.
    void ResetGraphicsSettings();

    // Launcher step rules: a step that ends or yields Skipped lets the chain go on in the same
    // advance; any other value is passed on and the step resumes at the next advance.
    static engine::Routine RunStep(engine::Routine step);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

private:
    engine::Routine PreparingAsyncWrapper();
    engine::Routine PreparingAsyncImpl();
    engine::Routine InitializeAsyncImpl();
    void ChooseSettings();
    void InvokeFailedEvent();
    static void LogCallBackF(std::string_view message, std::string_view stackTrace, engine::LogType type);

    std::unique_ptr<App> app_;
    PlatformSetting* platformSetting_ = nullptr;
    std::unique_ptr<PlatformSetting> ownDefault_;  // when no default is configured
    MakeAppFunc makeAppFunc_;
    int logToken_ = 0;
};

}  // namespace vantor::CoreFoundation
