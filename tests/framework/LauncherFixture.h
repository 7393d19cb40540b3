#pragma once
// A clean engine and framework state per test, a launcher on a root node, and a trace.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/RuntimeState.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Console.h"
#include "engine/player/Player.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/EngineTypes.h"
#include "framework/FrameworkStates.h"
#include "framework/boot/App.h"
#include "framework/helpers/CoreUtility.h"
#include "framework/boot/Launcher.h"
#include "framework/log/Log.h"
#include "framework/log/Profiler.h"
#include "support/FakeServices.h"

namespace boottest {

using namespace vantor;
using namespace vantor::CoreFoundation;
using engine::Routine;

inline std::vector<std::string>& Trace() {
    static std::vector<std::string> t;
    return t;
}
inline void T(std::string s) { Trace().push_back(std::move(s)); }

// An application whose steps and hooks record themselves; the steps can be replaced.
class TraceApp : public AppBase {
public:
    std::function<Routine()> preparing, initializing;
    std::function<void()> onShutdown;

protected:
    Routine OnPreparing() override {
        T("OnPreparing");
        return preparing ? preparing() : AppBase::OnPreparing();
    }
    Routine OnInitializing() override {
        T("OnInitializing");
        return initializing ? initializing() : AppBase::OnInitializing();
    }
    void OnInitialized() override { T("OnInitialized"); }
    void OnUpdate() override {
        T("OnUpdate");
        AppBase::OnUpdate();
    }
    void OnLateUpdate() override {
        T("OnLateUpdate");
        AppBase::OnLateUpdate();
    }
    void OnFixedUpdate() override { T("OnFixedUpdate"); }
    void OnPause(bool p) override { T(p ? "OnPause(1)" : "OnPause(0)"); }
    void OnShutdown() override {
        T(std::string("OnShutdown shuttingdown=") + (isShuttingdown() ? "1" : "0"));
        if (onShutdown) onShutdown();
    }
};

class LauncherFixture : public ::testing::Test {
public:
    // Each SetUp runs in framework states of its own, so that a test may start over (TearDown,
    // SetUp) with a fresh launcher, application and log.
    void SetUp() override {
        states = std::make_unique<engine::Runtime>(std::initializer_list<engine::StateList>{FrameworkStates()});
        engine::RegisterEngineTypes();
        clock = engine::Time::UseManualClock();
        Trace().clear();
        services = std::make_unique<vantor::testing::FakeAppServices>();
    }
    void TearDown() override {
        engine::RoutineScheduler::Main().StopEverything();
        services.reset();
        engine::Time::UseManualClock();
        states.reset();
    }

    std::unique_ptr<engine::Runtime> states;

    // A launcher on a root node whose factory makes a TraceApp (kept in `app`).
    std::unique_ptr<vantor::testing::FakeAppServices> services;

    Launcher* MakeLauncher(bool withApp = true) {
        node = engine::GameObject::Create("App");
        launcher = node->AddComponent<Launcher>();
        if (withApp)
            launcher->SetMakeAppFunc([this] {
                auto a = std::make_unique<TraceApp>();
                app = a.get();
                configure(*a);
                return std::unique_ptr<App>(std::move(a));
            });
        else launcher->SetMakeAppFunc([] { return std::unique_ptr<App>(); });
        return launcher;
    }
    void Frame() {
        ++frame;
        clock->Advance(1.0 / 30);
        player.RunFrame();
    }
    // Frames until the application is initialised or start-up has failed (at most n).
    int RunUntilSettled(int n = 20) {
        for (int i = 0; i < n; ++i) {
            Frame();
            if (App::IsInitialized() || failed) return frame;
        }
        return -1;
    }
    std::string F(const std::string& s) const { return "f" + std::to_string(frame) + " " + s; }

    std::shared_ptr<engine::ManualClock> clock;
    engine::Player player;
    engine::GameObject* node = nullptr;
    Launcher* launcher = nullptr;
    TraceApp* app = nullptr;
    std::function<void(TraceApp&)> configure = [](TraceApp&) {};
    int frame = 0;
    bool failed = false;
};

}  // namespace boottest
