// The client command on packed content: a script binds a model to an object image, which renders
// it through the shared hidden camera into its own pooled texture; a 3-second hold on the console
// trigger opens the developer console (debug tools on), whose fps() shows the statistics overlay.
// In a release build without the argument the hold does nothing.
#include "ClientRunSupport.h"

#include <string>
#include <vector>

#include "app/overlays/DebugOverlayGate.h"
#include "engine/gui/Gui.h"
#include "engine/render/RenderDevice.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "ui/hud/UIObjectImage.h"
#include "ui/widgets/PerformanceAnalyzer.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

using clientrun::Write;

// The statistics component starts disabled, so an overlay seen later was switched on during the
// run. Portrait's size of 120.7 by 80.2 has fractions on purpose: the script's log line is
// expected to say 120x80.
const char* kDebugToolsScene = R"({
  "format": "vantor-scene", "version": 1, "name": "Game",
  "objects": [
    {"id": 1, "name": "App", "components": [
      {"type": "Launcher", "fields": {"renderPipelineMode": 1, "defaultSetting": {"ref": 10}, "platformList": [13], "settingList": [{"ref": 11}]}},
      {"id": 10, "type": "PlatformSetting", "fields": {"debugLevel": 3, "argsKey": ["ChannelName"], "argsVal": ["demo"]}},
      {"id": 11, "type": "PlatformSetting", "fields": {"platformName": "linux-demo"}},
      {"type": "AppEntryDefine"},
      {"type": "PerformanceStatistics", "fields": {"enabled": false}}],
     "children": [{"id": 2, "name": "UIRoot"}]},
    {"id": 3, "name": "Cameras", "children": [
      {"id": 4, "name": "Camera", "tag": "MainCamera", "transform": {"position": [0, 0, -10]}, "components": [
        {"type": "Camera", "fields": {"clearFlags": "SolidColor"}},
        {"type": "CameraManager", "fields": {"mainCamera": true}}]}]},
    {"name": "ConsoleTrigger", "components": [{"type": "BoxCollider"}, {"type": "PerformanceAnalyzerTrigger"}]},
    {"name": "Hero", "transform": {"position": [0, 1000, 5]}, "components": [
      {"type": "MeshFilter", "fields": {"meshName": "Cube"}},
      {"type": "MeshRenderer", "fields": {"materialName": "Materials/Hero"}}]},
    {"name": "Canvas", "transform": {"type": "RectTransform"},
     "components": [{"type": "Canvas"}, {"type": "CanvasScaler"}, {"type": "GraphicRaycaster"}],
     "children": [
      {"name": "Portrait", "transform": {"type": "RectTransform", "fields": {"sizeDelta": [120.7, 80.2]}},
       "components": [{"type": "UIObjectImage"}]}]}
  ]})";

// Sets the offsets and the projection before binding the hero, then logs what came of it. Each
// line it logs itself begins with "oi: ", which the test uses to count them and to tell them from
// script errors.
const char* kDebugToolsMain = R"(
    WorldInterface = {}
    local function log(s) Debug.Log("oi: " .. s) end
    local img = GameObject.Find("Canvas/Portrait"):GetComponent("UIObjectImage")
    img.OffsetPosition = Vector3.New(0, 0, 5)
    img.OffsetAngles = Vector3.New(0, 30, 0)
    img.CameraOrthographic = false
    img.BindTransform = GameObject.Find("Hero").transform
    log("texture " .. img.rtMain.width .. "x" .. img.rtMain.height .. " bound " .. img.BindTransform.gameObject.name)
    log("camera " .. UIObjectImage.camera.gameObject.name .. " under " .. UIObjectImage.cameraTransform.parent.gameObject.name)
    img:SetDragCallback(function(owner, e) log("drag " .. owner.name .. " " .. e.delta.x) end, {name = "turner"})
    GameApp.EnterGame()
)";

// The hold: frames 20 to 130 at 30 frames a second, over the trigger at the screen's centre.
const char* kDebugToolsInput = R"(20 touch 0 began 640 360
130 touch 0 ended 640 360
)";

// What Look gathers over one run. Each run needs a fresh one: objectViews adds up, consoleOpen
// stays true once set, and the last two fields keep the latest value seen.
struct DebugToolsSeen {
    int objectViews = 0;  // frames whose trace holds the shared camera's view into the image's texture
    bool consoleOpen = false;
    std::string fps;  // the statistics' frame-rate text as drawn
    float panelHeight = 0;
};

// Called once a frame from the run's callback. It reads the frame's render trace and GUI controls
// into seen, and at one frame it also plays the user by typing into the console.
void Look(DebugToolsSeen& seen) {
    using engine::Gui;
    int frame = engine::Time::frameCount();
    // Looked up anew each frame, so no pointer is kept from one frame to the next, and frames
    // without the portrait or its texture are simply not counted.
    engine::GameObject* portrait = engine::GameObject::Find("Canvas/Portrait");
    auto* img = portrait ? portrait->GetComponent<ui::UIObjectImage>() : nullptr;
    if (img && img->rtMain()) {
        // Camera setup and render target arrive as separate records. Both must belong to the
        // shared camera and appear in the same frame, in whatever order.
        bool setup = false, target = false;
        for (const engine::TraceRecord& r : engine::RenderDevice::trace().records()) {
            if (r.camera != ui::UIObjectImage::camera()) continue;
            setup |= r.kind == engine::TraceKind::SetupCamera;
            // The kind is tested first, so colors[0] is read from target records only.
            target |= r.kind == engine::TraceKind::SetTarget && r.colors[0].texture == img->rtMain();
        }
        // Adds 1 when both were seen and 0 otherwise, so this counts frames and not records.
        seen.objectViews += setup && target;
    }
    if (Gui::FindField(ui::PerformanceAnalyzer::kFieldName)) seen.consoleOpen = true;
    // Frame 140 lies after the end of the hold at 130. The exact comparison makes the command go
    // in once, and without an open console nothing is typed.
    if (frame == 140 && seen.consoleOpen) {
        Gui::Type(ui::PerformanceAnalyzer::kFieldName, "fps()");
        Gui::Press("OK");
    }
    for (const engine::GuiControl& c : Gui::Controls()) {
        // rfind with position 0 matches only at the start of the text.
        if (c.kind == engine::GuiControlKind::Label && c.text.rfind("FPS: ", 0) == 0) seen.fps = c.text;
        // The panel is recognised by its width alone; its height is recorded, so the test can
        // compare it.
        if (c.kind == engine::GuiControlKind::Box && c.rect.width == ui::PerformanceStatistics::kWidth)
            seen.panelHeight = c.rect.height;
    }
}

// Runs the same content and input twice, first with the DebugTools argument and then as a release
// build without it. The image must be drawn in both runs, the console and the statistics may
// appear only in the first.
TEST(DebugToolsCommand, AnObjectImageRendersItsModelAndTheConsoleShowsTheStatistics) {
    fs::path root = fs::temp_directory_path() / ("vantor-debugtools-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    Write(content / "scenes/Game.scene.json", kDebugToolsScene);
    Write(content / "Resources/Materials/Hero.mat", R"({"renderQueue": 2000})");
    Write(content / "Lua/Main.lua", kDebugToolsMain);
    // The touch lasts from frame 20 to 130, which is 110 frames or about 3.7 s at 30 frames a
    // second, enough for the 3 s hold.
    Write(root / "input.txt", kDebugToolsInput);
    std::vector<std::string> args = {"--input", (root / "input.txt").string(), "--arg", "DebugTools=1"};

    DebugToolsSeen seen;
    clientrun::RunResult run = clientrun::RunPacked(
        root, 200, [&] { Look(seen); }, args);
    EXPECT_EQ(run.code, 0) << run.err;
    // Fails on every exception, and on messages naming Main.lua unless they are the script's own
    // "oi: " lines.
    for (auto& e : run.log)
        if ((e.message.find("Main.lua") != std::string::npos && e.message.rfind("oi: ", 0) != 0) ||
            e.type == engine::LogType::Exception)
            ADD_FAILURE() << e.message;
    EXPECT_EQ(run.Count("oi: texture 120x80 bound Hero"), 1);
    EXPECT_EQ(run.Count("oi: camera UIObjectCamera under Cameras"), 1);
    // Out of 200 frames, up to 49 may pass without the view, which leaves room for start-up.
    EXPECT_GT(seen.objectViews, 150);  // every frame once the image is up
    EXPECT_EQ(run.Count("[DebugTools] open"), 1);
    EXPECT_EQ(run.Count("debug tools is not built yet"), 0);
    EXPECT_TRUE(seen.consoleOpen);
    EXPECT_EQ(seen.fps.rfind("FPS: ", 0), 0u) << seen.fps;
    EXPECT_NE(seen.fps.find("\nAVG: "), std::string::npos) << seen.fps;
    EXPECT_EQ(seen.panelHeight, ui::PerformanceStatistics::kHeight);  // no link: no ping

    // A release build without the argument: the same hold opens nothing.
    DebugToolsSeen release;
    // Uses the same root as the first run, and so the content already packed there.
    run = clientrun::RunClient(root, 200,
                               [&] {
                                   // Set from the first callback on, well before the hold reaches
                                   // 3 s at about frame 110 (20 + 90).
                                   app::DebugOverlayGate::debugBuild() = false;
                                   Look(release);
                               },
                               {"--input", (root / "input.txt").string()});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_FALSE(release.consoleOpen);
    EXPECT_EQ(release.fps, "");
    EXPECT_GT(release.objectViews, 150);  // the object image is no debug tool

    fs::remove_all(root);
}

}  // namespace
