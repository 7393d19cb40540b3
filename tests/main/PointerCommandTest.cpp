// The client command on packed content with an input timeline: taps and a drag reach a panel's
// controls and the script handlers on them. A button under an overlay that passes pointer events
// gets down, up and click; a filter that refuses the pointer lets the tap reach the element below;
// a tab strip selects its default tab and vetoes a tab once; a scroll view is dragged, flung and
// settles on the manual clock; a field masks typed emoji; data elements, UI sounds and the page
// turn answer the script.
#include "ClientRunSupport.h"

#include "support/TestTypes.h"

#include <map>

#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ScrollRect.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

// Hides its subtree from the pointer while `pass` is false.
class PointerGate : public engine::Behaviour, public engine::ICanvasRaycastFilter {
    VANTOR_OBJECT(PointerGate, engine::Behaviour)
public:
    bool pass = true;
    // Position and camera are ignored: the answer is the same for the whole rectangle.
    bool IsRaycastLocationValid(engine::Vector2, engine::Camera*) override { return pass; }
};

}  // namespace

// Scene files refer to the component by this string, so it must match the "type" of the Gate node
// in the scene below.
VANTOR_DEFINE_TYPE(PointerGate, "PointerCommandTest.PointerGate")
void PointerGate::Bind(engine::ClassBuilder<PointerGate>& b) { b.Field("pass", &PointerGate::pass); }
VANTOR_TEST_TYPES(PointerGate);

namespace {

using clientrun::Write;

// A box at a canvas position (the screen's centre is 0, 0), with more components.
std::string PointerBox(const std::string& name, int x, int y, int w, int h, const std::string& more = "",
                       const std::string& extra = "") {
    // Pastes its arguments into the JSON unescaped. `more` is a list of component objects without
    // a leading comma, which is added here. `extra` goes in front of "transform", so if given it
    // must be whole members ending in a comma.
    return R"({"name": ")" + name + R"(", )" + extra +
           R"("transform": {"type": "RectTransform", "fields": {"anchoredPosition": [)" + std::to_string(x) + ", " +
           std::to_string(y) + R"(], "sizeDelta": [)" + std::to_string(w) + ", " + std::to_string(h) +
           R"(]}}, "components": [{"type": "Image"})" + (more.empty() ? "" : ", " + more) + "]}";
}

// Later siblings lie on top, so Overlay covers Button and Gate covers Below; keep their order. T1
// is authored as on, while the tab manager's default is toggle 32 on T2, so waking has to change
// the selection. The Label between the tabs has no toggle. The scroll content hangs from the top
// of its view, 600 high in a view of 200, which leaves 400 to scroll.
const std::string kPointerScene = R"({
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
      )" + PointerBox("Button", -400, 200, 120, 60, R"({"type": "Button"}, {"type": "EventTrigger"})") +
                                  R"(,
      {"name": "Overlay", "transform": {"type": "RectTransform", "fields": {"anchoredPosition": [-400, 200], "sizeDelta": [300, 200]}},
       "components": [{"type": "Empty4Raycast"}, {"type": "PassPointerEvent"}]},
      )" + PointerBox("Below", 400, 200, 100, 100) +
                                  R"(,
      )" +
                                  PointerBox(
                                      "Gate", 400, 200, 100, 100,
                                      R"({"type": "PointerCommandTest.PointerGate", "fields": {"pass": false}})") +
                                  R"(,
      {"id": 30, "name": "Tabs", "transform": {"type": "RectTransform", "fields": {"anchoredPosition": [0, -250], "sizeDelta": [600, 100]}},
       "components": [{"type": "TabManager", "fields": {"defaultSelect": {"ref": 32}}}],
       "children": [
        {"name": "T1", "transform": {"type": "RectTransform", "fields": {"anchoredPosition": [-150, 0]}},
         "components": [{"type": "Image"}, {"id": 31, "type": "Toggle", "fields": {"isOn": true}},
                        {"type": "ToggleObjects", "fields": {"actives": [{"ref": 40}], "deactives": [{"ref": 41}]}}]},
        {"name": "Label", "transform": {"type": "RectTransform"}},
        {"name": "T2", "transform": {"type": "RectTransform", "fields": {"anchoredPosition": [0, 0]}},
         "components": [{"type": "Image"}, {"id": 32, "type": "Toggle"}]},
        {"name": "T3", "transform": {"type": "RectTransform", "fields": {"anchoredPosition": [150, 0]}},
         "components": [{"type": "Image"}, {"type": "ToggleEx"}]}]},
      {"id": 40, "name": "PanelA", "transform": {"type": "RectTransform", "fields": {"sizeDelta": [1, 1]}}},
      {"id": 41, "name": "PanelB", "active": false, "transform": {"type": "RectTransform", "fields": {"sizeDelta": [1, 1]}}},
      {"name": "View", "transform": {"type": "RectTransform", "fields": {"sizeDelta": [200, 200]}},
       "components": [{"type": "Image"}, {"type": "RectMask2D"},
                      {"type": "ScrollRect", "fields": {"content": {"ref": 51}, "horizontal": false}}],
       "children": [
        {"name": "Content", "transform": {"id": 51, "type": "RectTransform", "fields": {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0.5, 1], "sizeDelta": [200, 600]}}}]},
      )" + PointerBox("Name", -400, -100, 200, 40, R"({"type": "RestrictionEmojiInput"})") +
                                  R"(,
      {"name": "Cell", "transform": {"type": "RectTransform"}, "components": [{"type": "UIDataElement", "fields": {"dataSet": {
        "keysList": [{"key": "count", "data": 1}], "intVals": [3]}}}]},
      {"name": "Bare", "transform": {"type": "RectTransform"}, "components": [{"type": "UIDataElement"}]},
      {"name": "Sounds", "transform": {"type": "RectTransform"}, "components": [{"type": "UIAudioEx"}]},
      {"name": "Page", "transform": {"type": "RectTransform", "fields": {"anchoredPosition": [560, -300]}}, "components": [{"type": "PageCurlEffect", "fields": {"playOnAwake": false}}]}]}
  ]})";

// The body runs once: it hooks up the handlers, logs what can be asked straight away, and enters
// the game last. OnUpdate then counts its own steps for what needs frames to pass. Every line it
// logs starts with "ui: ", which the test relies on to tell them from script errors. The veto
// counter starts at 1: the first check lowers it to 0 and returns false, the second lowers it to
// -1 and returns true. Step 40 has to come after the typing at frame 103.
const char* kPointerMain = R"(
    WorldInterface = {}
    local function log(s) Debug.Log("ui: " .. s) end
    local function find(p) return GameObject.Find("Canvas/" .. p) end
    local function listen(path, tag)
        local l = UIEventTriggerListener.Get(find(path))
        l.Down = function(go) log(tag .. " down " .. go.name) end
        l.Up = function(go) log(tag .. " up " .. go.name) end
        l.Clicked = function(go) log(tag .. " clicked " .. go.name) end
        return l
    end

    local trigger = find("Button"):GetComponent("EventTrigger")
    trigger:AddListener(EventTriggerType.PointerDown, function(e) log("button down " .. e.pointerId) end)
    trigger:AddListener(EventTriggerType.PointerUp, function(e) log("button up over " .. e.pointerCurrentRaycastObject.name) end)
    trigger:AddListener(EventTriggerType.PointerClick, function(e) log("button click " .. e.clickCount) end)
    find("Button"):GetComponent("Button").onClick:Add(function() log("onClick") end)
    listen("Below", "below")
    listen("Gate", "gate")
    UIEventTriggerListener.Get(find("View")).Dragging = function(go) log("dragging") end

    local tabs = find("Tabs"):GetComponent("TabManager")
    tabs.OnTabSelectChanged = function(t, name) log("tab " .. name .. " " .. tostring(t.isOn)) end
    local vetoes = 1
    tabs.OnPreCheckTabItem = function(t, name)
        log("precheck " .. name)
        vetoes = vetoes - 1
        return vetoes < 0
    end
    local shown = find("Tabs/T1"):GetComponent("ToggleObjects")
    log("panels " .. tostring(shown.actives[1].activeSelf) .. " " .. tostring(shown.deactives[1].activeSelf))

    local cell = find("Cell"):GetComponent("UIDataElement")
    log("data " .. cell:GetInt("count") .. " " .. cell:GetInt("missing") .. " " .. tostring(cell:GetObjects("missing")))
    local ok, err = pcall(function() return find("Bare"):GetComponent("UIDataElement"):GetInt("count") end)
    log("bare " .. tostring(ok) .. " " .. tostring(err))

    UIAudioEx.SetPlayUIAudioAction(function(clip) log("play " .. clip.name) end)
    local sounds = find("Sounds"):GetComponent("UIAudioEx")
    sounds.audioExInfoList = {UIAudioExInfo.New("ok", AudioClip.Create("first", 10, 1, 44100)),
                              UIAudioExInfo.New("ok", AudioClip.Create("second", 10, 1, 44100))}
    sounds:PlayUIAudio("ok")
    sounds:PlayUIAudio("none")

    local name = find("Name"):GetComponent("RestrictionEmojiInput")
    name:AddRegexMatch("[\\uD800-\\uDFFF]")
    local bad, why = pcall(function() name:AddRegexMatch("[bad") end)
    log("bad pattern " .. tostring(bad) .. " " .. tostring(why))

    local page = find("Page"):GetComponent("PageCurlEffect")
    page:Play(0.5)
    page:Pause()
    log("page " .. string.format("%.2f", page.curTime) .. " " .. tostring(page.isPlaying))
    local step = 0
    function WorldInterface.OnUpdate()
        step = step + 1
        if step == 1 then
            local on = {}
            for _, t in ipairs(tabs.toggles) do on[#on + 1] = t.gameObject.name .. "=" .. tostring(t.isOn) end
            log("tabs " .. table.concat(on, ","))
        elseif step == 2 then
            page:Play(page.curTime)
        elseif step == 3 then
            log("page resumed " .. tostring(page.curTime > 0.55) .. " " .. tostring(page.isPlaying))
            page:Stop()
            log("page stopped " .. tostring(page.isPlaying) .. " " .. tostring(page.curTime > 1e30))
        elseif step == 40 then
            log("name " .. name.text)
        end
    end
    GameApp.EnterGame()
)";

// Screen points: the canvas's centre is at (640, 360) on the 1280 x 720 screen.
const char* kPointerInput = R"(# frame  event
60 touch 0 began 240 560     # the overlay over the button
62 touch 0 ended 240 560
66 touch 0 began 1040 560    # the gate hides itself: the tap reaches the box below
67 touch 0 ended 1040 560
70 touch 0 began 790 110     # tab T3, vetoed once
71 touch 0 ended 790 110
74 touch 0 began 790 110
75 touch 0 ended 790 110
80 touch 0 began 640 280     # the scroll view, dragged up fast and let go
81 touch 0 moved 640 320
82 touch 0 moved 640 360
83 touch 0 moved 640 400
84 touch 0 moved 640 440
85 touch 0 ended 640 440
100 touch 0 began 240 260    # the name field: focus, then typing
101 touch 0 ended 240 260
103 text a😀b
)";

// Builds the content in a temporary folder, runs it packed for 190 frames, and samples the scroll
// view after each frame. Everything else is judged afterwards from the log, by counting messages.
// A count also finds text inside a longer message, so a shortened text such as "ui: bare false" is
// enough.
TEST(PointerCommand, InjectedTapsAndADragReachThePanelsControlsAndTheirScriptHandlers) {
    fs::path root = fs::temp_directory_path() / ("vantor-pointer-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    Write(content / "scenes/Game.scene.json", kPointerScene);
    Write(content / "Lua/Main.lua", kPointerMain);
    // Touch points are canvas positions moved by the screen's centre. The button at (-400, 200) is
    // tapped at (640 - 400, 360 + 200) = (240, 560). T3 sits at 150 within Tabs at (0, -250),
    // which gives (790, 110). Move a node in the scene and its touch has to move too.
    Write(root / "input.txt", kPointerInput);

    std::map<int, float> contentY;  // the scroll content's position after each frame, by frame
    // Starts at a value other than 0, so the final check for rest can't pass if no frame was ever
    // sampled.
    float lastVelocity = -1;
    // The drag ends at frame 85, which leaves over a hundred frames for the fling, the overshoot
    // and the spring back to finish.
    clientrun::RunResult run =
        clientrun::RunPacked(root, 190,
                             [&] {
                                 // Frames before the scene is there have no view to find, so they
                                 // leave no entry in the map.
                                 engine::GameObject* view = engine::GameObject::Find("Canvas/View");
                                 if (!view) return;
                                 auto* s = view->GetComponent<engine::ScrollRect>();
                                 // One less than the count is the frame that has just run, so the
                                 // keys match the frame numbers of the input timeline.
                                 contentY[engine::Time::frameCount() - 1] = s->content->anchoredPosition().y;
                                 lastVelocity = s->velocity.y;
                             },
                             {"--input", (root / "input.txt").string()});
    EXPECT_EQ(run.code, 0) << run.err;
    // A message that names Main.lua without the "ui: " prefix is taken as a script error. The
    // prefixed ones are exempt because the script logs the text of errors it caught on purpose,
    // and that may name the script as well. ADD_FAILURE lets the loop go on, so every such message
    // is shown.
    for (auto& e : run.log)
        if ((e.message.find("Main.lua") != std::string::npos && e.message.rfind("ui: ", 0) != 0) ||
            e.type == engine::LogType::Exception)
            ADD_FAILURE() << e.message;

    // The overlay passes down, up and click to the button beneath.
    EXPECT_EQ(run.Count("ui: button down 0"), 1);
    // The button's own trigger handles the event, but the raycast result it carries still names
    // the topmost element hit, the overlay.
    EXPECT_EQ(run.Count("ui: button up over Overlay"), 1);
    EXPECT_EQ(run.Count("ui: button click 1"), 1);
    // The Button component reacts to the same click as the EventTrigger beside it, so neither uses
    // it up.
    EXPECT_EQ(run.Count("ui: onClick"), 1);
    // The refusing filter hides the gate.
    EXPECT_EQ(run.Count("ui: below down Below"), 1);
    EXPECT_EQ(run.Count("ui: below up Below"), 1);  // released over its own node
    EXPECT_EQ(run.Count("ui: below clicked Below"), 1);
    // The shortened text covers down, up and clicked together: none of the gate's handlers may
    // run.
    EXPECT_EQ(run.Count("ui: gate"), 0);
    // The default tab a frame after wake; T3 vetoed once, then taken.
    EXPECT_EQ(run.Count("ui: tabs T1=false,T2=true,T3=false"), 1);
    // PanelA is authored active and PanelB inactive; the script finds them the other way round,
    // because T1 is no longer the selected tab.
    EXPECT_EQ(run.Count("ui: panels false true"), 1);
    // One check for each of the two taps. Only the second is let through, hence the single change
    // to T3 below.
    EXPECT_EQ(run.Count("ui: precheck T3"), 2);
    EXPECT_EQ(run.Count("ui: tab T3 true"), 1);
    // Data elements, sounds, patterns, the page turn and the typed name.
    EXPECT_EQ(run.Count("ui: data 3 0 nil"), 1);
    EXPECT_EQ(run.Count("ui: bare false"), 1);
    // The error caught by pcall ends up in the script's own log line, so its text can be counted
    // there.
    EXPECT_EQ(run.Count("'Bare' has no data set"), 1);
    EXPECT_EQ(run.Count("ui: play first"), 1);
    // Two entries share the name "ok", and the first one wins. The unknown name "none" plays
    // nothing and raises no error.
    EXPECT_EQ(run.Count("ui: play second"), 0);
    // The Lua source doubles the backslashes, so the pattern itself has single ones, as this C++
    // literal spells them.
    EXPECT_EQ(run.Count("add match:[\\uD800-\\uDFFF]"), 1);
    EXPECT_EQ(run.Count("ui: bad pattern false"), 1);
    // A malformed pattern is raised as an error the script can catch, and its message quotes the
    // pattern.
    EXPECT_EQ(run.Count("invalid regular expression '[bad'"), 1);
    // Play sets the time to 0.5 and Pause keeps it there; step 2 starts again from that same
    // value.
    EXPECT_EQ(run.Count("ui: page 0.50 false"), 1);
    EXPECT_EQ(run.Count("ui: page resumed true true"), 1);
    // After Stop the time reads as a huge number, not 0, so a caller can't take it for the start
    // of the page turn.
    EXPECT_EQ(run.Count("ui: page stopped false true"), 1);
    // The pattern matches UTF-16 surrogates, and the emoji is a pair of them, so one typed
    // character turns into two stars: a, two stars, b.
    EXPECT_EQ(run.Count("ui: name a**b"), 1);

    // The scroll view: it follows the drag, coasts on after the release, overshoots the bottom
    // edge (400) and springs back to it, and comes to rest.
    EXPECT_GE(run.Count("ui: dragging"), 3);
    // operator[] adds a zero for a missing key, so without this guard the check on frame 79 would
    // pass even if that frame was never sampled.
    ASSERT_TRUE(contentY.count(79) && contentY.count(84) && contentY.count(90));
    // Frame 79 is the last one before the finger goes down.
    EXPECT_EQ(contentY[79], 0);
    EXPECT_GT(contentY[84], 100);  // dragged 160 px up, less the threshold's step
    EXPECT_GT(contentY[90], contentY[85]);  // flung
    float most = 0;
    for (auto [frame, y] : contentY) most = std::max(most, y);
    // The edge is the content's height less the view's, 600 - 200 = 400. The extra half unit keeps
    // rounding at the edge from counting as an overshoot.
    EXPECT_GT(most, 400.5f);  // past the edge, elastic
    // The map is ordered by frame, so its last entry is the final sampled position.
    EXPECT_NEAR(contentY.rbegin()->second, 400, 0.5);
    // Exactly zero: the view must really stop, not creep on with an ever smaller speed.
    EXPECT_EQ(lastVelocity, 0);
    fs::remove_all(root);
}

}  // namespace
