// The client command on packed content with a UI panel: a canvas with a scaler lays its nested
// rects out on the screen, its images, texts and line become quads, a scroll mask clips and culls,
// and a script's line points and colour show in the frame trace's UI draws.
#include "ClientRunSupport.h"

#include <functional>
#include <map>

#include "engine/render/RenderDevice.h"
#include "engine/runtime/Screen.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

using clientrun::Write;
using engine::Vector2;

// The numbers here are what the corner table below is worked out from. The panel stretches over
// the canvas and its sizeDelta of -40 takes 20 units off each side. View is a 200 x 100 mask in
// the middle; Item (50 x 50) lies inside it, while Far, shifted by 300, spans x 275 to 325 and
// misses View's right edge at 100.
const std::string kUiScene = R"({
  "format": "vantor-scene", "version": 1, "name": "Game",
  "objects": [
)" + std::string(clientrun::kAppNode) +
                             R"(
    {"id": 3, "name": "Cameras", "children": [
      {"id": 4, "name": "Camera", "tag": "MainCamera", "components": [
        {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]},
      {"id": 5, "name": "UICamera", "components": [{"type": "Camera", "fields": {"depth": 10, "clearFlags": "Depth"}}]}]},
    {"id": 20, "name": "Canvas", "transform": {"type": "RectTransform"}, "components": [
      {"type": "Canvas"},
      {"type": "CanvasScaler", "fields": {"uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [1280, 720], "matchWidthOrHeight": 0.5}}],
     "children": [
      {"name": "Panel", "transform": {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-40, -40]}},
       "components": [{"type": "Image", "fields": {"color": [0.2, 0.2, 0.2, 1]}}],
       "children": [
        {"name": "Title", "transform": {"type": "RectTransform", "fields": {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "anchoredPosition": [0, -10], "sizeDelta": [-20, 30]}},
         "components": [{"type": "Text", "fields": {"text": "Hi", "fontSize": 20}}]},
        {"name": "View", "transform": {"type": "RectTransform", "fields": {"sizeDelta": [200, 100]}},
         "components": [{"type": "RectMask2D"}],
         "children": [
          {"name": "Item", "transform": {"type": "RectTransform", "fields": {"sizeDelta": [50, 50]}}, "components": [{"type": "Image"}]},
          {"name": "Far", "transform": {"type": "RectTransform", "fields": {"anchoredPosition": [300, 0], "sizeDelta": [50, 50]}}, "components": [{"type": "Image"}]}]}]},
      {"name": "Line", "transform": {"type": "RectTransform"}, "components": [
        {"type": "UILineRenderer", "fields": {"lineWidth": 4}}, {"type": "UICRenderColorEx"}]}]}
  ]})";

// The script counts its own updates. It gives the line its points at step 2 and changes the
// resolution only at step 4, so the line is already there before the first screen size ends.
// LineWidth goes from the scene's 4 to 2, so the expected quad is 1 unit to each side of the
// points.
const char* kUiMain = R"(
    WorldInterface = {}
    local step = 0
    function WorldInterface.OnUpdate()
        step = step + 1
        if step == 2 then
            local line = GameObject.Find("Canvas/Line")
            local lr = line:GetComponent("UILineRenderer")
            lr:AddVector2Point(Vector2.New(0, 0))
            lr:AddVector2Point(Vector2.New(100, 0))
            lr.LineWidth = 2
            lr.UVRect = Rect.New(0, 0, 0.5, 1)  -- a change that rebuilds the line
            line:GetComponent("UICRenderColorEx"):SetColor(Color.New(1, 0, 0, 1))
            Debug.Log("ui: line width " .. lr.LineWidth .. " relative " .. tostring(lr.Space == UILineRenderer.PositionType.Relative))
        elseif step == 4 then
            Screen.SetResolution(2400, 1080)
        end
    end
    GameApp.EnterGame()
)";

// What one frame's trace shows of one node. If a node has several draws, their vertices are joined
// in draw order, while the flags are those of the last draw.
struct Draw {
    std::vector<Vector2> screen;
    // Taken from the first vertex, so it stands for the whole node only where a node has a single
    // colour, as the line does.
    engine::Color32 color;
    bool clipping = false, culled = false;
};
using Frame = std::map<std::string, Draw>;

// One expected vertex. The position is a function of the screen, so the same table serves both
// resolutions.
struct Corner {
    const char* node;
    int vertex;
    // The expected screen point for a screen of w x h and a canvas scale s.
    std::function<Vector2(float w, float h, float s)> at;
};

TEST(UiCommand, APanelLaysOutOnBothScreensAndTheScriptsLineShowsInTheTrace) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    fs::path root = fs::temp_directory_path() / ("vantor-ui-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    Write(content / "scenes/Game.scene.json", kUiScene);
    Write(content / "Lua/Main.lua", kUiMain);
    std::map<int, Frame> byWidth;  // the last frame at each screen width
    // The hook reads the trace during the run, because the trace belongs to the running device;
    // what the checks need is copied out into byWidth.
    clientrun::RunResult run = clientrun::RunPacked(root, 30, [&] {
        Frame f;
        const engine::FrameTrace& t = engine::RenderDevice::trace();
        for (const engine::TraceUiDraw& d : t.uiDraws()) {
            // Draws are keyed by node name alone, so drawn nodes must have different names in the
            // scene, or their vertices would be mixed.
            Draw& out = f[static_cast<const engine::Component*>(d.graphic)->gameObject()->name()];
            // Appending is right here because f is new in each frame; nothing of an earlier frame
            // is left in it.
            for (const engine::TraceUiVertex& v : t.UiVertices(d)) out.screen.push_back(v.screen);
            // A draw may have no vertices, and then there is no element 0 to read; the colour
            // stays as it was.
            if (d.vertexCount) out.color = t.UiVertices(d)[0].color;
            out.clipping = d.clipping;
            out.culled = d.culled;
        }
        // Later frames overwrite earlier ones, so the entry for 1280 is from the frames after the
        // script added its points and the entry for 2400 is from the end of the run.
        byWidth[engine::Screen::width()] = f;
    });
    EXPECT_EQ(run.code, 0) << run.err;
    // The log line comes from step 2 only. It also shows that the width reads back as set and that
    // the line's space is Relative without the scene naming it.
    EXPECT_EQ(run.Count("ui: line width 2 relative true"), 1);
    for (auto& e : run.log)
        if (e.message.find("Main.lua") != std::string::npos) ADD_FAILURE() << e.message;
    // Exactly the two widths: a third one would mean a frame was drawn at a size between the start
    // resolution and the one the script asked for.
    ASSERT_EQ(byWidth.size(), 2u);

    // Canvas units around the screen's centre, times the scale; the panel is 20 units in.
    auto centre = [](float w, float h, float s, Vector2 p) { return Vector2(w / 2, h / 2) + p * s; };
    // Points are in pixels from the bottom left of the screen with y going up, so the panel's
    // vertex 0 is at (20, 20) and its vertex 2 at (1260, 700) on a 1280 x 720 screen.
    const Corner corners[] = {
        {"Panel", 0, [](float, float, float s) { return Vector2(20 * s, 20 * s); }},
        {"Panel", 2, [](float w, float h, float s) { return Vector2(w - 20 * s, h - 20 * s); }},
        // The title's first character: the top left of a band 10 units below the panel's top.
        {"Title", 0,
         [&](float w, float h, float s) {
             // The title is 20 units narrower than the panel, which is w / s - 40 wide, hence w /
             // s - 60. At 1280 x 720 the offset from the centre is (-610, 330), which is the
             // screen point (30, 690).
             return centre(w, h, s, {-(w / s - 60) / 2, (h / s - 40) / 2 - 10});
         }},
        {"Title", 1 * 4 + 1,
         [&](float w, float h, float s) {
             // Index 5 is the second vertex of the second character. It is 20 units right of the
             // title's left edge at the same height, so "Hi" at font size 20 reaches (50, 690) on
             // the small screen.
             return centre(w, h, s, {-(w / s - 60) / 2 + 20, (h / s - 40) / 2 - 10});
         }},
        {"Item", 0,
         [&](float w, float h, float s) {
             // View and Item are both centred, so the parents add no offset: half of 50 to each
             // side, which is (615, 335) at scale 1.
             return centre(w, h, s, {-25, -25});
         }},
        {"Item", 2,
         [&](float w, float h, float s) {
             return centre(w, h, s, {25, 25});
         }},
        {"Line", 0,
         [&](float w, float h, float s) {
             // The line starts at its node's centre and is 2 units wide, so its lower edge is 1
             // unit below: (640, 359) at scale 1.
             return centre(w, h, s, {0, -1});
         }},
        {"Line", 2,
         [&](float w, float h, float s) {
             // The far end of the segment to (100, 0), on the upper edge: (740, 361) at scale 1.
             return centre(w, h, s, {100, 1});
         }},
    };
    const std::pair<int, int> screens[] = {{1280, 720}, {2400, 1080}};
    for (auto [w, h] : screens) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        // A match of 0.5 gives the geometric mean of the two ratios. For 2400 x 1080 they are
        // 1.875 and 1.5, so s is the root of 2.8125, about 1.677; for the reference size it is 1.
        float s = std::sqrt(float(w) / 1280 * float(h) / 720);  // matching width and height halfway
        ASSERT_TRUE(byWidth.count(w));
        Frame& f = byWidth[w];
        for (const Corner& c : corners) {
            SCOPED_TRACE(testing::Message() << c.node << " vertex " << c.vertex);
            // Looking up a node that was not drawn creates an empty Draw, so this stops the test
            // before the vertex is indexed.
            ASSERT_GT(f[c.node].screen.size(), size_t(c.vertex));
            Vector2 got = f[c.node].screen[size_t(c.vertex)], want = c.at(float(w), float(h), s);
            EXPECT_NEAR(got.x, want.x, 0.01) << got.y << " vs " << want.y;
            EXPECT_NEAR(got.y, want.y, 0.01);
        }
        // Two characters of four vertices each.
        EXPECT_EQ(f["Title"].screen.size(), 8u);
        // Two points make one segment, and a segment is one quad.
        EXPECT_EQ(f["Line"].screen.size(), 4u);
        // The colour the script set through UICRenderColorEx, not one from the scene.
        EXPECT_EQ(f["Line"].color, engine::Color32(255, 0, 0, 255));
        // Inside the mask an image is still marked as clipped, but it is drawn.
        EXPECT_TRUE(f["Item"].clipping);
        EXPECT_FALSE(f["Item"].culled);
        EXPECT_TRUE(f["Far"].culled);
        // The panel is the mask's parent, and a mask acts only on what is below it.
        EXPECT_FALSE(f["Panel"].clipping);
    }
}

// A panel's images name sprites of a packed atlas: the client asks the bundle loader for the atlas
// when they are first drawn, and the trace shows the sprites' UVs (the sliced one by its border).
TEST(UiCommand, PanelImagesShowTheSpritesOfAPackedAtlas) {
    fs::path root = fs::temp_directory_path() / ("vantor-ui-atlas-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    // Sprite rects are in pixels of the 256 x 128 texture; the UVs expected below are these
    // numbers divided by its size.
    Write(content / "Assets/Atlases/Common.spriteatlas", R"({
  "format": "vantor-spriteatlas", "version": 1,
  "texture": {"name": "common", "size": [256, 128]},
  "sprites": [
    {"name": "Frame", "rect": [0, 0, 64, 32], "border": [8, 4, 8, 4]},
    {"name": "Icon", "rect": [64, 32, 32, 32]}
  ]})");
    // Three images for three cases: a sliced sprite, a plain one, and one whose atlas is not in
    // the content.
    Write(content / "scenes/Game.scene.json", R"({
  "format": "vantor-scene", "version": 1, "name": "Game",
  "objects": [
)" + std::string(clientrun::kAppNode) + R"(
    {"id": 4, "name": "Camera", "tag": "MainCamera", "components": [
      {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]},
    {"id": 20, "name": "Canvas", "transform": {"type": "RectTransform"}, "components": [{"type": "Canvas"}],
     "children": [
      {"name": "Panel", "transform": {"type": "RectTransform", "fields": {"sizeDelta": [300, 200]}},
       "components": [{"type": "Image", "fields": {"atlas": "Common", "spriteName": "Frame", "type": "Sliced"}}],
       "children": [
        {"name": "Icon", "transform": {"type": "RectTransform", "fields": {"sizeDelta": [32, 32]}},
         "components": [{"type": "Image", "fields": {"atlas": "Common", "spriteName": "Icon"}}]},
        {"name": "Lost", "transform": {"type": "RectTransform", "fields": {"sizeDelta": [32, 32]}},
         "components": [{"type": "Image", "fields": {"atlas": "Missing", "spriteName": "Icon"}}]}]}]}
  ]})");
    Write(content / "Lua/Main.lua", "GameApp.EnterGame()\n");
    std::map<std::string, std::vector<Vector2>> uvs;
    clientrun::RunResult run = clientrun::RunPacked(root, 5, [&] {
        const engine::FrameTrace& t = engine::RenderDevice::trace();
        for (const engine::TraceUiDraw& d : t.uiDraws()) {
            auto& out = uvs[static_cast<const engine::Component*>(d.graphic)->gameObject()->name()];
            // The map outlives the frame, so a node's UVs are cleared at each draw; otherwise five
            // frames would pile up and the counts below would not hold.
            out.clear();
            for (const engine::TraceUiVertex& v : t.UiVertices(d)) out.push_back(v.uv);
        }
    });
    EXPECT_EQ(run.code, 0) << run.err;
    // The packed bundle takes its name from the atlas path in lower case, with the folder joined
    // by an underscore.
    EXPECT_TRUE(fs::exists(root / "streaming/res/atlases_common.vantor3d"));
    // Once over a run of five frames: the missing atlas is reported a single time and, as the next
    // check shows, its bundle is asked for a single time.
    EXPECT_EQ(run.Count("Image 'Lost': no sprite atlas 'Missing'"), 1);
    EXPECT_EQ(run.Count("bundleLoader error res/atlases_missing.vantor3d"), 1);

    ASSERT_EQ(uvs["Icon"].size(), 4u);
    // The Icon rect starts at (64, 32) and is 32 x 32: 64 / 256 and 32 / 128 are both 0.25, and
    // the far corner is 96 / 256 = 0.375 and 64 / 128 = 0.5.
    EXPECT_NEAR(uvs["Icon"][0].x, 0.25, 1e-6);  // bottom left
    EXPECT_NEAR(uvs["Icon"][0].y, 0.25, 1e-6);
    EXPECT_NEAR(uvs["Icon"][2].x, 0.375, 1e-6);  // top right
    EXPECT_NEAR(uvs["Icon"][2].y, 0.5, 1e-6);
    ASSERT_EQ(uvs["Panel"].size(), 36u);  // nine slices
    EXPECT_NEAR(uvs["Panel"][2].x, 8.0 / 256, 1e-6);  // the bottom left slice ends at the border
    EXPECT_NEAR(uvs["Panel"][2].y, 4.0 / 128, 1e-6);
    // Vertex 34 is 8 * 4 + 2, the top right of the last slice, so it must be the sprite's own far
    // corner: 64 / 256 and 32 / 128.
    EXPECT_NEAR(uvs["Panel"][34].x, 0.25, 1e-6);
    EXPECT_NEAR(uvs["Panel"][34].y, 0.25, 1e-6);
    ASSERT_EQ(uvs["Lost"].size(), 4u);
    EXPECT_EQ(uvs["Lost"][2], Vector2(1, 1));  // drawn plain
    fs::remove_all(root);
}

}  // namespace
