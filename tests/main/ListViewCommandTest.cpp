// The client command on packed content: a list view of 1,000 items driven from Lua makes only the
// cells it shows, binds new lines after an injected drag and an eased jump, and a tutorial finds
// a marked button by name and presses it.
#include "ClientRunSupport.h"

#include <set>

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

using clientrun::Write;

// A line takes 60 units, a 50 high cell and a gap of 10, in a view 310 high. The scene holds only
// the template cell, which itemTemplate reaches through id 31; the ViewPort and Container nodes
// that the script and the test look up are not written here. Start begins inactive and stands 400
// units to the right, clear of the drag over the list.
const std::string kListScene = R"({
  "format": "vantor-scene", "version": 1, "name": "Game",
  "objects": [
)" + std::string(clientrun::kAppNode) +
                               R"(
    {"id": 4, "name": "Camera", "tag": "MainCamera", "components": [
      {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]},
    {"name": "EventSystem", "components": [{"type": "EventSystem"}, {"type": "PointerInputModule"}]},
    {"id": 20, "name": "Canvas", "transform": {"type": "RectTransform"},
     "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}],
     "children": [
      {"name": "List", "transform": {"type": "RectTransform", "fields": {"sizeDelta": [210, 310]}},
       "components": [{"type": "UIListView", "fields": {
         "itemTemplate": {"ref": 31}, "arrangement": "Vertical", "rowCount": 1, "colCount": 5,
         "itemSize": [200, 50], "itemSpacing": [0, 10], "movementType": "Clamped"}}],
       "children": [
        {"id": 31, "name": "Cell", "transform": {"type": "RectTransform", "fields": {"sizeDelta": [200, 50]}},
         "components": [{"type": "Image"}]}]},
      {"name": "Start", "active": false, "transform": {"type": "RectTransform", "fields": {"anchoredPosition": [400, 0], "sizeDelta": [120, 60]}},
       "components": [{"type": "Image"}, {"type": "Button"}, {"type": "UIGuideElement", "fields": {"elementName": "StartButton"}}]}]}
  ]})";

// The bind and snap handlers are set before Refresh, so the first cells already go through them.
// The shown function skips inactive cells and sorts the indices, which makes its text independent
// of the order of the child nodes. The stages compare with >= and a stage number, since an update
// need not fall exactly on frame 70 or 100, and each stage must run once. Frame 70 leaves the
// drag, released at frame 44, time to snap; frame 100 leaves the 0.3 second jump time to end.
const char* kListMain = R"(
    WorldInterface = {}
    local function log(s) Debug.Log("lv: " .. s) end
    local list = GameObject.Find("Canvas/List"):GetComponent("UIListView")
    local container = GameObject.Find("Canvas/List/ViewPort/Container").transform
    local function shown()
        local out = {}
        for i = 0, container.childCount - 1 do
            local cell = container:GetChild(i):GetComponent("UIListViewItem")
            if cell.gameObject.activeSelf then out[#out + 1] = cell.DataIndex end
        end
        table.sort(out)
        return table.concat(out, ",")
    end
    list.ItemInitializeEvent = function(l, cell, i) cell:Initialize(l, i) end
    list.tweenComplete = function(line) log("snapped " .. line .. " shows " .. shown()) end
    list:Refresh(0, 1000)
    log("cells " .. container.childCount .. " " .. container:GetChild(0).gameObject.name .. " " ..
        container:GetChild(6).gameObject.name .. " shows " .. shown())

    GameObject.Find("Canvas").transform:Find("Start"):GetComponent("Button").onClick:Add(function() log("start pressed") end)
    local stage = 0
    -- The world's update runs on its own period: stages go by frame number.
    function WorldInterface.OnUpdate()
        if stage == 0 and Time.frameCount >= 70 then
            stage = 1
            list:JumpToIndex(500, 0.3, UIListView.TweenType.easeOutBounce)
            log("tweening " .. tostring(list.IsTweening))
        elseif stage == 1 and Time.frameCount >= 100 then
            stage = 2
            -- A panel shown after start-up: its marked button registers as it is enabled.
            GameObject.Find("Canvas").transform:Find("Start").gameObject:SetActive(true)
            log("begin " .. list.BeginIndex .. " item " .. list.ItemBeginIndex .. " cells " .. container.childCount)
            local e = GuideElementMgr.GetElmenetByName("StartButton")
            log("guide " .. tostring(GuideElementMgr.ElementReady("StartButton")) .. " " .. e.ElementName)
            log("pressed " .. tostring(e:DoClick()))
        end
    end
    GameApp.EnterGame()
)";

// Screen points: the canvas's centre is (640, 360). The press lands on the fourth line's cell.
const char* kListInput = R"(# frame  event
40 touch 0 began 640 300
41 touch 0 moved 640 320
42 touch 0 moved 640 420
43 touch 0 moved 640 520
44 touch 0 ended 640 520
)";

// The drag comes from the input file, while the jump and the button press come from the script.
// The results are read from the log, apart from the cell count, which is also sampled during the
// run.
TEST(ListViewCommand, AThousandItemsScrollThroughSevenCellsAndAGuidePressesAButton) {
    fs::path root = fs::temp_directory_path() / ("vantor-listview-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    Write(content / "scenes/Game.scene.json", kListScene);
    Write(content / "Lua/Main.lua", kListMain);
    Write(root / "input.txt", kListInput);

    // A set keeps each distinct count once. Comparing it with {7} later shows that the container
    // was found at least once and that no sample saw an extra or a missing cell, even in the
    // middle of a scroll.
    std::set<int> cellCounts;
    clientrun::RunResult run =
        clientrun::RunPacked(root, 130,
                             [&] {
                                 // The lookup can come back empty while the scene is not up yet;
                                 // such calls add no sample.
                                 if (engine::GameObject* c = engine::GameObject::Find("Canvas/List/ViewPort/Container"))
                                     cellCounts.insert(c->transform()->childCount());
                             },
                             {"--input", (root / "input.txt").string()});
    EXPECT_EQ(run.code, 0) << run.err;
    // A message that mentions Main.lua is taken as a script error unless it starts with the
    // script's own "lv: " prefix.
    for (auto& e : run.log)
        if ((e.message.find("Main.lua") != std::string::npos && e.message.rfind("lv: ", 0) != 0) ||
            e.type == engine::LogType::Exception)
            ADD_FAILURE() << e.message;

    // Before any scrolling the cells Item 0 to Item 6 are bound to the first seven of the 1,000
    // items.
    EXPECT_EQ(run.Count("lv: cells 7 Item 0 Item 6 shows 0,1,2,3,4,5,6"), 1);
    EXPECT_EQ(cellCounts, (std::set<int>{7}));
    // The drag moved the content by 200 units: three lines and a bit, snapped to line 3.
    EXPECT_EQ(run.Count("lv: snapped 3 shows 3,4,5,6,7,8,9"), 1);
    // The script reads IsTweening right after JumpToIndex returns, so the jump has to count as
    // running at once and not from the next frame on.
    EXPECT_EQ(run.Count("lv: tweening true"), 1);
    // The jump ends with the target as the first line, and the same seven cells now carry 500 to
    // 506.
    EXPECT_EQ(run.Count("lv: snapped 500 shows 500,501,502,503,504,505,506"), 1);
    EXPECT_EQ(run.Count("lv: begin 500 item 500 cells 7"), 1);
    // The lookup follows SetActive(true) in the same update, so the button must be registered by
    // the time that call returns.
    EXPECT_EQ(run.Count("lv: guide true StartButton"), 1);
    // One DoClick runs the script's onClick handler exactly once; the next check covers the value
    // it returns.
    EXPECT_EQ(run.Count("lv: start pressed"), 1);
    EXPECT_EQ(run.Count("lv: pressed true"), 1);
    fs::remove_all(root);
}

}  // namespace
