// The client command on packed content with an input timeline, for the lists scripts feed: a
// script table lays out a chat list, a grid of lines, a strip scrolled to its middle and a list of
// two items per line; a drag past the chat list's bottom reports the pull at most every half
// second. A tab strip answers taps, and a shop pages through its goods by swipe and by its dots.
#include "ClientRunSupport.h"

#include <map>

#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "ui/controls/ScrollRectEx.h"
#include "ui/loop/LoopListView.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

using clientrun::Write;

// A vertical or horizontal script-fed list at a canvas position, with its content node.
std::string List(const std::string& name, int id, int x, int y, int w, int h, bool vertical,
                 const std::string& fields) {
    // The content node is anchored at the edge where the list begins: the top middle for a
    // vertical list, the left middle for a horizontal one, with the pivot at the same spot. Its
    // position is therefore 0 at the start of the list and its size reads as the scrolled
    // distance. Only the size across the scroll direction is given, and the other starts at 0:
    // Chat, 200 wide, gets [200, 0], and Strip, 60 high, gets [0, 60].
    std::string content =
        vertical ? R"("anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0.5, 1], "sizeDelta": [)" +
                       std::to_string(w) + R"(, 0])"
                 : R"("anchorMin": [0, 0.5], "anchorMax": [0, 0.5], "pivot": [0, 0.5], "sizeDelta": [0, )" +
                       std::to_string(h) + "]";
    // The id belongs to the content's transform and is written three times: as the ScrollRect's
    // content, as the ScrollRectEx's listContainer and on the node itself. All three must agree,
    // and each list in the scene needs its own id. The extra fields are spliced in after a comma,
    // so the caller passes them without a leading one; an empty text adds no comma, which would
    // otherwise leave the JSON invalid.
    return R"({"name": ")" + name + R"(", "transform": {"type": "RectTransform", "fields": {"anchoredPosition": [)" +
           std::to_string(x) + ", " + std::to_string(y) + R"(], "sizeDelta": [)" + std::to_string(w) + ", " +
           std::to_string(h) + R"(]}},
       "components": [{"type": "Image"}, {"type": "RectMask2D"},
         {"type": "ScrollRect", "fields": {"content": {"ref": )" +
           std::to_string(id) + R"(}}},
         {"type": "ScrollRectEx", "fields": {"layoutType": ")" +
           (vertical ? "Vertical" : "Horizontal") + R"(", "listContainer": {"ref": )" + std::to_string(id) + "}" +
           (fields.empty() ? "" : ", " + fields) + R"(}}],
       "children": [{"name": "Content", "transform": {"id": )" +
           std::to_string(id) + R"(, "type": "RectTransform", "fields": {)" + content + "}}}]}";
}

// Boxes carry no id, because the script finds them by name under Canvas/Templates and hands them
// to the lists itself. Their size matters: a list whose script table has no GetItemSize takes an
// item's length from its template, as Strip does with the 50 wide Chip.
std::string Box(const std::string& name, int w, int h, const std::string& more = "") {
    return R"({"name": ")" + name + R"(", "transform": {"type": "RectTransform", "fields": {"sizeDelta": [)" +
           std::to_string(w) + ", " + std::to_string(h) + R"(]}}, "components": [{"type": "Image"})" +
           (more.empty() ? "" : ", " + more) + "]}";
}

// The injected points depend on these positions, so moving a node means changing the input too.
// Dots is 90 wide and centred on 940, so it starts at 895; dots 20 wide with gaps of 10 put the
// third one at 955 to 975, where the tap at 965 lands. Chat covers 140 to 340 across and 210 to
// 510 up, which holds the press at (240, 250). Shop spans 740 to 1140, so the swipe from 1050 to
// 800 stays inside.
const std::string kListsScene = R"({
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
      )" + List("Chat", 51, -400, 0, 200, 300, true, R"("offset": 10, "spacing": 4, "bottomArrow": {"ref": 59})") +
                                R"(,
      {"name": "Arrow", "transform": {"id": 59, "type": "RectTransform"}},
      )" + List("Grid", 52, -100, 100, 200, 200, true, R"("rowNum": 3)") +
                                R"(,
      )" + List("Strip", 53, -100, -200, 200, 60, false, "") +
                                R"(,
      )" + List("Two", 54, 100, 100, 200, 200, true, R"("rowNum": 2)") +
                                R"(,
      )" + List("Same", 55, 100, -100, 200, 200, true, "") +
                                R"(,
      {"name": "Templates", "transform": {"type": "RectTransform"}, "children": [
        )" + Box("Line", 200, 50) +
                                ", " + Box("Cell", 30, 40) + ", " + Box("Chip", 50, 60) + ", " + Box("Pair", 40, 40) +
                                ", " + Box("Thin", 200, 30) + ", " + Box("Thick", 200, 50) + R"(]},
      {"id": 30, "name": "Tabs", "transform": {"type": "RectTransform", "fields": {"anchoredPosition": [0, 250], "sizeDelta": [300, 40]}},
       "components": [{"type": "UITableControl", "fields": {"itemTemplate": {"ref": 31}, "tableCount": 3, "itemNames": "A,B"}}]},
      {"name": "Tab", "active": false, "transform": {"type": "RectTransform", "fields": {"sizeDelta": [100, 40]}},
       "components": [{"id": 31, "type": "UITableItem", "fields": {"contentText": {"ref": 32}}}],
       "children": [{"name": "Caption", "transform": {"type": "RectTransform"}, "components": [{"id": 32, "type": "Text"}]}]},
      {"name": "Shop", "transform": {"type": "RectTransform", "fields": {"anchoredPosition": [300, -200], "sizeDelta": [400, 200]}},
       "components": [{"type": "Image"}, {"type": "RectMask2D"},
         {"type": "ScrollRect", "fields": {"content": {"ref": 61}, "vertical": false}},
         {"id": 60, "type": "LoopListView", "fields": {"itemPrefabList": [{"ref": 62}], "arrangeType": "LeftToRight", "itemSnapEnable": true}},
         {"type": "PageView", "fields": {"templateName": "Page", "pageItemCount": 10}}],
       "children": [
        {"name": "Content", "transform": {"id": 61, "type": "RectTransform", "fields": {"sizeDelta": [0, 200]}}},
        {"id": 62, "name": "Page", "transform": {"type": "RectTransform", "fields": {"sizeDelta": [400, 200]}},
         "components": [{"type": "PageItem", "fields": {"tempalte": {"ref": 63}}}],
         "children": [{"id": 63, "name": "Goods", "active": false, "transform": {"type": "RectTransform", "fields": {"sizeDelta": [30, 30]}}, "components": [{"type": "Image"}]}]}]},
      {"name": "Dots", "transform": {"type": "RectTransform", "fields": {"anchoredPosition": [300, -330], "sizeDelta": [90, 20]}},
       "components": [{"type": "HorizontalLayoutGroup", "fields": {"spacing": 10, "childControlWidth": false, "childControlHeight": false, "childForceExpandWidth": false, "childForceExpandHeight": false}},
                      {"type": "PageDotManager", "fields": {"listView": {"ref": 60}, "template": {"ref": 64}, "autoRefresh": true}}],
       "children": [{"id": 64, "name": "Dot", "transform": {"type": "RectTransform", "fields": {"sizeDelta": [20, 20]}}, "components": [{"type": "Image"}]}]}]}
  ]})";

// Chat is used twice with the table from its first SetInitData, since registering "Line" again is
// an error. The callbacks read chatSizes and chatTab when they are called, so changes to these
// take effect at the next fill. Order matters there: OnItemEnter is removed before the refill, or
// item 1 would fail a second time, and chatSizes[11] is set before Insert asks for the size of
// index 10. Calls expected to fail go through pcall, so their text can be logged and the script
// runs on.
const char* kListsMain = R"(
    WorldInterface = {}
    local function log(s) Debug.Log("lists: " .. s) end
    local function find(p) return GameObject.Find("Canvas/" .. p) end
    local function list(name) return find(name):GetComponent("ScrollRectEx") end
    local function tmpl(name) return GameObject.Find("Canvas/Templates/" .. name) end
    local function items(sx)
        local out = {}
        for i = 0, sx.itemCount - 1 do
            local it = sx:GetItemByIndex(i)
            out[#out + 1] = string.format("%g/%g", it.startPos, it.endPos)
        end
        return table.concat(out, " ")
    end
    local function shown(sx)
        local out = {}
        for i = 0, sx.itemCount - 1 do
            local it = sx:GetItemByIndex(i)
            if it.go ~= nil then out[#out + 1] = it.go.name end
        end
        return table.concat(out, ",")
    end

    -- The chat list: three lines of 50, 60 and 70 after an offset of 10 and gaps of 4.
    local chat = list("Chat")
    local chatSizes = {50, 60, 70}
    local chatTab = {
        GetItemSize = function(go, i) return chatSizes[i + 1] end,
        GetItemTag = function(go, i) return "line" .. i end,
        OnItemEnter = function(go, i) if i == 1 then error("fill failed") end end,
        OnBottomDataChange = function() log("bottom " .. string.format("%.2f", Time.realtimeSinceStartup)) end,
    }
    chat:SetInitData(chatTab, {{name = "Line", gameobject = tmpl("Line")}})
    chat:FillContent(3, true)
    log("chat " .. items(chat) .. " total " .. chat.totalSize .. " shown " .. shown(chat))
    log("tag " .. chat:GetItemByTag("line2").index .. " " .. tostring(chat:GetItemByTag("none")))
    local ok, err = pcall(function() return chat:GetItemByIndex(3) end)
    log("index 3 " .. tostring(ok) .. " " .. tostring(err))
    ok, err = pcall(function() chat:SetInitData(chatTab, {{name = "Line", gameobject = tmpl("Cell")}}) end)
    log("twice " .. tostring(ok) .. " " .. tostring(err) .. " default " .. chat.defaultPrefabName)
    chat:MoveToItem(2)
    log("short " .. chat.listContainer.anchoredPosition.y)

    -- Seven items of 40 in lines of three, centred across the list.
    local grid = list("Grid")
    grid:SetInitData({GetItemSize = function() return 40 end}, {{name = "Cell", gameobject = tmpl("Cell")}})
    grid:FillContent(7, true)
    local xs = {}
    for i = 0, 6 do xs[#xs + 1] = string.format("%g", grid:GetItemByIndex(i).go.transform.anchoredPosition.x) end
    log("grid " .. items(grid) .. " total " .. grid.totalSize .. " x " .. table.concat(xs, ","))

    -- A strip of twenty chips, scrolled to its middle, filled again in place.
    local strip = list("Strip")
    -- (a line count below 1 counts as 1)
    strip:SetInitData({GetItemPrefabName = function() return "Chip" end, GetRowNum = function() return -3 end},
                      {{name = "Chip", gameobject = tmpl("Chip")}})
    strip:FillContent(20, true)
    strip:MoveToItemNow(10)
    strip:FillContent(20, false)
    log("strip " .. -strip.listContainer.anchoredPosition.x .. " shown " .. shown(strip))

    -- Two items per line; removing item 1 of four leaves two lines.
    local two = list("Two")
    local missing = 0
    two:SetInitData({GetItemPrefabName = function(go, i) if i == 3 then return "Nowhere" end end,
                     GetItemSize = function() return 40 end},
                    {{name = "Pair", gameobject = tmpl("Pair")}})
    two:FillContent(4, true)
    log("two missing node " .. tostring(two:GetItemByIndex(3).go == nil))
    local removed = two:RemoveAt(1, 0)
    log("two " .. items(two) .. " removed " .. removed .. " count " .. two.itemCount)

    -- Two names of one hash are two templates.
    local same = list("Same")
    local names = {"l9On", "H8aa"}
    same:SetInitData({GetItemPrefabName = function(go, i) return names[i + 1] end},
                     {{name = "l9On", gameobject = tmpl("Thin")}, {name = "H8aa", gameobject = tmpl("Thick")}})
    same:FillContent(2, true)
    local a, b = same:GetItemByIndex(0), same:GetItemByIndex(1)
    log("same hash " .. tostring(a.prefabHash == b.prefabHash) .. " " .. items(same) .. " " .. shown(same))

    -- Ten lines of 50 in the chat list, to be dragged past its bottom.
    chatSizes = {}
    for i = 1, 10 do chatSizes[i] = 50 end
    chat.offset = 0
    chat.spacing = 0
    chatTab.OnItemEnter = nil
    chat:FillContent(10, true)
    log("chat again " .. chat.totalSize .. " arrow " .. tostring(GameObject.Find("Canvas/Arrow").activeSelf))
    -- A line appended, the view following the end.
    chatSizes[11] = 50
    chat:Insert(10, 2)
    local added = chat:GetItemByIndex(10)
    log("appended " .. added.startPos .. "/" .. added.endPos .. " total " .. chat.totalSize .. " at " ..
        chat.listContainer.anchoredPosition.y .. " " .. tostring(added.go ~= nil and added.go.name))

    -- The tab strip: item 2 disabled; taps select item 1, then hit it and item 2 in vain.
    local tabs = find("Tabs"):GetComponent("UITableControl")
    tabs.ItemClickedEvent = function(item, index) log("tab " .. index .. " " .. item.gameObject.name) end
    tabs:ChangeItemDisableValue(2, true)
    log("tabs " .. tabs.TableCount .. " " .. tostring(tabs:GetItem(2).ItemState == UITableItemStatus.Diabeld) .. " " ..
        tostring(tabs:GetItem(3)))
    ok, err = pcall(function() tabs.SelectIndex = -1 end)
    log("negative " .. tostring(ok) .. " " .. tostring(err) .. " " .. tabs.SelectIndex)

    -- The shop: 23 goods in pages of ten.
    local shop = find("Shop"):GetComponent("PageView")
    local filled = {}
    shop.OnRefreshItem = function(view, node, index) filled[index] = node.name end
    shop:SetItemCount(23, true)
    log("shop pages " .. shop.PageCount .. " of " .. shop.PageItemCount .. " items " .. shop.ItemCount)
    local step = 0
    function WorldInterface.OnUpdate()
        step = step + 1
        if step == 2 then
            local dots = find("Dots"):GetComponent("PageDotManager")
            log("dots " .. #dots.dotList .. " first " .. tostring(filled[0]) .. " " .. tostring(filled[9]))
        end
    end
    GameApp.EnterGame()
)";

// Screen points: the canvas's centre is at (640, 360) on the 1280 x 720 screen.
const char* kListsInput = R"(# frame  event
40 touch 0 began 740 610     # tab B
41 touch 0 ended 740 610
44 touch 0 began 740 610     # tab B again: already selected
45 touch 0 ended 740 610
48 touch 0 began 840 610     # the disabled third tab
49 touch 0 ended 840 610
60 touch 0 began 240 250     # the chat list dragged up past its bottom for a second
61 touch 0 moved 240 300
62 touch 0 moved 240 400
63 touch 0 moved 240 500
64 touch 0 moved 240 600
66 touch 0 moved 240 620
70 touch 0 moved 240 640
74 touch 0 moved 240 660
78 touch 0 moved 240 680
82 touch 0 moved 240 700
86 touch 0 moved 240 710
90 touch 0 moved 240 720
94 touch 0 ended 240 720
120 touch 0 began 965 30     # the shop's third dot: one page on
121 touch 0 ended 965 30
150 touch 0 began 1050 160   # the shop swiped a page further
151 touch 0 moved 1000 160
152 touch 0 moved 900 160
153 touch 0 moved 800 160
154 touch 0 ended 800 160
)";

// Everything about layout is logged by the script before the game is entered. Taps, drags and
// paging come later from the input file and are followed by the callback, which samples the scene
// during the run. The checks then go through the log and the samples in the same order.
TEST(ListsUiCommand, ScriptFedListsTabsAndPagesFollowTheScriptAndInjectedInput) {
    fs::path root = fs::temp_directory_path() / ("vantor-lists-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    Write(content / "scenes/Game.scene.json", kListsScene);
    Write(content / "Lua/Main.lua", kListsMain);
    // The timeline lies beside the content folder, not in it, and reaches the client as a command
    // line argument.
    Write(root / "input.txt", kListsInput);

    std::map<int, float> chatY;  // the chat content's position by frame
    std::map<int, int> page;  // the shop's current page by frame
    // The value stays at -1 if no pool was seen, which fails the check for more than 0 at the end.
    int poolChildren = -1;
    std::string lastPage;  // the active entries of the shop's last page
    clientrun::RunResult run =
        clientrun::RunPacked(root, 240,
                             [&] {
                                 // The samples are stored under the frame counter less one, and
                                 // the frame numbers in the checks below refer to these keys.
                                 int frame = engine::Time::frameCount() - 1;
                                 if (engine::GameObject* c = engine::GameObject::Find("Canvas/Chat"))
                                     chatY[frame] = c->GetComponent<ui::ScrollRectEx>()->contentPosition();
                                 if (engine::GameObject* s = engine::GameObject::Find("Canvas/Shop"))
                                     page[frame] = s->GetComponent<ui::LoopListView>()->CurSnapNearestItemIndex();
                                 // Pages are named by their index, so "2" is the third page. The
                                 // text is rebuilt on each call that finds the page, which leaves
                                 // the state of the last such call. Inactive children are passed
                                 // over, so unused entries and the hidden template do not show up
                                 // in it.
                                 if (engine::GameObject* p = engine::GameObject::Find("Canvas/Shop/Content/2")) {
                                     lastPage.clear();
                                     for (engine::Transform* c : p->transform()->children())
                                         if (c->gameObject()->activeSelf()) lastPage += c->gameObject()->name() + ",";
                                 }
                                 // The pool is shared by the lists and may not exist yet, hence
                                 // the test for null.
                                 if (engine::GameObject* pool = ui::ScrollRectEx::globalPool())
                                     poolChildren = pool->transform()->childCount();
                             },
                             {"--input", (root / "input.txt").string()});
    EXPECT_EQ(run.code, 0) << run.err;
    // The script fails on purpose in several places. Those failures must not appear as exceptions
    // in the log: the pcall ones are logged as plain text, and the failing OnItemEnter has to be
    // reported under another type.
    for (auto& e : run.log)
        if (e.type == engine::LogType::Exception) ADD_FAILURE() << e.message;

    // Positions from the script's sizes; the failing fill of item 1 is logged and the list goes on.
    EXPECT_EQ(run.Count("lists: chat -10/-60 -64/-124 -128/-198 total 202 shown Line1,Line2,Line3"), 1);
    // The count is one although Chat is filled again later, because the script has removed the
    // handler by then.
    EXPECT_EQ(run.Count("OnItemEnter: "), 1);
    EXPECT_EQ(run.Count("fill failed"), 1);
    // A tag gives back the item with its index, counted from 0, and an unknown tag gives nil
    // instead of an error.
    EXPECT_EQ(run.Count("lists: tag 2 nil"), 1);
    // With three items the valid indices are 0 to 2, so 3 is the first one outside; the next check
    // wants the range named in the error text.
    EXPECT_EQ(run.Count("lists: index 3 false"), 1);
    EXPECT_EQ(run.Count("GetItemByIndex: index 3 is outside [0, 3)"), 1);
    EXPECT_EQ(run.Count("lists: twice false"), 1);
    // The error text and the default name stand in one log line. The refused call leaves the first
    // registration in force, so the default is still Line.
    EXPECT_EQ(run.Count("prefab 'Line' is registered twice default Line"), 1);
    // The content of 202 is shorter than the view of 300, so there is nothing to scroll and moving
    // to item 2 leaves the position at 0.
    EXPECT_EQ(run.Count("lists: short 0"), 1);
    // Lines of three, three and one; the middle of a line stands on the axis.
    EXPECT_EQ(
        run.Count("lists: grid 0/-40 0/-40 0/-40 -40/-80 -40/-80 -40/-80 -80/-120 total 120 x -30,0,30,-30,0,30,-30"),
        1);
    // The strip keeps its middle across a fill: items 9 to 14 (the two at the edges touching) hold nodes.
    EXPECT_EQ(run.Count("lists: strip 500 shown Chip10,Chip11,Chip12,Chip13,Chip14,Chip15"), 1);
    // An unknown template is logged once and its item has no node; item 2 joins item 0's line.
    EXPECT_EQ(run.Count("no template 'Nowhere' is registered"), 1);
    // The other three items are laid out as usual; only the one with the unknown template stays
    // without a node.
    EXPECT_EQ(run.Count("lists: two missing node true"), 1);
    // Before the removal the lines were items 0 and 1, then 2 and 3. Taking out item 1 moves the
    // rest up one index: the old item 2 fills the first line at 0/-40, and the old item 3 stands
    // alone at -40/-80.
    EXPECT_EQ(run.Count("lists: two 0/-40 0/-40 -40/-80 removed 0 count 3"), 1);
    // "l9On" and "H8aa" share a string hash; each keeps its own template and size.
    EXPECT_EQ(run.Count("lists: same hash true 0/-30 -30/-80 l9On1,H8aa2"), 1);
    // Ten lines of 50 with no offset and no spacing make 500, more than the view of 300, so the
    // arrow that points to further lines below is active.
    EXPECT_EQ(run.Count("lists: chat again 500 arrow true"), 1);
    // The eleventh line starts where the tenth ended, at -500, and brings the total to 550. The
    // end of the list is in view at 550 - 300 = 250, and the new line already has its node, named
    // by its index plus one.
    EXPECT_EQ(run.Count("lists: appended -500/-550 total 550 at 250 Line11"), 1);

    // Tabs: captions from "A,B"; only the first tap on B selects; the disabled tab stays silent.
    EXPECT_EQ(run.Count("lists: tabs 3 true nil"), 1);
    // A negative index is refused with an error, and the index read back in the same log line is
    // still 0.
    EXPECT_EQ(run.Count("lists: negative false"), 1);
    EXPECT_EQ(run.Count("SelectIndex: -1 is negative 0"), 1);
    EXPECT_EQ(run.Count("lists: tab 1 Element_1"), 1);
    // The space after "tab" keeps the "lists: tabs 3" line out of this count. With the check above
    // it shows that the one click reported was the first tap on B.
    EXPECT_EQ(run.Count("lists: tab "), 1);

    // The drag past the bottom (range 250) reports the pull, at least half a second apart.
    std::vector<double> pulls;
    // The prefix "lists: bottom " is 14 characters long, and the seconds follow it directly.
    for (auto& e : run.log)
        if (e.message.rfind("lists: bottom ", 0) == 0) pulls.push_back(std::stod(e.message.substr(14)));
    // The loop below compares neighbours and would pass without checking anything if there were
    // fewer than two reports, so the test stops here in that case.
    ASSERT_GE(pulls.size(), 2u);
    // The small allowance covers the rounding of decimal times when two of them are subtracted.
    for (size_t i = 1; i < pulls.size(); ++i) EXPECT_GE(pulls[i] - pulls[i - 1], 0.5 - 1e-6);
    // The farthest position shows that the drag really pulled the list past its end. The range is
    // 550 - 300 = 250, so a value above 275 means more than 25 units beyond it.
    float most = 0;
    for (auto [f, y] : chatY) most = std::max(most, y);
    EXPECT_GT(most, 275);
    // The finger is lifted at frame 94, which gives the list 25 frames to settle. A frame without
    // a sample would read as 0 here and fail.
    EXPECT_NEAR(chatY[119], 250, 0.5);  // sprung back to the end
    EXPECT_GT(poolChildren, 0);

    // The shop: 3 pages; the third dot moves one page on, the swipe one more.
    EXPECT_EQ(run.Count("lists: shop pages 3 of 10 items 23"), 1);
    // The scene has a single dot as template, so three dots mean one for each page. The entries of
    // the first page are named by their index, from "0" to "9"; the script reads them at its
    // second update, not right after SetItemCount.
    EXPECT_EQ(run.Count("lists: dots 3 first 0 9"), 1);
    // The third page starts at 2 x 10 = 20 and holds three goods, so just these three entries may
    // be active among its ten.
    EXPECT_EQ(lastPage, "20,21,22,");
    // The three frames are chosen around the input: 119 is the last before the tap on the dot, 149
    // the last before the swipe, and 189 comes 35 frames after the swipe is released. A tap on the
    // third dot from page 0 leads to page 1 and not to page 2. The swipe covers 250 of the 400
    // units of a page, more than half, and the list snaps to the next one.
    EXPECT_EQ(page[119], 0);
    EXPECT_EQ(page[149], 1);
    EXPECT_EQ(page[189], 2);
    fs::remove_all(root);
}

}  // namespace
