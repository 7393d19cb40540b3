// The client on packed content, driven from Lua: the asset module's clone loads and scene changes
// with their clean-up (parked head panels, scene-effect groups), zip archives (made by Python's zipfile) extracted in the background and
// refused when they would write outside their destination, and the effect and drop modules'
// pool build, tuning, scene-effect group and camera reset.
#include <unistd.h>

#include <cstdlib>

#include "ClientRunSupport.h"
#include "assets/CameraManager.h"
#include "avatar/atoms/FlyObject.h"
#include "avatar/scene/SceneEffectManager.h"
#include "engine/render/Camera.h"
#include "ui/hud/HeadPanels.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;

// Makes root/<name> from Python (name, data) pairs; "link:" names a symbolic link.
void MakeZip(const fs::path& root, const std::string& name, const std::string& entries) {
    fs::path script = root / (name + ".py");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // python3 reads the script. The entries text is pasted in as Python source, so a list and a
    // generator expression both work. Zip keeps a Unix mode in the high 16 bits of external_attr:
    // octal 120777 is a symbolic link with full permissions, create_system 3 marks the attributes
    // as Unix ones, and the entry's data is the link's target.
    std::ofstream(script) << "import zipfile, sys\n"
                             "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                             "    for n, d in "
                          << entries
                          << ":\n"
                             "        if n.startswith('link:'):\n"
                             "            i = zipfile.ZipInfo(n[5:])\n"
                             "            i.create_system = 3\n"
                             "            i.external_attr = 0o120777 << 16\n"
                             "            z.writestr(i, d)\n"
                             "        else:\n"
                             "            z.writestr(n, d)\n";
    // The single quotes keep a path with spaces in one piece; a path that itself holds a single
    // quote would break the command.
    std::string cmd = "python3 '" + script.string() + "' '" + (root / name).string() + "'";
    // A failed ASSERT leaves only this function, not the test that called it, so the message
    // carries the command to show which archive is missing.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// The path with a backslash for each "/", escaped for a Lua string literal.
std::string Backslashed(const std::string& p) {
    std::string out;
    // The C++ literal is two backslashes, which Lua reads as one: "/tmp/a" becomes "\\tmp\\a" in
    // the script text and "\tmp\a" when the script runs.
    for (char c : p) out += c == '/' ? std::string("\\\\") : std::string(1, c);
    return out;
}

// Works in place on every occurrence. The search goes on after the inserted text, so a replacement
// that contains the searched text cannot loop; an empty search text would, because it is found at
// every position.
void Replace(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// The clock is step, one per OnUpdate, and the elseif chain gives each case its own step. The
// extractions run beside it as a chain of flags: the first report sets firstDone, which starts
// climb.zip; its refusal sets climbDone, which from step 40 on starts big.zip; five steps later
// the script quits. A callback that never comes therefore also means no Quit. lateStarted turns
// from false into a step number, which Lua counts as true. The names between @ signs are filled in
// by the test before the script is packed.
const char* kAssetMain = R"(
    WorldInterface = {}
    local step = 0
    local function log(s) Debug.Log("asset: " .. s) end
    local owner = {name = "owner"}
    local function err(f, ...) local ok, e = pcall(f, ...) return tostring(ok) .. " " .. tostring(e) end
    local firstDone, climbStarted, climbDone, lateStarted = false, false, false, false
    function WorldInterface.OnUpdate()
        step = step + 1
        -- The worker takes its time under load: the next extraction waits for the first's report.
        if firstDone and not climbStarted then
            climbStarted = true
            Asset.DecompressFileZIPAsync("@ROOT@/climb.zip", "@ROOT@/async", function(r)
                log("zip refused " .. r)
                climbDone = true
            end)
        end
        if step >= 40 and climbDone and not lateStarted then
            -- An extraction left running when the client stops must be joined, never reported.
            lateStarted = step
            Asset.DecompressFileZIPAsync("@ROOT@/big.zip", "@ROOT@/late", function(r) log("late " .. r) end)
        end
        -- The run lasts as long as the extractions take (a loaded machine is slow), then stops.
        if lateStarted and step == lateStarted + 5 then Application.Quit(0) end
        if step == 2 then
            Asset.Load("Prefabs/Marker.prefab", 3, "d3", function(objs, data)
                log("load3 " .. #objs .. " " .. data .. " " .. objs[1].name .. " " .. tostring(objs[1] ~= objs[3]))
            end)
            Asset.Load("Prefabs/Marker.prefab", "d1", owner, function(t, objs, data)
                log("load1 " .. tostring(t == owner) .. " " .. #objs .. " " .. data)
            end)
            log("nofunc " .. err(Asset.Load, "Prefabs/Marker.prefab", 3, "x", nil))
            local a = Asset.DecompressFileZIPAsync("@ZIP@", "@DEST1@", function(r)
                log("zip first " .. r)
                firstDone = true
            end)
            local b = Asset.DecompressFileZIPAsync("@ZIP@", "@DEST2@", function(r) log("zip second " .. r) end)
            log("zip calls " .. tostring(a) .. " " .. tostring(b))
            for _, bad in ipairs({"climb", "abs", "link"}) do
                log("sync " .. bad .. " " .. err(Asset.DecompressFileZIP, "@ROOT@/" .. bad .. ".zip", "@ROOT@/sync"))
            end
            log("text [" .. Asset.LoadText("Config/none.txt") .. "]")
            log("binary " .. err(Asset.LoadBinaryConfig, "none.txt"))
        elseif step == 12 then
            -- A parked head panel, for the scene change to destroy.
            UIRootUtils.Initilize()
            local o = CSObjectMgr.CreateSceneObject(5001, "npc")
            o:Initialize(5001, 0, "npc", "npc5001", nil, nil)
            CSObjectMgr.AddSceneObject(o)
            UIHeadPanel.Release(UIHeadPanel.Create(o, "Prefabs/Marker.prefab"))
        elseif step == 20 then
            Asset.LoadScene("Level", "sd", owner, function(t, d) log("scene " .. tostring(t == owner) .. " " .. d) end)
        elseif step == 25 then
            EffectManager.SetSceneEffectGroup(3)
            log("camctrl " .. tostring(EffectManager.SceneEffectHasCameraCtrl("dusk")) .. " " ..
                tostring(EffectManager.SceneEffectHasCameraCtrl("none")))
        elseif step == 26 then
            -- The manager's group was changed from outside this module since.
            log("camctrl again " .. tostring(EffectManager.SceneEffectHasCameraCtrl("dusk")))
            Asset.LoadScene("Other", nil, nil, nil)
        elseif step == 28 then
            DropAnimationProxy.InitDropAnimationPararmeter({offsetY = 3})
            log("param " .. err(DropAnimationProxy.InitDropAnimationPararmeter, {baseSpeed = "fast"}))
        elseif step == 30 then
            log("effect pool " .. err(EffectManager.Add, "Prefabs/Effects/OwnerLoop.prefab", 2))
            local built = 0
            EffectManager.Completed:Add(function() built = built + 1 end)
            EffectManager.LuaCompleted = function() log("built " .. built) end
            EffectManager.Build()
        elseif step == 32 then
            EffectManager.ResetCameras()
        end
    end
    GameApp.EnterGame()
)";

// One run covers all the modules. The script acts and logs, the callback given to RunPacked
// samples the C++ side meanwhile, and the checks after the run compare the log, the samples and
// the files on disk. A new step in the script must leave the counts below as they are or change
// them too.
TEST(AssetModulesCommand, ScriptsLoadClonesChangeScenesExtractZipsAndTuneEffects) {
    // The process id keeps test processes running at the same time apart; the directory is cleared
    // first because ids are used again and an earlier run may have left files.
    fs::path root = fs::temp_directory_path() / ("vantor-assetmod-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    MakeZip(root, "ok.zip", "[('a/b/c.txt', 'deep')]");
    // The good entry comes first on purpose: it is written before "../x" is reached, which lets
    // the test check what a refusal leaves behind.
    MakeZip(root, "climb.zip", "[('fine.txt', '1'), ('../x', 'bad')]");
    MakeZip(root, "abs.zip", "[('/abs', 'bad')]");
    MakeZip(root, "link.zip", "[('link:lnk', '/etc')]");
    // 300 MB of zeros: long enough to outlast the run's last frames.
    MakeZip(root, "big.zip", "[('f%d' % i, bytes(150 << 20)) for i in range(2)]");

    std::string main = kAssetMain;
    Replace(main, "@ZIP@", (root / "ok.zip").string());
    // The first destination tests backslashes and a missing final separator, the second a path
    // that ends in "/".
    Replace(main, "@DEST1@", Backslashed((root / "out1").string()));  // no final separator either
    Replace(main, "@DEST2@", (root / "out2").string() + "/");
    Replace(main, "@ROOT@", root.string());

    clientrun::Write(root / "content/settings.json",
                     R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    clientrun::Write(root / "content/scenes/Game.scene.json", R"({"format": "vantor-scene", "version": 1,
      "name": "Game", "objects": [)" + std::string(clientrun::kAppNode) +
                                                                  R"(
        {"id": 3, "name": "Camera", "tag": "MainCamera", "components": [
          {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]},
        {"id": 5, "name": "Hero"}, {"id": 6, "name": "Target", "transform": {"position": [0, 0, 50]}}]})");
    // The group, id and cameraControl values here are what the script asks for at steps 25 and 26:
    // group 3, "dusk", true.
    clientrun::Write(root / "content/scenes/Level.scene.json", R"({"format": "vantor-scene", "version": 1,
      "name": "Level", "objects": [{"id": 1, "name": "LevelRoot", "components": [{"type": "SceneRoot"}], "children": [
        {"id": 3, "name": "Dusk", "components": [{"type": "SceneEffectInfo", "fields": {
            "group": 3, "id": "dusk", "cameraControl": true}}]}]}]})");
    // This scene has no SceneEffectInfo, so a "dusk" still found after loading it could only be
    // left over from Level.
    clientrun::Write(root / "content/scenes/Other.scene.json", R"({"format": "vantor-scene", "version": 1,
      "name": "Other", "objects": [{"id": 1, "name": "OtherRoot", "components": [{"type": "SceneRoot"}]}]})");
    fs::create_directories(root / "content/Assets/Prefabs");
    fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "content/demo/Assets/Prefabs/Marker.prefab",
                  root / "content/Assets/Prefabs/Marker.prefab");
    fs::create_directories(root / "content/Assets/Prefabs/Effects");
    fs::copy_file(fs::path(VANTOR_SOURCE_DIR) / "content/demo/Assets/Prefabs/Effects/OwnerLoop.prefab",
                  root / "content/Assets/Prefabs/Effects/OwnerLoop.prefab");
    clientrun::Write(root / "content/Lua/Main.lua", main);

    // Each start value is the opposite of, or differs from, what is expected at the end, so a
    // callback that never runs fails the checks instead of passing them by default.
    bool presetSeen = false, presetAtEnd = true;
    size_t parkedSeen = 0, parkedAtEnd = 1;
    float offsetX = -1, offsetY = -1, fov = 0;
    // Runs again and again during the run. Plain assignments keep the value of the last call,
    // while presetSeen and parkedSeen remember whether something was ever there; the pair proves
    // that it appeared and then went away.
    clientrun::RunResult run = clientrun::RunPacked(root, 20000, [&] {
        // Once the level's preset is in, the manager's group keeps being changed from outside
        // the script module.
        presetAtEnd = avatar::SceneEffectManager::GetEffectInfoByID("dusk", 3) != nullptr;
        presetSeen = presetSeen || presetAtEnd;
        // Group 7 holds no "dusk" in these scenes. The script chose group 3 at step 25, so its
        // lookup at step 26 succeeds only if it does not depend on the manager's current group.
        if (presetAtEnd) avatar::SceneEffectManager::SetCurrentGroup(7);
        offsetX = avatar::PickItems::Instance().Offset().x;
        offsetY = avatar::PickItems::Instance().Offset().y;
        // The camera is looked up on each call rather than kept, since scenes change during the
        // run; while there is none, fov keeps its last value.
        if (engine::Camera* cam = assets::CameraManager::MainCamera()) fov = cam->fieldOfView;
        parkedAtEnd = ui::UIHeadPanel::ParkedCount();
        parkedSeen = std::max(parkedSeen, parkedAtEnd);
    });
    EXPECT_EQ(run.code, 0) << run.err;

    // Count accepts a part of a message, so this shorter text also matches the full line checked
    // next. That one adds the clone's name and that the first and third objects differ.
    EXPECT_EQ(run.Count("asset: load3 3 d3 Marker"), 1) << run.err;
    EXPECT_EQ(run.Count("asset: load3 3 d3 Marker(Clone) true"), 1);
    EXPECT_EQ(run.Count("asset: load1 true 1 d1"), 1);
    EXPECT_EQ(run.Count("asset: nofunc false"), 1);
    // The script logs the error text that pcall returned, so the reason can be counted in the log
    // as well.
    EXPECT_EQ(run.Count("a function to call back is needed"), 1);

    // Both calls are made in the same step: the first is accepted, the second returns false while
    // the first is pending, and its callback is never called. A report of 0 stands for success, 1
    // for the refusal of climb.zip.
    EXPECT_EQ(run.Count("asset: zip calls true false"), 1);
    EXPECT_EQ(run.Count("asset: zip first 0"), 1);
    EXPECT_EQ(run.Count("asset: zip second"), 0);
    std::ifstream c1(root / "out1/a/b/c.txt");
    std::string text((std::istreambuf_iterator<char>(c1)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "deep");  // the backslash destination is the normalised one
    EXPECT_TRUE(fs::is_directory(root / "out1/a/b"));

    EXPECT_EQ(run.Count("asset: sync climb false"), 1);
    EXPECT_EQ(run.Count("zip entry \"../x\" refused"), 2);  // the script's error and the worker's log
    // The absolute path and the link are tried only through the synchronous call, so each message
    // appears once.
    EXPECT_EQ(run.Count("zip entry \"/abs\" refused"), 1);
    EXPECT_EQ(run.Count("zip entry \"lnk\" refused: it is a link"), 1);
    EXPECT_EQ(run.Count("asset: zip refused 1"), 1);
    // Both destinations, root/sync and root/async, lie directly under root, so "../x" would land
    // in this same place from either.
    EXPECT_FALSE(fs::exists(root / "x"));
    EXPECT_FALSE(fs::exists(root / "abs"));
    EXPECT_FALSE(fs::exists(root / "sync/lnk"));
    EXPECT_TRUE(fs::exists(root / "async/fine.txt"));  // what came before the refusal stays

    // A missing text gives an empty string, but a missing binary config raises a script error;
    // callers have to handle the two differently.
    EXPECT_EQ(run.Count("asset: text []"), 1);
    EXPECT_EQ(run.Count("asset: binary false"), 1);

    EXPECT_EQ(run.Count("LoadScene lua"), 1);  // the second load had no function
    EXPECT_EQ(run.Count("asset: scene true sd"), 1);
    EXPECT_EQ(parkedSeen, 1u);
    EXPECT_EQ(parkedAtEnd, 0u);  // the scene change destroyed the parked panel
    EXPECT_TRUE(presetSeen);
    EXPECT_FALSE(presetAtEnd);  // the second scene change forgot the groups
    EXPECT_EQ(run.Count("asset: camctrl true false"), 1);
    EXPECT_EQ(run.Count("asset: camctrl again true"), 1);

    EXPECT_FLOAT_EQ(offsetX, 0);  // only the given component changed
    EXPECT_FLOAT_EQ(offsetY, 3);
    // A string for baseSpeed raises an error, and the offsets sampled until the end of the run
    // show that the failed call left the earlier offsetY of 3 in place.
    EXPECT_EQ(run.Count("asset: param false"), 1);
    // The text stops before the aspect value, so the check does not depend on the size of the
    // view.
    EXPECT_EQ(run.Count("*** MainCamera  Ortho: False , OrthoSize : 5 , Aspect : "), 1);
    EXPECT_FLOAT_EQ(fov, 45);

    EXPECT_EQ(run.Count("asset: effect pool false"), 0);
    // Completed raises the counter and LuaCompleted logs it, so "built 1" shows that Completed ran
    // exactly once, and before LuaCompleted.
    EXPECT_EQ(run.Count("asset: built 1"), 1);
    EXPECT_EQ(run.Count("asset: late"), 0);
    fs::remove_all(root);
}

}  // namespace
