// The client on packed content with the quality presets: start-up applies the rated or stored
// level; the script's `QualitySetting` scales the main camera, stops bone chains, hides tagged
// detail and refreshes bloom; `CaptureScreen` hands the final frame over and takes it back.
#include "ClientRunSupport.h"

#include "app/host/Lua.h"
#include "assets/CameraManager.h"
#include "assets/SceneManager.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "render/RenderServices.h"
#include "render/bones/DynamicBone.h"
#include "services/QualitySetting.h"
#include "services/modules/UtilProxy.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;
using assets::CameraManager;
using engine::GameObject;

std::string Eval(const std::string& expr) {
    app::Lua::Execute("__probe = tostring(" + expr + ")");
    return app::Lua::lua()->GetTable("_G")->RawGet("__probe").AsString();
}

struct BloomProbe final : assets::ImageEffect {
    BloomProbe() : ImageEffect("Bloom") { IsEnabled = false; }  // refreshed only, never in the chain
    void OnRenderImage(engine::RenderTexture*, engine::RenderTexture*) override {}
    std::vector<std::pair<int, float>> calls;
    void Refresh(int key, float value) override { calls.emplace_back(key, value); }
};

class QualityCommand : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("vantor-quality-run-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        clientrun::Write(root / "content/settings.json",
                         R"({"format": "vantor-settings", "version": 1, "startScene": "Game",
                             "tags": ["HighQuality", "MiddleQuality"]})");
        std::string app = clientrun::kAppNode;
        app.replace(
            app.find(R"({"id": 2, "name": "UIRoot"})"), std::string(R"({"id": 2, "name": "UIRoot"})").size(),
            R"({"id": 2, "name": "UIRoot"}, {"id": 4, "name": "UICamera", "components": [{"type": "Camera"}]})");
        clientrun::Write(root / "content/scenes/Game.scene.json", R"({
          "format": "vantor-scene", "version": 1, "name": "Game",
          "objects": [)" + app + R"(
            {"id": 3, "name": "Camera", "tag": "MainCamera", "components": [
              {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]},
            {"id": 5, "name": "Grass", "tag": "HighQuality"},
            {"id": 6, "name": "Birds", "tag": "MiddleQuality"},
            {"id": 20, "name": "Tail", "components": [{"type": "DynamicBone", "fields": {"root": {"ref": 21}}}],
             "children": [
              {"id": 21, "name": "Tail0", "children": [
                {"id": 22, "name": "Tail1", "transform": {"position": [0, -1, 0]}}]}]}]})");
        clientrun::Write(root / "content/Lua/Main.lua", R"(
            WorldInterface = {}
            function WorldInterface.OnUpdate() end
            ready = true
            GameApp.EnterGame()
        )");
    }
    void TearDown() override { fs::remove_all(root); }

    clientrun::RunResult Run(const std::function<bool(int)>& step, bool pack = true, int frames = 200) {
        int n = 0;
        bool done = false;
        auto hook = [&] {
            if (done || !app::Lua::lua() || Eval("ready") != "true") return;
            if (!step(++n)) {
                done = true;
                engine::Application::Quit(0);
            }
        };
        auto r = pack ? clientrun::RunPacked(root, frames, hook) : clientrun::RunClient(root, frames, hook);
        EXPECT_TRUE(done) << "the run ended at frame " << n;
        EXPECT_EQ(r.code, 0) << r.err;
        return r;
    }
    fs::path root;
};

TEST_F(QualityCommand, StartUpAppliesTheLevelAndScriptsChangeIt) {
    auto bloom = std::make_shared<BloomProbe>();
    GameObject *grass = nullptr, *birds = nullptr, *tail = nullptr, *leafNode = nullptr;
    Run([&](int frame) {
        CameraManager* main = CameraManager::Main();
        if (frame == 1) {  // found while active, kept while hidden
            grass = GameObject::Find("Grass");
            birds = GameObject::Find("Birds");
            tail = GameObject::Find("Tail");
            leafNode = GameObject::Find("Tail1");
        }
        auto* bone = tail ? tail->GetComponent<render::DynamicBone>() : nullptr;
        engine::Transform* leaf = leafNode ? leafNode->transform() : nullptr;
        if (!main || !grass || !birds || !bone || !leaf) {
            ADD_FAILURE() << "the scene is not there: " << !main << !grass << !birds << !bone << !leaf;
            return false;
        }
        auto gate = [&] { return render::RenderServices::Current().boneQuality->BoneActive(*bone); };
        switch (frame) {
            case 1:
                // Start-up rated this desktop High and stored it.
                EXPECT_EQ(Eval("QualitySetting.GetQuality()"), "2");
                EXPECT_EQ(engine::PlayerPrefs::GetInt("QualitySetting", -1), 2);
                EXPECT_FALSE(main->isRenderTex());
                EXPECT_TRUE(gate());
                main->AddImageEffect(std::static_pointer_cast<assets::ImageEffect>(bloom));

                // Low: 0.6 into a texture, every chain stopped, both tagged sets hidden, stored.
                EXPECT_EQ(Eval("QualitySetting.SetQuality(0)"), "2");
                EXPECT_TRUE(main->isRenderTex());
                EXPECT_FLOAT_EQ(main->scale(), 0.6f);
                EXPECT_FALSE(gate());
                EXPECT_FALSE(grass->activeSelf());
                EXPECT_FALSE(birds->activeSelf());
                EXPECT_EQ(engine::PlayerPrefs::GetInt("QualitySetting", -1), 0);
                leaf->set_localPosition({0.5f, -1, 0});  // a running chain would put it back
                return true;
            case 2:
                EXPECT_FLOAT_EQ(leaf->localPosition().x, 0.5f);
                // Middle: 0.8; the high set stays hidden, the middle set comes back.
                EXPECT_EQ(Eval("QualitySetting.SetQuality(1)"), "0");
                EXPECT_FLOAT_EQ(main->scale(), 0.8f);
                EXPECT_FALSE(grass->activeSelf());
                EXPECT_TRUE(birds->activeSelf());
                EXPECT_FALSE(gate());  // no local player: no chain hangs below it
                // High in the same scene shows both again, at full scale.
                EXPECT_EQ(Eval("QualitySetting.SetQuality(2)"), "1");
                EXPECT_FALSE(main->isRenderTex());
                EXPECT_FLOAT_EQ(main->scale(), 1.f);
                EXPECT_TRUE(grass->activeSelf());
                EXPECT_TRUE(birds->activeSelf());
                EXPECT_TRUE(gate());
                {
                    using R = std::pair<int, float>;
                    EXPECT_EQ(bloom->calls, (std::vector<R>{{0, -1.f}, {0, -1.f}, {0, 1.f}}));
                }

                // After a scene load the sets are forgotten: High shows no node hidden by hand
                // (without the load it would show the grass it hid before).
                grass->SetActive(false);
                assets::SceneManager::Loaded().Invoke(assets::SceneManager::CurrentScene());
                EXPECT_FALSE(grass->activeSelf());
                services::QualitySetting::SetQuality(2);
                EXPECT_FALSE(grass->activeSelf());
                EXPECT_TRUE(birds->activeSelf());
                grass->SetActive(true);

                // The render-target handler puts a blit on the UI camera before its opaque pass.
                {
                    engine::Camera* ui = services::UtilProxy::UICamera();
                    if (!ui || !main->TargetChange) {
                        ADD_FAILURE() << "no UI camera or no render-target handler";
                        return false;
                    }
                    engine::RenderTexture rt(64, 64);
                    main->TargetChange(&rt);
                    EXPECT_EQ(ui->GetCommandBuffers(engine::CameraEvent::BeforeForwardOpaque).size(), 1u);
                    EXPECT_EQ(ui->clearFlags, engine::CameraClearFlags::SolidColor);
                    main->TargetChange(&rt);
                    EXPECT_EQ(ui->GetCommandBuffers(engine::CameraEvent::BeforeForwardOpaque).size(), 1u);
                    main->TargetChange(nullptr);
                    EXPECT_TRUE(ui->GetCommandBuffers(engine::CameraEvent::BeforeForwardOpaque).empty());
                    EXPECT_EQ(ui->clearFlags, engine::CameraClearFlags::Depth);
                }

                app::Lua::Execute("shots = {} CaptureScreen.Capture(function(rt) shots[#shots + 1] = rt end)");
                EXPECT_EQ(Eval("#shots"), "0");
                return true;
            case 3:
                // Called back at the end of the frame after the request.
                EXPECT_EQ(Eval("#shots"), "1");
                app::Lua::Execute(
                    "CaptureScreen.Release(shots[1]) "
                    "CaptureScreen.Capture(function(rt) shots[#shots + 1] = rt end)");
                return true;
            case 4:
                // The released copy was recycled for the next one.
                EXPECT_EQ(Eval("#shots"), "2");
                EXPECT_EQ(Eval("shots[1] == shots[2]"), "true");
                app::Lua::Execute("CaptureScreen.Release(shots[2])");
                // Stored for the next start; applied there as it is.
                engine::PlayerPrefs::SetInt("QualitySetting", 7);
                return false;
        }
        return false;
    });

    // The next start applies the stored level as it is: full scale, chains and detail on.
    Run(
        [&](int) {
            CameraManager* main = CameraManager::Main();
            EXPECT_EQ(Eval("QualitySetting.GetQuality()"), "7");
            EXPECT_FALSE(main->isRenderTex());
            EXPECT_TRUE(GameObject::Find("Grass")->activeSelf());
            EXPECT_TRUE(render::RenderServices::Current().boneQuality->BoneActive(
                *GameObject::Find("Tail")->GetComponent<render::DynamicBone>()));
            // From the script, Low stops the chains and is stored.
            EXPECT_EQ(Eval("QualitySetting.SetQuality(0)"), "7");
            EXPECT_FALSE(render::RenderServices::Current().boneQuality->BoneActive(
                *GameObject::Find("Tail")->GetComponent<render::DynamicBone>()));
            return false;
        },
        false);
    Run(
        [&](int) {
            EXPECT_EQ(Eval("QualitySetting.GetQuality()"), "0");
            EXPECT_FLOAT_EQ(CameraManager::Main()->scale(), 0.6f);
            return false;
        },
        false);
}

}  // namespace
