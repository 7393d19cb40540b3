/*
 * Gives each test a Lua host with the app's bindings, while the UI, picking and world behind it
 * are fakes. SetUp installs those services, starts the host and then the input handler. A test
 * passes touches to Frame, which steps the manual clock and runs one update, and reads what its
 * script noted through TakeLog.
 */
#pragma once
// A Lua host with the input types bound, and a frame driver in the player's order, for the input
// handler, click-effect and overlay suites.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/input/InputHandler.h"
#include "support/FakeGameAppServices.h"
#include "app/host/Lua.h"
#include "app/host/LuaBinder.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TagManager.h"
#include "engine/script/LuaFileUtils.h"
#include "engine/script/LuaLog.h"
#include "framework/input/InputManager.h"
#include "framework/log/Log.h"

namespace vantor::testing_input {

// A file that cannot be opened reads as an empty string, not as an error.
inline std::string ReadSource(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class InputScriptFixture : public ::testing::Test {
protected:
    void SetUp() override {
        clock = engine::Time::UseManualClock();
        // With 1000 pixels a side, x = 250 is a quarter of the way across.
        engine::Screen::SetResolution(1000, 1000);
        app::GameAppServices services;
        services.ui = &ui;
        services.pick = &pick;
        services.world = &world;
        app::GameAppServices::Install(services);
        base = ReadSource(std::filesystem::path(VANTOR_SOURCE_DIR) / "src/engine/script/lua/VantorBase.lua");
        app::Lua::Prepare();
        std::string text = app::LuaBinder::Bind();
        // The reader is set before Initialize, which asks it for the base script. No other name is
        // served.
        app::Lua::FileReader = [this](const std::string& n) -> std::optional<std::string> {
            if (n == "VantorBase.lua") return base;
            return std::nullopt;
        };
        app::Lua::Initialize();
        app::Lua::Execute(text);
        // Note('a') and then Note('b') leave "a;b;". GetLog wraps the text in a table because a
        // typed Call takes its result from a table and refuses a bare value.
        app::Lua::Execute("log = '' function GetLog() return {log} end function Note(s) log = log .. s .. ';' end");
        app::InputHandler::Initialize();
    }
    void TearDown() override {
        app::Lua::Shutdown();
        app::GameAppServices::Clear();
        engine::TagManager::Reset();
        engine::Time::UseManualClock();
    }
    // One frame in the player's order: input, the recogniser, then the handler's end-of-update step.
    void Frame(double dt, std::vector<engine::InputEvent> events = {}) {
        // Injected before ApplyFrame, so the touches belong to this frame and not the next.
        if (!events.empty()) engine::Input::InjectFrame(0, std::move(events));
        clock->Advance(dt);
        engine::Time::BeginFrame();
        engine::Input::ApplyFrame();
        CoreFoundation::Inputs::InputManager::Update();
        app::InputHandler::ExInputUpdate();
        engine::Time::EndFrame();
    }
    // The script log, taken and cleared.
    std::string TakeLog() {
        std::string s = app::Lua::Call<std::string>("GetLog");
        // Cleared after the read, so each call returns just what was noted since the last one.
        app::Lua::Execute("log = ''");
        return s;
    }
    std::shared_ptr<engine::ManualClock> clock;
    vantor::testing::FakeUI ui;
    vantor::testing::FakePick pick;
    vantor::testing::FakeWorld world;
    std::string base;
};

inline engine::InputEvent Finger(int finger, engine::TouchPhase phase, float x, float y) {
    return engine::InputEvent::TouchAt(finger, phase, {x, y});
}

}  // namespace vantor::testing_input
