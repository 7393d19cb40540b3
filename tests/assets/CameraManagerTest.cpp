#include "SceneCameraFixture.h"
#include "app/host/Lua.h"
#include "app/host/LuaBinder.h"
#include "assets/NavMeshHelper.h"
#include "engine/render/GL.h"
#include "engine/script/LuaValueTypes.h"

namespace scenecamtest {
namespace {

using va::CameraManager;

struct Controller : va::CameraController {
    std::vector<std::string> log;
    void OnUpdating() override { log.push_back("update"); }
    void OnLateUpdating() override { log.push_back("late"); }
    void SetYaw(float v) override { log.push_back("yaw " + std::to_string(int(v))); }
    void SetPitch(float v) override { log.push_back("pitch " + std::to_string(int(v))); }
    void SetZoom(float v) override { log.push_back("zoom " + std::to_string(int(v))); }
};

struct Effect : va::ImageEffect {
    std::vector<std::string>* log;
    Effect(std::string name, std::vector<std::string>* l, int prio = -1) : ImageEffect(std::move(name)), log(l) {
        Priority = prio;
    }
    void Note(const char* what) { log->push_back(Name + " " + what); }
    void OnInitialize() override { Note("init"); }
    void OnShutdown() override { Note("shutdown"); }
    void OnPreCull() override { Note("precull"); }
    void OnPreRender() override { Note("prerender"); }
    void OnPostRender() override { Note("postrender"); }
    void OnRenderImage(engine::RenderTexture* src, engine::RenderTexture* dst) override {
        reads.push_back(src);
        writes.push_back(dst);
        inUse.push_back(engine::RenderTexture::temporaryInUse());
        wireframe = engine::GL::wireframe();
        Note("image");
    }
    std::vector<engine::RenderTexture*> reads, writes;
    std::vector<int> inUse;
    bool wireframe = false;
};

struct CameraManagerFixture : SceneCameraFixture {
    void Settle() {
        Boot();
        ASSERT_GT(RunUntilSettled(), 0);
    }
};

TEST_F(CameraManagerFixture, TheMainCameraIsTakenAtTheStartUpVote) {
    Boot();
    struct Render final : va::ICameraRenderService {
        int prepared = 0;
        engine::Object* FindShader(const std::string& n) override {
            return n == "Game/Scene/Standard/BlendAlpha" ? engine::GameObject::Create("shader") : nullptr;
        }
        void MainCameraChanged() override { ++prepared; }
    } render;
    int& prepared = render.prepared;
    va::AssetsServices::Install({&render, &assetsServices.shaders});
    EXPECT_EQ(CameraManager::Main(), nullptr);  // waits for the vote
    EXPECT_EQ(CameraManager::MainCamera(), nullptr);
    ASSERT_GT(RunUntilSettled(), 0);
    EXPECT_EQ(CameraManager::Main(), manager);
    EXPECT_EQ(CameraManager::MainCamera(), cam);
    EXPECT_EQ(CameraManager::UICamera(), uiCam);
    EXPECT_EQ(manager->Camera(), cam);
    EXPECT_EQ(prepared, 1);
    ASSERT_NE(manager->processor(), nullptr);
    EXPECT_FALSE(manager->processor()->enabled());
    EXPECT_NE(manager->GetHidePlayerOccParams()->shaderHideOccScene, nullptr);

    // A second main manager made later prepares at once and stays secondary.
    CaptureLog();
    auto* second = engine::GameObject::Create("Second");
    second->AddComponent<engine::Camera>();
    second->SetActive(false);
    auto* m2 = second->AddComponent<CameraManager>();
    m2->mainCamera = true;
    second->SetActive(true);
    EXPECT_EQ(CameraManager::Main(), manager);
    EXPECT_EQ(Count("The main camera already exists."), 1);

    // A destroyed main manager counts as absent: the engine's main camera answers.
    engine::DestroyImmediate(manager->gameObject());
    EXPECT_EQ(CameraManager::Main(), nullptr);
    second->set_tag("MainCamera");
    EXPECT_EQ(CameraManager::MainCamera(), second->GetComponent<engine::Camera>());
    va::AssetsServices::Install({&assetsServices.cameraRender, &assetsServices.shaders});  // ours goes with this scope
}

TEST_F(CameraManagerFixture, StartUpFailsWithoutAMainCamera) {
    Boot();
    manager->mainCamera = false;
    CaptureLog();
    bool done = false;
    for (int i = 0; i < 20 && !done; ++i) {
        Frame();
        done = App::IsInitialized() || Count("The main camera is not set.") > 0;
    }
    EXPECT_FALSE(App::IsInitialized());
    EXPECT_GT(Count("The main camera is not set."), 0);
}

TEST_F(CameraManagerFixture, ScreenPointToRayAppliesTheRenderScale) {
    Settle();
    engine::Screen::SetResolution(200, 100);
    cam->fieldOfView = 90;
    manager->SetRenderSetting(true, 0.6f);
    EXPECT_TRUE(manager->isRenderTex());
    engine::Ray scaled = manager->ScreenPointToRay({100, 200, 5});
    engine::Ray direct = cam->ScreenPointToRay({60, 120, 5});
    EXPECT_EQ(scaled.origin, direct.origin);
    EXPECT_EQ(scaled.direction, direct.direction);
}

TEST_F(CameraManagerFixture, ObserveLocationClampsMarksDirtyAndFeedsTheController) {
    Settle();
    manager->curveObservePitch = engine::AnimationCurve::Linear(0, 0, 1, 10);
    manager->curveObserveZoom = engine::AnimationCurve::Linear(0, 2, 1, 4);
    manager->SetObservePitchRange(3);
    manager->SetObservePitchOffset(5);
    manager->SetObserveZoomRange(10);

    // No controller: the flag stays for the first frame after one is installed and enabled.
    manager->UpdateObserveLocation();
    EXPECT_TRUE(manager->observeLocationDirty());
    Controller ctl;
    manager->SetController(&ctl);
    EXPECT_EQ(ctl.Manager, manager);
    Frame();
    EXPECT_TRUE(ctl.log.empty());  // not enabled
    ctl.IsEnabled = true;
    Frame();
    // 0.5 on the curves: pitch 5 * 3 + 5, zoom 3 * 10 + 0.
    EXPECT_EQ(ctl.log, (std::vector<std::string>{"pitch 20", "zoom 30", "update", "late"}));
    EXPECT_FALSE(manager->observeLocationDirty());

    manager->SetObserveLocation(1.7f);
    EXPECT_FLOAT_EQ(manager->ObserveLocation(), 1.0f);
    EXPECT_TRUE(manager->observeLocationDirty());
    manager->UpdateObserveLocation();
    manager->SetObserveLocation(1.7f);  // compared with the stored, clamped value
    EXPECT_TRUE(manager->observeLocationDirty());
    manager->UpdateObserveLocation();
    manager->SetObserveLocation(1.0f);
    manager->SetObservePitchRange(3);
    EXPECT_FALSE(manager->observeLocationDirty());
    EXPECT_FLOAT_EQ(manager->GetObserveLocationPitch(), 35.0f);
    EXPECT_FLOAT_EQ(manager->GetObserveLocationZoom(), 40.0f);

    ctl.log.clear();
    manager->UpdateCameraPos();
    EXPECT_EQ(ctl.log, (std::vector<std::string>{"late"}));
    manager->SetController(nullptr);
}

TEST_F(CameraManagerFixture, TheImageChainRunsInPriorityOrderThroughTemporaries) {
    Settle();
    std::vector<std::string> log;
    Effect c("C", &log, 3), a("A", &log, 1), b("B", &log, 2), off("Off", &log, 0);
    off.IsEnabled = false;
    for (Effect* e : {&c, &a, &b, &off}) manager->AddImageEffect(e);
    manager->AddImageEffect(&a);  // already in the chain
    EXPECT_EQ(log, (std::vector<std::string>{"C init", "A init", "B init", "Off init"}));
    EXPECT_EQ(manager->GetImageEffect("B"), &b);
    EXPECT_EQ(manager->GetImageEffect("b"), nullptr);

    manager->processor()->set_enabled(true);
    Frame();  // sorts the chain
    log.clear();
    engine::RenderTexture target(200, 100);
    cam->targetTexture = &target;
    manager->WireFrame = true;
    cam->Render();
    EXPECT_TRUE(a.wireframe);
    EXPECT_FALSE(engine::GL::wireframe());  // turned off after the camera rendered
    cam->targetTexture = nullptr;
    EXPECT_EQ(log, (std::vector<std::string>{"A precull", "B precull", "C precull", "A prerender", "B prerender",
                                             "C prerender", "A image", "B image", "C image", "C postrender",
                                             "B postrender", "A postrender"}));
    // The first reads the source, the last writes the destination; two temporaries in between,
    // each released once its reader ran (the source itself is one too).
    ASSERT_EQ(a.reads.size(), 1u);
    EXPECT_EQ(a.writes[0], b.reads[0]);
    EXPECT_EQ(b.writes[0], c.reads[0]);
    EXPECT_NE(a.writes[0], b.writes[0]);
    EXPECT_EQ(c.writes[0], &target);
    EXPECT_EQ(a.writes[0]->width(), a.reads[0]->width());
    EXPECT_EQ(c.inUse[0], 2);  // the source and B's output; A's output is back
    EXPECT_EQ(engine::RenderTexture::temporaryInUse(), 0);
    EXPECT_TRUE(off.reads.empty());

    log.clear();
    EXPECT_TRUE(manager->RemoveImageEffect("A"));
    EXPECT_FALSE(manager->RemoveImageEffect("A"));
    EXPECT_FALSE(manager->RemoveImageEffect(nullptr));
    EXPECT_EQ(log, (std::vector<std::string>{"A shutdown"}));
    log.clear();
    engine::DestroyImmediate(manager->gameObject());
    EXPECT_EQ(log, (std::vector<std::string>{"Off shutdown", "B shutdown", "C shutdown"}));
}

// The client's binder on a fresh interpreter; the test shuts it down.
void StartLua() {
    std::ifstream in(std::string(VANTOR_SOURCE_DIR) + "/src/engine/script/lua/VantorBase.lua");
    static std::string base;
    base.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    app::Lua::Prepare();
    std::string bound = app::LuaBinder::Bind();
    app::Lua::FileReader = [](const std::string& n) -> std::optional<std::string> {
        if (n == "VantorBase.lua") return base;
        return std::nullopt;
    };
    app::Lua::Initialize();
    app::Lua::Execute(bound);
}

TEST_F(CameraManagerFixture, ScriptsReachTheMainManager) {
    Settle();
    StartLua();
    EXPECT_NO_THROW(app::Lua::Execute(R"(
        local m = CameraManager.Main
        assert(m ~= nil and m.Camera == CameraManager.MainCamera)
        m.ObserveLocation = 1.7
        assert(m.ObserveLocation == 1)
        assert(m.HidePlayerOccParams.hideOccFadeTime == 2)
        m:SetRenderSetting(true, 0.5)
    )"));
    app::Lua::Shutdown();
    EXPECT_FLOAT_EQ(manager->scale(), 0.5f);
}

TEST_F(CameraManagerFixture, ScriptRaysMatchTheManagersOwn) {
    Settle();
    manager->SetRenderSetting(true, 0.5f);
    StartLua();
    app::Lua::Execute(R"(
        function castRay(x, y) return CameraManager.Main:ScreenPointToRay(Vector3.New(x, y, 0)) end
        function castInCoroutine(x, y)
            local co = coroutine.create(function() return castRay(x, y):GetPoint(10) end)
            local ok, p = coroutine.resume(co)
            assert(ok, p)
            return {p}
        end
        function castRayOut(x, y) return {castRay(x, y)} end
        local r = Ray.New(Vector3.New(1, 2, 3), Vector3.New(0, 0, 5))
        assert(r.direction.z == 1 and r:GetPoint(2).z == 5)
        r.direction = Vector3.New(0, 3, 0)
        assert(r.direction.y == 1 and r.origin.x == 1)
    )");
    for (engine::Vector3 p : {engine::Vector3(0, 0, 0), engine::Vector3(100, 50, 0), engine::Vector3(640, 360, 0)}) {
        engine::Ray want = manager->ScreenPointToRay(p);
        engine::Ray got = engine::VariantTraits<engine::Ray>::From(
            app::Lua::Call(app::Lua::GetFunction("castRayOut"), {engine::Variant(p.x), engine::Variant(p.y)}));
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(got.origin[i], want.origin[i], 1e-4f);
            EXPECT_NEAR(got.direction[i], want.direction[i], 1e-4f);
        }
        engine::Vector3 at =
            app::Lua::Call(app::Lua::GetFunction("castInCoroutine"), {engine::Variant(p.x), engine::Variant(p.y)})
                .AsVector3();
        EXPECT_NEAR(engine::Vector3::Distance(at, want.GetPoint(10)), 0, 1e-3f);
    }
    app::Lua::Shutdown();
}

TEST_F(CameraManagerFixture, ScriptsShareTheImageChainControllerAndTargetSlot) {
    Settle();
    StartLua();
    std::vector<std::string> log;
    auto effect = std::make_shared<Effect>("Blur", &log);
    std::weak_ptr<Effect> weak = effect;
    auto controller = std::make_shared<Controller>();
    app::Lua::Execute(R"(
        function addTwice(e)
            local m = CameraManager.Main
            m:AddImageEffect(e)
            m:AddImageEffect(e)
            assert(m:GetImageEffect("Missing") == nil)
            return {m:GetImageEffect("Blur")}
        end
        function install(c)
            CameraManager.Main.Controller = c
            return {CameraManager.Main.Controller}
        end
        function listen() CameraManager.Main.TargetChange = function(t) targetChanged = (t == nil) end end
        function removeBlur() return {CameraManager.Main:RemoveImageEffect("Blur")} end
    )");
    engine::Variant got = app::Lua::Call(app::Lua::GetFunction("addTwice"),
                                         {engine::VariantTraits<std::shared_ptr<va::ImageEffect>>::To(effect)});
    EXPECT_EQ(got.AsSystem().ptr.get(), static_cast<va::ImageEffect*>(effect.get()));
    EXPECT_EQ(log, (std::vector<std::string>{"Blur init"}));
    EXPECT_EQ(manager->GetImageEffect("Blur"), effect.get());

    // The chain keeps a script's effect alive until it is removed.
    got = engine::Variant();
    effect.reset();
    app::Lua::Execute("collectgarbage() collectgarbage()");
    ASSERT_FALSE(weak.expired());
    EXPECT_TRUE(app::Lua::Call(app::Lua::GetFunction("removeBlur"), {}).AsBool());
    app::Lua::Execute("collectgarbage() collectgarbage()");
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(log.back(), "Blur shutdown");

    engine::Variant c = app::Lua::Call(app::Lua::GetFunction("install"),
                                       {engine::VariantTraits<std::shared_ptr<va::CameraController>>::To(controller)});
    EXPECT_EQ(c.AsSystem().ptr.get(), static_cast<va::CameraController*>(controller.get()));
    EXPECT_EQ(manager->Controller(), controller.get());
    EXPECT_EQ(controller->Manager, manager);

    app::Lua::CallNoRet("listen");
    ASSERT_TRUE(bool(manager->TargetChange));
    manager->TargetChange(nullptr);
    EXPECT_NO_THROW(app::Lua::Execute("assert(targetChanged == true)"));
    manager->TargetChange = nullptr;
    manager->SetController(static_cast<va::CameraController*>(nullptr));
    app::Lua::Shutdown();
}

// The navigation helper shares the Lua host of these tests.
TEST_F(CameraManagerFixture, ScriptsReadTheNavigationTriangulation) {
    Settle();
    engine::NavMeshTriangulation tris;
    tris.vertices = {{0, 1, 0}, {10, 2, 0}, {0, 3, 10}, {10, 4, 10}};
    tris.indices = {0, 1, 2, 1, 3, 2};
    tris.areas = {0, 0};
    va::NavMeshHelper::Initialize(tris);
    StartLua();
    EXPECT_NO_THROW(app::Lua::Execute(R"(
        local t = NavMeshHelper.NavMeshTriangulation
        assert(#t.vertices == 4 and #t.indices == 6 and #t.areas == 2)
        assert(t.vertices[4].x == 10 and t.vertices[4].y == 4 and t.vertices[4].z == 10)
        local want = {0, 1, 2, 1, 3, 2}
        for i = 1, 6 do assert(t.indices[i] == want[i], i) end
    )"));
    va::NavMeshHelper::Release();
    EXPECT_NO_THROW(app::Lua::Execute("assert(#NavMeshHelper.NavMeshTriangulation.vertices == 0)"));
    app::Lua::Shutdown();
}

TEST_F(CameraManagerFixture, TheManagerIsRegisteredForScripts) {
    const engine::TypeInfo* t = engine::TypeRegistry::Instance().Find("CameraManager");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->IsSubclassOf(engine::Behaviour::StaticType()));
    EXPECT_NE(engine::TypeRegistry::Instance().Find("HidePlayerOccParams"), nullptr);
}

}  // namespace
}  // namespace scenecamtest
