/*
 * Builds a running application around a camera and lets a test move time by hand. SetUp starts
 * console capture, boots the launcher until it settles, then installs its own log handler and
 * prepares the camera manager. Step advances the manual clock before running the frame, so that
 * frame sees the new time. Count looks for a message in both the console capture and the handler's
 * lines.
 */
#pragma once
// A launcher (the application's routines run), a main camera with its manager driven by a
// third-person controller, and the log lines of both logs.
#include "../framework/LauncherFixture.h"
#include "assets/CameraManager.h"
#include "assets/TPSCameraController.h"
#include "engine/render/Camera.h"
#include "framework/boot/PlatformSetting.h"
#include "support/NullAssetsServices.h"

namespace avatarscenetest {

using namespace vantor;
using namespace vantor::CoreFoundation;

struct SceneFixture : boottest::LauncherFixture {
    void SetUp() override {
        LauncherFixture::SetUp();
        engine::Console::StartCapture();
        MakeLauncher();
        // A fatal failure here ends SetUp before the camera and log handler exist, and gtest then
        // skips the test body, which would dereference them.
        ASSERT_GT(RunUntilSettled(), 0);
        logs = std::make_shared<Capture>();
        Log::SetLogHandler(logs);
        Log::SetLogLevel(-1);
        if (auto* ps = Launcher::Platform()) ps->SetDebugLevel(Log::LogType(-1));
        camNode = engine::GameObject::Create("MainCamera");
        cam = camNode->AddComponent<engine::Camera>();
        manager = camNode->AddComponent<assets::CameraManager>();
        manager->mainCamera = true;
        manager->Prepare();
    }
    void TearDown() override {
        LauncherFixture::TearDown();
        engine::Console::StopCapture();
    }
    // One frame of dt seconds.
    void Step(double dt = 1.0 / 30) {
        ++frame;
        clock->Advance(dt);
        player.RunFrame();
    }
    struct Capture : ILogHandler {
        std::vector<std::string> lines;
        void Info(const std::string& m, uint32_t) override { lines.push_back(m); }
        void Warning(const std::string& m) override { lines.push_back(m); }
        void Error(const std::string& m) override { lines.push_back(m); }
        void Exception(const std::exception& e) override { lines.push_back(e.what()); }
    };
    // Matches whole messages. One that reaches both logs counts twice, so an expected 1 also means
    // it appeared in a single log.
    int Count(const std::string& line) const {
        int n = 0;
        for (auto& e : engine::Console::Captured()) n += e.message == line;
        for (auto& l : logs->lines) n += l == line;
        return n;
    }

    vantor::testing::NullAssetsServices assetsServices;
    std::shared_ptr<Capture> logs;
    engine::GameObject* camNode = nullptr;
    engine::Camera* cam = nullptr;
    assets::CameraManager* manager = nullptr;
};

}  // namespace avatarscenetest
