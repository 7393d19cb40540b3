// The client on packed content, steered by its script: the `Util` module's camera steering, main
// camera and tweens; its preferences, files, HTTP and UI helpers; and `StoryCameraCtrl` taking the
// camera for a story and giving it back. Each test drives the run's script from its frame hook.
#include <thread>

#include "ClientRunSupport.h"

#include "app/host/Lua.h"
#include "engine/animation/Animation.h"
#include "assets/CameraManager.h"
#include "assets/TPSCameraController.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/runtime/Application.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "framework/input/InputManager.h"
#include "services/modules/UtilProxy.h"
#include "support/TestHttpServer.h"
#include "ui/hud/UIObjectImage.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;
using assets::CameraManager;
using assets::TPSCameraController;

// A controller of another kind than the third-person one.
struct ForeignController final : assets::CameraController {
    // The bodies are empty because the tests only need a controller that is not a
    // TPSCameraController.
    void SetYaw(float) override {}
    void SetPitch(float) override {}
    void SetZoom(float) override {}
};

// Takes a single Lua expression, not statements, and gives its value as text, so nil becomes "nil"
// and a boolean "true" or "false". The value passes through the global __probe, which each call
// overwrites.
std::string Eval(const std::string& expr) {
    app::Lua::Execute("__probe = tostring(" + expr + ")");
    return app::Lua::lua()->GetTable("_G")->RawGet("__probe").AsString();
}
// The error a chunk raises, without its position, or "ok".
std::string ErrorOf(const std::string& code) {
    // The code runs as a function body under pcall, so it may hold several statements, and what it
    // did before the error stays done. The pattern takes off a leading position such as [string
    // "x"]:1: and the brackets around gsub drop its second result, the number of replacements.
    return Eval("(function() local ok, e = pcall(function() " + code +
                " end) return ok and 'ok' or (tostring(e):gsub('^%[string [^%]]*%]:%d+: ', '')) end)()");
}

// Writes a small content folder for each test and runs the client on it with the test's step
// function as the frame hook.
class UtilCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together, so neither a parallel process nor another test of
        // this fixture shares the folder.
        root = fs::temp_directory_path() / ("vantor-util-run-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        clientrun::Write(root / "content/settings.json",
                         R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
        // A copy, because the node is changed by exact text. If the shared node's spelling of
        // UIRoot changes, find gives npos and replace throws std::out_of_range.
        std::string app = clientrun::kAppNode;
        // The UI camera sits below the launcher's node.
        app.replace(
            app.find(R"({"id": 2, "name": "UIRoot"})"), std::string(R"({"id": 2, "name": "UIRoot"})").size(),
            R"({"id": 2, "name": "UIRoot"}, {"id": 4, "name": "UICamera", "components": [{"type": "Camera"}]})");
        clientrun::Write(root / "content/scenes/Game.scene.json", R"({
          "format": "vantor-scene", "version": 1, "name": "Game",
          "objects": [)" + app + R"(
            {"id": 3, "name": "Camera", "tag": "MainCamera", "components": [
              {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]}]})");
        // The global ready is what Run waits for. OnUpdate is empty because the tests steer the
        // client from the hook, not from the script.
        clientrun::Write(root / "content/Lua/Main.lua", R"(
            WorldInterface = {}
            function WorldInterface.OnUpdate() end
            ready = true
            GameApp.EnterGame()
        )");
    }
    void TearDown() override { fs::remove_all(root); }

    // Runs the client; `step` gets each frame's number once the script is up and answers false
    // when the test is done (the run then quits).
    clientrun::RunResult Run(const std::function<bool(int)>& step, int frames = 400) {
        // Counts only the frames in which the script is up, so step sees 1 first, however many
        // frames the start takes.
        int n = 0;
        bool done = false;
        auto r = clientrun::RunPacked(root, frames, [&] {
            // The order matters: Eval needs a Lua state, which may not exist in the first frames.
            // Checking done first keeps step from being called again in frames that still come
            // after Quit.
            if (done || !app::Lua::lua() || Eval("ready") != "true") return;
            if (!step(++n)) {
                done = true;
                // Quits with code 0, so the tests can take another exit code as a failure of the
                // client.
                engine::Application::Quit(0);
            }
        });
        // Fails when the frames run out before step answered false; without it, a test whose later
        // checks were never reached would pass.
        EXPECT_TRUE(done) << "the run ended at frame " << n;
        return r;
    }
    fs::path root;
};

// Frame 1 steers the camera and starts the tweens, frame 60 checks where they ended and then takes
// the camera away. What both frames need is declared outside the hook.
TEST_F(UtilCommand, SteeringMainCameraAndTweens) {
    std::shared_ptr<TPSCameraController> other;
    ui::UIObjectImage* objimg = nullptr;
    auto r = Run([&](int frame) {
        CameraManager* main = CameraManager::Main();
        // Guarded because the main camera is destroyed in the last step.
        engine::Camera* cam = main ? main->Camera() : nullptr;
        switch (frame) {
            case 1: {
                // Start-up installed the shared controller.
                EXPECT_EQ(main->Controller(), services::UtilProxy::MainCameraController().get());
                // Making a controller hands out the one that already drives the camera, not a
                // second one.
                EXPECT_EQ(Eval("Util.MakeTPSCameraController() == CameraManager.Main.Controller"), "true");
                EXPECT_EQ(Eval("Util.UICamera.gameObject.name"), "UICamera");
                EXPECT_EQ(Eval("Util.GetMainCamera() == CameraManager.Main.Camera"), "true");

                // Each row has the near plane before the call and both planes after it. The rows
                // fit a near plane held within 0.1 to 10 and a far plane of at least near + 10 and
                // at most 500: asking for 3 with near 0.3 gives 10.3, and with near 20 gives 10
                // and 20.
                struct Clip {
                    const char* call;
                    float nearIn, near, far;
                } clips[] = {{"Util.SetCameraFarClip(3)", 0.3f, 0.3f, 10.3f},
                             {"Util.SetCameraFarClip(3)", 20, 10, 20},
                             {"Util.SetCameraFarClip(900)", 0.01f, 0.1f, 500},
                             {"Util.SetCameraFarClip(200)", 1, 1, 200}};
                for (const Clip& c : clips) {
                    // Set again for each row, because the call itself corrects the near plane.
                    cam->nearClipPlane = c.nearIn;
                    app::Lua::Execute(c.call);
                    EXPECT_FLOAT_EQ(cam->nearClipPlane, c.near) << c.call << " near " << c.nearIn;
                    EXPECT_FLOAT_EQ(cam->farClipPlane, c.far) << c.call << " near " << c.nearIn;
                }
                // The field of view is held within 15 to 75; a value between them passes
                // unchanged.
                for (auto [in, out] : {std::pair{100.f, 75.f}, {5.f, 15.f}, {40.f, 40.f}}) {
                    app::Lua::Execute("Util.SetCameraFieldOfView(" + std::to_string(in) + ")");
                    EXPECT_FLOAT_EQ(cam->fieldOfView, out) << in;
                }
                app::Lua::Execute(
                    "Util.SetCameraPos(Vector3.New(1, 2, 3)) Util.SetCameraRotation(Vector3.New(0, 90, 0))");
                // The position is read back from the manager's own transform, which is the one the
                // call moves.
                EXPECT_EQ(Eval("CameraManager.Main.transform.position.y"), "2");

                // A foreign controller goes at the first steering call.
                main->SetController(std::make_shared<ForeignController>());
                app::Lua::Execute("Util.SetCameraYawAngle(30)");
                // The steering call put the shared controller back in place of the foreign one,
                // and the angle reached it, as the next line shows.
                EXPECT_EQ(main->Controller(), services::UtilProxy::MainCameraController().get());
                EXPECT_EQ(Eval("Util.GetCameraYawAngle()"), "30");

                // With target 1 the shared controller is steered although another one drives.
                other = std::make_shared<TPSCameraController>();
                // Another third-person controller, unlike the foreign one, is kept by the steering
                // calls, so the target setting decides which of the two is steered.
                main->SetController(std::static_pointer_cast<assets::CameraController>(other));
                app::Lua::Execute("Util.SetTargetController(1) Util.SetCameraYawAngle(45) Util.SetCameraZoomSpeed(3)");
                // Yaw and zoom speed went to the shared controller, while the driving one kept its
                // yaw of 0 and its place.
                EXPECT_EQ(services::UtilProxy::MainCameraController()->YawAngle(), 45);
                EXPECT_EQ(services::UtilProxy::MainCameraController()->ZoomSpeed, 3);
                EXPECT_EQ(other->YawAngle(), 0);
                EXPECT_EQ(main->Controller(), other.get());
                // Target 0 steers whatever drives the camera again, so the same call now reaches
                // the other controller. Its yaw of 10 is looked at again in frame 60.
                app::Lua::Execute("Util.SetTargetController(0) Util.SetCameraYawAngle(10)");
                EXPECT_EQ(other->YawAngle(), 10);
                app::Lua::Execute("Util.SetCameraFollowTarget(CameraManager.Main.transform)");
                // The script passes a transform and the controller holds its game object; the
                // getter turns that back into a transform.
                EXPECT_EQ(other->FollowTarget(), main->gameObject());
                EXPECT_EQ(Eval("Util.GetCameraFollowTarget() == CameraManager.Main.transform"), "true");

                // The three value forms; a nil callback adds no completion.
                app::Lua::Execute(R"(
                    seen, done = {}, {}
                    Util.GlidoValue(function(v) seen.a = v end, 0, 10, 0.1)
                    Util.GlidoValue(function(v) seen.b = v end, 5, 1, 0.1, nil)
                    Util.GlidoValue(function(v) seen.c = v end, 0, 2, 0.1, function(a) done[#done + 1] = tostring(a) end)
                    Util.GlidoValue(function(v) seen.d = v end, 0, 3, 0.1, function(a) done[#done + 1] = a end, 'arg')
                    Util.GlidoComplete(function(a) done[#done + 1] = 'direct ' .. a end, 7)
                    pitch = Util.MainCameraGlidoPitchOffset(0.2, 5)
                    yaw = Util.MainCameraGlidoYawAngle(0.2, 90)
                    loc = Util.MainCameraGlidoLocation(0.2, 0.5)
                    Util.RestCameraTweeners()
                )");
                // Two arguments match none of the forms, which is a script error rather than a
                // call that does nothing.
                EXPECT_EQ(ErrorOf("Util.GlidoValue(function() end, 1)"),
                          "invalid arguments to method: GameWorld.Luas.Proxies.UtilProxy.GlidoValue");
                // RestCameraTweeners stops the yaw and location tweens and leaves the pitch offset
                // tween running, so the results are true, false, false.
                EXPECT_EQ(Eval("tostring(pitch:IsActive()) .. tostring(yaw:IsActive()) .. tostring(loc:IsActive())"),
                          "truefalsefalse");
                // Object images' offsets, from their values when the tween starts.
                objimg = engine::GameObject::Create("ObjImg")->AddComponent<ui::UIObjectImage>();
                // Set by hand so that the scale tween has a start value of 1 that differs from its
                // end value of 2.
                objimg->offsetScale = engine::Vector3(1, 1, 1);
                // A global gives the script access to a component that was created here.
                app::Lua::lua()->GetTable("_G")->RawSet("objimg", engine::Variant(objimg));
                app::Lua::Execute(R"(
                    Util.UIObjectImageGlidoPos(objimg, 0.1, Vector3.New(1, 2, 3))
                    Util.UIObjectImageGlidoScale(objimg, 0.1, Vector3.New(2, 2, 2))
                    Util.UIObjectImageGlidoAngles(objimg, 0.1, Vector3.New(0, 90, 0))
                )");
                // A nil image starts no tween and raises no error.
                EXPECT_EQ(Eval("Util.UIObjectImageGlidoPos(nil, 1, Vector3.New(1, 1, 1))"), "nil");
                // Asking twice gives the same controller, so a node does not collect several.
                EXPECT_EQ(Eval("Util.AddGlidoController(CameraManager.Main.gameObject) == "
                               "Util.AddGlidoController(CameraManager.Main.gameObject)"),
                          "true");
                return true;
            }
            // By this frame the tweens of 0.1 and 0.2 seconds have to be over.
            case 60: {
                // Each tween ends exactly on its end value, including b, which runs downwards from
                // 5 to 1.
                EXPECT_EQ(Eval("seen.a .. ' ' .. seen.b .. ' ' .. seen.c .. ' ' .. seen.d"), "10 1 2 3");
                // Three entries from five calls: a and b have no completion. GlidoComplete comes
                // first, c was given no argument and gets nil, and d gets its own.
                EXPECT_EQ(Eval("table.concat(done, ',')"), "direct 7,nil,arg");
                EXPECT_FLOAT_EQ(main->ObservePitchOffset(), 5);
                EXPECT_EQ(other->YawAngle(), 10);  // the killed yaw tween moved nothing
                EXPECT_EQ(objimg->offsetPosition, engine::Vector3(1, 2, 3));
                EXPECT_EQ(objimg->offsetScale, engine::Vector3(2, 2, 2));
                EXPECT_EQ(objimg->offsetAngles, engine::Vector3(0, 90, 0));
                // Without a main camera manager: nothing to steer, zeros and nils.
                engine::GameObject* node = main->gameObject();
                // From here on main and cam point to destroyed objects, so these checks have to
                // come last and go through the script only.
                engine::DestroyImmediate(node);
                EXPECT_EQ(Eval("Util.GetCameraZoomValue()"), "0");
                EXPECT_EQ(Eval("Util.GetCameraFollowTarget()"), "nil");
                EXPECT_EQ(Eval("Util.GetMainCamera()"), "nil");
                EXPECT_EQ(Eval("Util.MainCameraGlidoLocation(1, 1)"), "nil");
                // Setters without a camera do nothing; "ok" means that none of the three calls
                // raised an error.
                EXPECT_EQ(
                    ErrorOf("Util.SetCameraFieldOfView(30) Util.SetCameraZoomValue(3) Util.CameraSkipAnimation()"),
                    "ok");
                return false;
            }
            default: return true;
        }
    });
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.Count("camera controller is not built yet"), 0);
}

// Everything but the HTTP answers is checked in frame 1. The requests are sent at the end of that
// frame, and the later frames wait for them.
TEST_F(UtilCommand, PreferencesFilesHttpAndUiHelpers) {
    testhttp::TestHttpServer server;
    server.SetContent("the body", "\"v1\"");
    // A port nothing listens on.
    int closedPort = 0;
    {
        testhttp::TestHttpServer gone;
        // The port is the number after the last colon of the address. The server is gone at the
        // end of the block, so a later connection to this port is refused.
        closedPort = std::stoi(gone.Url().substr(gone.Url().rfind(':') + 1));
    }
    // The folder the client uses as its persistent data path; the script knows it as P.
    const fs::path persistent = root / "persistent";
    // These live outside the hook because renderers and images go on using them after frame 1.
    // Each material is declared after its shader, so it is destroyed before it.
    std::unique_ptr<engine::Shader> gray;
    std::unique_ptr<engine::Material> otherMaterial;
    std::unique_ptr<engine::Shader> glow;
    std::unique_ptr<engine::Material> glowMaterial;
    // The limit of 200000 frames is high because waiting for HTTP is counted in frames, and frames
    // pass quickly when there is little to do.
    auto r = Run(
        [&](int frame) {
            if (frame == 1) {
                // Preferences.
                app::Lua::Execute("Util.PrefsDeleteAll()");
                // With no stored value the default is returned.
                EXPECT_EQ(Eval("Util.PrefsGetBool('k', true)"), "true");
                app::Lua::Execute("Util.PrefsSetInt('k', 5)");
                // Booleans share their storage with integers: 5 reads as true and 0 as false, and
                // a stored 0 wins over a default of true.
                EXPECT_EQ(Eval("Util.PrefsGetBool('k', false)"), "true");
                app::Lua::Execute("Util.PrefsSetInt('k', 0)");
                EXPECT_EQ(Eval("Util.PrefsGetBool('k', true)"), "false");
                app::Lua::Execute(
                    "Util.PrefsSetBool('b', true) Util.PrefsSetFloat('f', 1.5) Util.PrefsSetString('s', 'x')");
                // The three values are joined without a separator: true as the integer 1, then
                // 1.5, then x.
                EXPECT_EQ(Eval("Util.PrefsGetInt('b') .. Util.PrefsGetFloat('f') .. Util.PrefsGetString('s')"),
                          "11.5x");
                app::Lua::Execute("Util.PrefsDeleteAll()");
                // The bar makes the empty string visible: after the delete the integer is 0 and
                // the string has no characters.
                EXPECT_EQ(Eval("Util.PrefsGetInt('b') .. Util.PrefsGetString('s') .. '|'"), "0|");

                // Files: folders made, moves replace, removing nothing succeeds.
                app::Lua::Execute("P = Application.persistentDataPath");
                // The folders a and b do not exist yet; writing makes them.
                EXPECT_EQ(Eval("Util.WriteFileText(P .. '/a/b/c.txt', 'one')"), "true");
                EXPECT_EQ(Eval("Util.WriteFileText('a/b/c.txt', 'two')"), "true");  // relative: the persistent folder
                EXPECT_EQ(Eval("Util.ReadFileText(P .. '/a/b/c.txt')"), "two");
                // The second write replaced the file, and nothing else, such as a temporary file,
                // was left beside it.
                EXPECT_EQ(std::distance(fs::directory_iterator(persistent / "a/b"), fs::directory_iterator()), 1);
                EXPECT_EQ(Eval("Util.WriteFileText(P .. '/d.txt', 'old dest')"), "true");
                EXPECT_EQ(Eval("Util.MoveFile(P .. '/a/b/c.txt', P .. '/d.txt')"), "true");
                // The moved text replaced the old one. Reading the source, which is gone now,
                // gives an empty string and no error.
                EXPECT_EQ(Eval("Util.ReadFileText(P .. '/d.txt') .. '|' .. Util.ReadFileText(P .. '/a/b/c.txt')"),
                          "two|");
                EXPECT_EQ(Eval("Util.MoveFile(P .. '/d.txt', P .. '/new/dir/e.txt')"), "true");
                // The target exists here on purpose: a move without a source must fail before it
                // touches the target.
                EXPECT_EQ(Eval("Util.MoveFile(P .. '/missing.txt', P .. '/new/dir/e.txt')"), "false");
                EXPECT_EQ(Eval("Util.ReadFileText(P .. '/new/dir/e.txt')"), "two");  // a failed move keeps it
                EXPECT_EQ(Eval("Util.RemoveFile(P .. '/new/dir/e.txt')"), "true");
                EXPECT_FALSE(fs::exists(persistent / "new/dir/e.txt"));
                EXPECT_EQ(Eval("Util.RemoveFile(P .. '/never.txt')"), "true");
                // Unlike a missing file, which reads as empty, a folder raises a script error.
                EXPECT_NE(ErrorOf("Util.ReadFileText(P .. '/new')"), "ok");  // a folder is a read failure

                // Nothing outside the persistent folder (reads: also the streaming folder).
                fs::create_directories(root / "outside");
                // A real file, so that the calls below fail because of where it lies and not
                // because it is missing.
                clientrun::Write(root / "outside/secret.txt", "secret");
                struct Case {
                    // The rows leave the folder by dots, by an absolute path, as the source of a
                    // move and with a backslash; the last one names the persistent folder itself.
                    // Four backslashes in the source are two in Lua and one in the path.
                    std::string call, result;
                } refused[] = {
                    {"Util.WriteFileText(P .. '/../outside/w.txt', 'x')", "false"},
                    {"Util.WriteFileText('" + (root / "outside/w.txt").string() + "', 'x')", "false"},
                    {"Util.MoveFile(P .. '/../outside/secret.txt', P .. '/s.txt')", "false"},
                    {"Util.RemoveFile(P .. '/..\\\\outside/secret.txt')", "false"},
                    {"Util.ReadFileText(P .. '/../outside/secret.txt')", ""},
                    {"Util.WriteFileText(P, 'x')", "false"},
                };
                for (const Case& c : refused) EXPECT_EQ(Eval(c.call), c.result) << c.call;
                // The results alone would not show a side effect, so the disk is checked as well:
                // the file was neither moved nor removed, and nothing was written.
                EXPECT_TRUE(fs::exists(root / "outside/secret.txt"));
                EXPECT_FALSE(fs::exists(root / "outside/w.txt"));
                EXPECT_FALSE(fs::exists(persistent / "s.txt"));
                clientrun::Write(root / "streaming/note.txt", "streamed");
                EXPECT_EQ(Eval("Util.ReadFileText(Application.streamingAssetsPath .. '/note.txt')"), "streamed");
                // The streaming folder can be read but not written.
                EXPECT_EQ(Eval("Util.WriteFileText(Application.streamingAssetsPath .. '/note.txt', 'x')"), "false");

                // Script files below a folder, hidden ones never.
                for (const char* f : {"lua/a.lua", "lua/.hidden.lua", "lua/sub/b.lua", "lua/c.txt"})
                    clientrun::Write(persistent / f, "--");
                // The callback cuts off P and the slash after it, hence #P + 2. The result is
                // sorted because the order of a folder listing is not fixed. The second call
                // passes nil as the callback and must not raise an error.
                app::Lua::Execute(R"(
                found = {}
                Util.EnumLuaFile(P .. '/lua', '*.lua', function(f) found[#found + 1] = f:sub(#P + 2) end)
                table.sort(found)
                Util.EnumLuaFile(P .. '/lua', '*.lua', nil)
            )");
                // The subfolder is searched too, while the hidden file and the .txt file are left
                // out.
                EXPECT_EQ(Eval("table.concat(found, ',')"), "lua/a.lua,lua/sub/b.lua");

                // Input settings: every key, in order; a missing one is an error after the earlier ones.
                app::Lua::Execute(R"(Util.ApplyInputSetting({clickInterval = 0.25, doubleClickInterval = 0.5,
                multiClickInterval = 0.75, slidingMinTime = 0.125, slidingMinPixel = 12.9, holdingMinTime = 1,
                holdingTosliding = true, enableInput = false, debugMessage = true}))");
                using CoreFoundation::Inputs::InputManager;
                EXPECT_FLOAT_EQ(InputManager::MultiClickInterval(), 0.75f);
                // The setting is a whole number of pixels: 12.9 is cut to 12, not rounded to 13.
                EXPECT_EQ(InputManager::SlidingMinPixel(), 12);
                EXPECT_FALSE(InputManager::EnableInput());
                EXPECT_TRUE(InputManager::DebugMessage());
                // The message names the key at fault. The keys are applied one after the other, so
                // clickInterval is already 0.5 when the error comes, as the check below shows.
                EXPECT_EQ(ErrorOf("Util.ApplyInputSetting({clickInterval = 0.5, doubleClickInterval = 'x'})"),
                          "Util.ApplyInputSetting: \"doubleClickInterval\" must be a number");
                EXPECT_FLOAT_EQ(InputManager::ClickInterval(), 0.5f);
                // The settings are held in static state, so input is turned on again and debug
                // messages are turned off.
                app::Lua::Execute(
                    "Util.ApplyInputSetting({clickInterval = 0.25, doubleClickInterval = 0.5, "
                    "multiClickInterval = 0.75, slidingMinTime = 0.125, slidingMinPixel = 12, "
                    "holdingMinTime = 1, holdingTosliding = true, enableInput = true, debugMessage = false})");

                // Application arguments and addresses.
                app::Lua::Execute("Util.SetAppArg('UtilKey', 'v1')");
                // An unknown key gives an empty string, so nothing follows the bar.
                EXPECT_EQ(Eval("Util.GetAppArg('UtilKey') .. '|' .. Util.GetAppArg('NoSuchKey')"), "v1|");
                app::Lua::Execute(
                    "Util.OpenURL('https://example.com/news') Util.OpenURL('') Util.OpenURL('file:///etc')");
                // Of the three calls only the https one was opened. The empty address and the file
                // address left no entry.
                EXPECT_EQ(engine::Application::openedURLs(), std::vector<std::string>{"https://example.com/news"});

                // Grey UI: the shader missing, then present and shared.
                auto* img1 = engine::GameObject::Create("G1")->AddComponent<engine::Image>();
                auto* img2 = engine::GameObject::Create("G2")->AddComponent<engine::Image>();
                // The images are handed over as globals, because UIGray takes the component
                // itself.
                app::Lua::lua()->GetTable("_G")->RawSet("img1", engine::Variant(img1));
                app::Lua::lua()->GetTable("_G")->RawSet("img2", engine::Variant(img2));
                EXPECT_EQ(
                    Eval("tostring(Util.UIGray(img1)) .. tostring(Util.UIGray(img1)) .. tostring(Util.UIGray(nil))"),
                    "falsefalsefalse");
                // The shader appears after two failed calls, so a failed search must not be
                // remembered, or the next call would still answer false.
                gray = std::make_unique<engine::Shader>();
                gray->set_name("Quorvane/UI/Gray");
                EXPECT_EQ(Eval("tostring(Util.UIGray(img1)) .. tostring(Util.UIGray(img2))"), "truetrue");
                // One grey material serves both images, so greying many images does not make a
                // material for each.
                EXPECT_EQ(img1->material(), img2->material());
                EXPECT_EQ(img1->material()->shader(), gray.get());
                app::Lua::Execute("Util.UIRestoreDefaultMaterial(img1) Util.UIRestoreDefaultMaterial(nil)");
                EXPECT_EQ(img1->material(), engine::Graphic::defaultGraphicMaterial());

                // Glow: renderers of another shader are left alone.
                auto* glowNode = engine::GameObject::Create("GlowNode");
                auto* child = engine::GameObject::Create("Body");
                child->transform()->SetParent(glowNode->transform());
                auto* body = child->AddComponent<engine::SkinnedMeshRenderer>();
                // A material with the grey shader stands in for any shader that is not the glow
                // one.
                otherMaterial = std::make_unique<engine::Material>(gray.get());
                body->set_sharedMaterial(otherMaterial.get());
                // False because no renderer below the node has the glow shader.
                EXPECT_EQ(
                    Eval(
                        "Util.SetGlowColor(GameObject.Find('GlowNode'), Color.New(0, 0, 0, 1), Color.New(1, 1, 1, 1))"),
                    "false");
                EXPECT_FALSE(body->HasPropertyBlock());
                // ... those of the glow shader, inactive ones included, get the colours; a reset clears them.
                glow = std::make_unique<engine::Shader>();
                glow->set_name("Quorvane/Lightfilter/Opaque (Glow)");
                glowMaterial = std::make_unique<engine::Material>(glow.get());
                auto* hidden = engine::GameObject::Create("Hidden");
                hidden->transform()->SetParent(glowNode->transform());
                // Inactive before the call, so a search that skips inactive nodes would miss this
                // renderer and the call would answer false.
                hidden->SetActive(false);
                auto* glowing = hidden->AddComponent<engine::SkinnedMeshRenderer>();
                glowing->set_sharedMaterial(glowMaterial.get());
                EXPECT_EQ(Eval("Util.SetGlowColor(GameObject.Find('GlowNode'), Color.New(0.5, 0, 0, 1), Color.New(0, "
                               "1, 0, 1))"),
                          "true");
                EXPECT_TRUE(glowing->HasPropertyBlock());
                engine::MaterialPropertyBlock block;
                glowing->GetPropertyBlock(block);
                // The second colour argument goes to _GlowLightColor and the first to
                // _GlowDarkGloss; different values in the two show a mix-up.
                EXPECT_EQ(block.GetVector(engine::Shader::PropertyToID("_GlowLightColor")),
                          engine::Vector4(0, 1, 0, 1));
                EXPECT_EQ(block.GetVector(engine::Shader::PropertyToID("_GlowDarkGloss")),
                          engine::Vector4(0.5f, 0, 0, 1));
                // The other renderer in the same tree still has no block, although the call as a
                // whole answered true.
                EXPECT_FALSE(body->HasPropertyBlock());
                EXPECT_EQ(Eval("Util.ResetGlowColor(GameObject.Find('GlowNode'))"), "true");
                EXPECT_FALSE(glowing->HasPropertyBlock());

                // Layers follow the source node down the whole tree.
                glowNode->set_layer(5);
                app::Lua::Execute(
                    "Util.SyncLayer(GameObject.Find('GlowNode').transform, GameObject.Find('G1').transform)");
                // The first argument is the source and the second the node that is changed.
                EXPECT_EQ(img1->gameObject()->layer(), 5);

                // A rectangle's own corners: bottom left, top left, top right, bottom right.
                auto* rectNode = engine::GameObject::Create("Rect");
                // The node's transform has to be a RectTransform before the cast in the next line.
                rectNode->AddComponent<engine::RectTransform>();
                static_cast<engine::RectTransform*>(rectNode->transform())->set_sizeDelta(engine::Vector2(100, 50));
                // With the pivot in the middle a 100 x 50 rectangle reaches 50 to each side and 25
                // up and down. The script's array starts at 1.
                EXPECT_EQ(
                    Eval("(function() local c, t = Util.getRectLocalCorners(GameObject.Find('Rect').transform), {} "
                         "for i = 1, 4 do t[i] = c[i].x .. ' ' .. c[i].y end return table.concat(t, ',') end)()"),
                    "-50 -25,-50 25,50 25,50 -25");

                // HTTP: the body, an error status, a refused port, another scheme.
                server.failWith = [] { return 0; };
                // Keep makes a callback that stores the failure flag and the text under its own
                // key, so the answers may come in any order. The last request has no callback and
                // must not raise an error when it ends.
                app::Lua::Execute(R"(
                answers = {}
                local function Keep(key) return function(failed, text) answers[key] = tostring(failed) .. '|' .. text end end
                Util.HttpRequest(')" +
                                  server.Url() + R"(', Keep('ok'))
                Util.HttpRequest(')" +
                                  server.Url("/missing") + R"(', Keep('missing'))
                Util.HttpRequest('http://127.0.0.1:)" +
                                  std::to_string(closedPort) + R"(/x', Keep('refused'))
                Util.HttpRequest('ftp://127.0.0.1/x', Keep('ftp'))
                Util.HttpRequest(')" +
                                  server.Url() + R"(', nil)
            )");
                return true;
            }
            // The chain gives 'all' only when each of the four answers is there; until then it is
            // nil and the step asks for another frame.
            if (Eval("answers.ok and answers.missing and answers.refused and answers.ftp and 'all'") != "all") {
                std::this_thread::yield();
                return true;
            }
            EXPECT_EQ(Eval("answers.ok"), "false|the body");
            // An error status counts as a failure and its text is empty, the same as for a refused
            // port or a scheme that is not requested.
            EXPECT_EQ(Eval("answers.missing"), "true|");
            EXPECT_EQ(Eval("answers.refused"), "true|");
            EXPECT_EQ(Eval("answers.ftp"), "true|");
            // A body past the cap fails the request.
            if (Eval("answers.big") == "nil") {
                // The flag sends the request once; without it each waiting frame would send
                // another.
                if (Eval("bigAsked") != "true") {
                    // Lowered only after the first answers are in, because "the body" has 8 bytes
                    // and the plain request would fail as well.
                    services::UtilProxy::Settings().maxHttpBodyBytes = 4;
                    app::Lua::Execute("bigAsked = true Util.HttpRequest('" + server.Url() +
                                      "', function(f, t) answers.big = tostring(f) .. '|' .. t end)");
                }
                std::this_thread::yield();
                return true;
            }
            EXPECT_EQ(Eval("answers.big"), "true|");
            return false;
        },
        200000);
    EXPECT_EQ(r.code, 0) << r.err;
    // The six refused rows and the write into the streaming folder.
    EXPECT_EQ(r.Count("is not inside the persistent folder"), 7);
    // Only the file address is reported; the empty one is dropped without this message.
    EXPECT_EQ(r.Count("Util.OpenURL: only http and https addresses are opened: 'file:///etc'"), 1);
    EXPECT_EQ(r.Count("Util.HttpRequest: only http and https addresses are requested"), 1);
    EXPECT_EQ(r.Count("is larger than 4 bytes"), 1);
}

// A request still running when the client shuts down never calls back.
TEST_F(UtilCommand, NoAnswerAfterShutdown) {
    // A listening socket that never accepts: the request waits.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the system picks a free one; getsockname then tells which. The
    // system completes connections for a listening socket by itself, so the client connects and
    // then waits for an answer that never comes.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    // The port is in network byte order and has to be turned round before it goes into the
    // address.
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/slow";
    auto r = Run([&](int frame) {
        if (frame == 1)
            app::Lua::Execute("Util.HttpRequest('" + url + "', function(failed) Debug.Log('util: late answer') end)");
        // Quits in the fifth frame, while the request is still open. The socket is closed only
        // after the run, so the request is not ended by a dropped connection before shutdown.
        return frame < 5;
    });
    ::close(fd);
    EXPECT_EQ(r.code, 0) << r.err;
    // A callback run during or after shutdown would have left this line in the log.
    EXPECT_EQ(r.Count("util: late answer"), 0);
}

// Follows the view through several takes and returns. The steps lie two frames apart, because
// turns and distances with a duration of zero still need a frame to take effect.
TEST_F(UtilCommand, StoryCameraTakesTheCameraAndGivesItBack) {
    auto r = Run([&](int frame) {
        CameraManager* main = CameraManager::Main();
        // Owned by the proxy; the pointer is only borrowed for this frame.
        TPSCameraController* shared = services::UtilProxy::MainCameraController().get();
        switch (frame) {
            case 1: {
                // Restoring without a story does nothing.
                app::Lua::Execute("Util.SetCameraYawAngle(30) Util.SetCameraZoomValue(12) Util.CameraSkipAnimation()");
                app::Lua::Execute("StoryCameraCtrl.RestoreController()");
                // The controller and its yaw of 30 are what they were, since there was nothing
                // saved to bring back.
                EXPECT_EQ(main->Controller(), shared);
                EXPECT_FLOAT_EQ(shared->YawAngle(), 30);

                // A foreign controller: a script error, and the module is not left half-taken.
                auto foreign = std::make_shared<ForeignController>();
                main->SetController(foreign);
                EXPECT_EQ(ErrorOf("StoryCameraCtrl.InterveneController()"),
                          "StoryCameraCtrl.InterveneController: the main camera is not driven by a third-person "
                          "controller");
                // After the refused take there must be no saved controller, or this restore would
                // put it in place of the foreign one.
                app::Lua::Execute("StoryCameraCtrl.RestoreController()");
                EXPECT_EQ(main->Controller(), foreign.get());
                // The story module needs a third-person controller, so the shared one is put back
                // first.
                main->SetController(
                    std::static_pointer_cast<assets::CameraController>(services::UtilProxy::MainCameraController()));

                // Taken twice: the second changes nothing and the first view comes back.
                app::Lua::Execute("StoryCameraCtrl.InterveneController()");
                EXPECT_NE(main->Controller(), shared);
                // The shared controller is switched off while the story drives, so the two do not
                // both move the camera.
                EXPECT_FALSE(shared->IsEnabled);
                EXPECT_EQ(Eval("StoryCameraCtrl.ShowCameraInfo().ControllerType"), "StoryCameraController");
                // The info table holds text, here with a capital T, and not a Lua boolean.
                EXPECT_EQ(Eval("StoryCameraCtrl.ShowCameraInfo().ControllerIsEnable"), "True");
                EXPECT_EQ(Eval("Util.GetCameraYawAngle()"), "30");  // the story controller took the view
                // The angle is added to the current one, so 30 becomes 60. The counter shows how
                // often the end callback runs.
                app::Lua::Execute(R"(
                    turned = 0
                    StoryCameraCtrl.CameraRotation(30, 0, function() turned = turned + 1 end)
                )");
                return true;
            }
            case 2: return true;
            case 3: {
                EXPECT_EQ(Eval("turned"), "1");  // a zero-second turn ends at the next frame, once
                EXPECT_EQ(Eval("Util.GetCameraYawAngle()"), "60");
                // The story is still on, so this take comes on top of the first. If it saved the
                // view again, the restore would bring back the story's 60 instead of 30.
                app::Lua::Execute("StoryCameraCtrl.InterveneController() StoryCameraCtrl.RestoreController()");
                EXPECT_EQ(main->Controller(), shared);
                EXPECT_TRUE(shared->IsEnabled);
                EXPECT_FLOAT_EQ(shared->YawAngle(), 30);
                // Zoom comes back as well, at the 12 set in frame 1.
                EXPECT_FLOAT_EQ(shared->ZoomValue(), 12);
                EXPECT_EQ(Eval("StoryCameraCtrl.ShowCameraInfo().ControllerType"), "TPSCameraController");

                // Renewed from the story camera just before the restore: the story's view goes on.
                app::Lua::Execute(R"(
                    StoryCameraCtrl.InterveneController()
                    StoryCameraCtrl.CameraFollow(CameraManager.Main.transform)
                    StoryCameraCtrl.CameraRotation(-20, 0, nil)
                    StoryCameraCtrl.CameraDistance(3, 0, nil)
                )");
                return true;
            }
            // Leaves the turn and the distance a frame to take effect.
            case 4: return true;
            case 5: {
                app::Lua::Execute("info = StoryCameraCtrl.ShowCameraInfo()");
                EXPECT_EQ(Eval("info.FollowTarget"), "Camera");
                // The id is text in the table, so it is compared with the number written out.
                EXPECT_EQ(Eval("info.FollowTargetInstanceId"), std::to_string(main->gameObject()->GetInstanceID()));
                EXPECT_EQ(Eval("info.MainFollowTarget"), "Camera");  // the steering controller is the story's
                EXPECT_EQ(Eval("info.ForceFollowTarget"), "nil");
                EXPECT_EQ(Eval("info.MainForceFollowTarget"), "nil");
                // Switching the story camera on takes the camera from its clip component.
                auto* clips = main->gameObject()->AddComponent<engine::Animation>();
                // Switching the story camera off leaves the clip component enabled; only switching
                // it on disables it.
                app::Lua::Execute("StoryCameraCtrl.SetCameraCtrlEnable(false)");
                EXPECT_EQ(Eval("StoryCameraCtrl.ShowCameraInfo().ControllerIsEnable"), "False");
                EXPECT_TRUE(clips->enabled());
                app::Lua::Execute("StoryCameraCtrl.SetCameraCtrlEnable(true)");
                EXPECT_FALSE(clips->enabled());
                // Renewing writes the story's view over the saved one, so the restore gives 30 -
                // 20 = 10 for the yaw and 12 + 3 = 15 for the zoom, together with the story's
                // follow target. Without it, 30 and 12 would come back.
                app::Lua::Execute("StoryCameraCtrl.RenewLastFromStoryCamera() StoryCameraCtrl.RestoreController()");
                EXPECT_FLOAT_EQ(shared->YawAngle(), 10);
                EXPECT_FLOAT_EQ(shared->ZoomValue(), 15);
                EXPECT_EQ(shared->FollowTarget(), main->gameObject());
                // Renewed from the main camera, then taken and given back: the main view stays.
                app::Lua::Execute(R"(
                    Util.SetCameraYawAngle(77) Util.CameraSkipAnimation()
                    StoryCameraCtrl.InterveneController()
                    StoryCameraCtrl.RenewLastFromMainCamera()
                    StoryCameraCtrl.ResetController()
                    StoryCameraCtrl.RestoreController()
                )");
                // Neither the reset nor the restore moved the view away from the 77 that was set
                // before the take.
                EXPECT_FLOAT_EQ(shared->YawAngle(), 77);
                return false;
            }
            default: return true;
        }
    });
    EXPECT_EQ(r.code, 0) << r.err;
}

}  // namespace
