#pragma once
// A launcher on a boot scene, the scene and camera managers' hooks installed, and content packed
// by the real packer into the built-in bundle folder.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../framework/LauncherFixture.h"
#include "AssetTestSupport.h"
#include "assets/AssetBundleLoader.h"
#include "assets/BundlePacker.h"
#include "assets/CameraManager.h"
#include "assets/FrameworkServices.h"
#include "assets/SceneManager.h"
#include "assets/SimpleBundleLoader.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"
#include "framework/boot/PlatformSetting.h"

namespace scenecamtest {

namespace fs = std::filesystem;
using namespace vantor;
using namespace vantor::CoreFoundation;
namespace va = vantor::assets;

struct SceneCameraFixture : boottest::LauncherFixture {
    void SetUp() override {
        LauncherFixture::SetUp();
        // The asset layer's components, as the client registers them at start-up.
        va::SceneRoot::StaticType();
        va::CameraManager::StaticType();
        // The real scene service in place of the fixture's fake one.
        AppServices with = AppServices::Current();
        with.scenes = &sceneService;
        AppServices::Install(with);
        engine::Console::StartCapture();
        root = fs::temp_directory_path() / ("vantor_scenecam_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        engine::Application::SetStreamingAssetsPath((root / "streaming").string());
        engine::Application::SetPersistentDataPath((root / "persist").string());
        clock->Advance(1);  // bundle ticks of 0 mean "closed"
        player.onInput = [] { va::AssetManager::Update(); };
    }
    void TearDown() override {
        engine::RoutineScheduler::Main().StopEverything();
        engine::AssetBundle::UnloadAllAssetBundles(true);
        engine::AssetStore::Clear();
        LauncherFixture::TearDown();
        engine::Console::StopCapture();
        fs::remove_all(root);
    }
    void Write(const std::string& rel, const std::string& text) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel, std::ios::binary) << text;
    }
    void PackContent() {
        va::BundlePacker::Options o;
        o.contentDir = (root / "content").string();
        o.outDir = (root / "streaming").string();
        va::BundlePacker::Pack(o);
        va::AssetManager::SetLoader(std::make_shared<va::AssetBundleLoader>());
        va::AssetManager::SetLoadConcurrency(25);
    }
    // The boot scene: the launcher's node and a main camera node with a "UICamera" sibling below
    // one parent.
    void Boot() {
        engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("Boot"));
        MakeLauncher();
        rig = engine::GameObject::Create("Rig");
        auto* camNode = engine::GameObject::Create("MainCamera");
        camNode->transform()->SetParent(rig->transform(), false);
        cam = camNode->AddComponent<engine::Camera>();
        manager = camNode->AddComponent<va::CameraManager>();
        manager->mainCamera = true;
        auto* uiNode = engine::GameObject::Create("UICamera");
        uiNode->transform()->SetParent(rig->transform(), false);
        uiCam = uiNode->AddComponent<engine::Camera>();
    }
    // Lines written through Log from now on (the launcher installs a queued handler at start-up).
    struct Capture : ILogHandler {
        std::vector<std::string> lines;
        void Info(const std::string& m, uint32_t) override { lines.push_back(m); }
        void Warning(const std::string& m) override { lines.push_back(m); }
        void Error(const std::string& m) override { lines.push_back(m); }
        void Exception(const std::exception& e) override { lines.push_back(e.what()); }
    };
    void CaptureLog() {
        logs = std::make_shared<Capture>();
        Log::SetLogHandler(logs);
        // The platform settings apply their level every frame and leave warnings out.
        Log::SetLogLevel(-1);
        if (auto* ps = Launcher::Platform()) ps->SetDebugLevel(CoreFoundation::Log::LogType(-1));
    }
    int Count(const std::string& needle) const {
        int n = 0;
        for (auto& e : engine::Console::Captured())
            if (e.message.find(needle) != std::string::npos) ++n;
        if (logs)
            for (auto& l : logs->lines)
                if (l.find(needle) != std::string::npos) ++n;
        return n;
    }
    std::shared_ptr<Capture> logs;

    fs::path root;
    va::SceneManagerService sceneService;
    vantor::testing::NullAssetsServices assetsServices;
    engine::GameObject* rig = nullptr;
    engine::Camera* cam = nullptr;
    engine::Camera* uiCam = nullptr;
    va::CameraManager* manager = nullptr;
};

}  // namespace scenecamtest
