// The client on packed content with two emoji atlases and chat texts set from Lua: a line with
// emoji of both atlases and a link draws each atlas's emoji in one batch over the placeholders, an
// injected tap on the link raises its parameter in the script, a line measured once is applied to
// a second text, and markup that does not parse shows as written.
#include "ClientRunSupport.h"

#include "engine/render/RenderDevice.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;

std::string Atlas(int id, const std::string& tex) {
    return R"({"format": "vantor-emojiatlas", "version": 1, "id": )" + std::to_string(id) +
           R"(, "texture": {"name": ")" + tex + R"(", "size": [64, 64]},
  "frames": [{"id": 0, "tag": "smile", "rect": [0, 0, 16, 16]},
             {"id": 1, "tag": "wave", "rect": [0, 16, 16, 16]},
             {"id": 2, "tag": "wave", "rect": [16, 16, 16, 16]}]})";
}

// Text nodes: 400 x 100 at a canvas position, font size 20.
std::string TextNode(const std::string& name, int y) {
    return R"({"name": ")" + name + R"(", "transform": {"type": "RectTransform", "fields": {"anchoredPosition": [0, )" +
           std::to_string(y) + R"(], "sizeDelta": [400, 100]}},
           "components": [{"type": "RichTextComponent", "fields": {"fontSize": 20}}]})";
}

const char* kRichMain = R"(
    WorldInterface = {}
    local step = 0
    local function find(p) return GameObject.Find("Canvas/" .. p):GetComponent("RichTextComponent") end
    function WorldInterface.OnUpdate()
        step = step + 1
        if step == 2 then
            local chat = find("Chat")
            chat.onHrefClick:Add(function(p) Debug.Log("link: " .. p) end)
            -- Hi, a smile of atlas 1, the link, a wave of atlas 2 and another smile of atlas 1.
            chat:SetText("Hi <type=1 color=#000000 param=1 tag=smile txt=x />" ..
                         "<type=2 color=#FF0000 param=guild:7 tag=x txt=Go />" ..
                         "<type=1 color=#000000 param=2 tag=wave txt=x />" ..
                         "<type=1 color=#000000 param=1 tag=smile txt=x />")

            local measure = find("Measure")
            local data = measure:GetPreferredHeight("a <type=2 color=#00FF00 param=m tag=x txt=b />")
            find("Copy"):SetText("", data)
            Debug.Log("measured: " .. data.text .. " " .. tostring(measure.isRefresh) .. " " .. #data.hrefs)

            local broken = find("Broken")
            broken.exType = RichTextComponent.ExTemp.Chat
            broken:SetText("<type=x color=#FF0000 param=1 tag=x txt=go /> and <type=1 color=#000000 param=1 tag=nope txt=x />")
            Debug.Log("broken: " .. broken.text)
        elseif step == 4 then
            -- The link's box comes with the mesh.
            local chat = find("Chat")
            local box = chat.listHrefInfos[1].boxes[1]
            Debug.Log("chat: " .. chat.text .. " box " .. box.x .. " " .. box.y .. " " .. box.width .. " " .. box.height)
        end
    end
    GameApp.EnterGame()
)";

// The link "Go" follows "Hi " (three glyphs 10 wide) and the 30-wide smile: x -140..-120 in the
// canvas, on a line 30 high from the text's top (y 120 + 50), glyphs 20 high at its bottom. The
// canvas's centre is the screen's (640, 360).
const char* kRichInput = R"(# frame  event
40 touch 0 began 510 510     # on the link
41 touch 0 ended 510 510
44 touch 0 began 455 510     # on "Hi": nothing
45 touch 0 ended 455 510
)";

TEST(RichTextCommand, AChatLineDrawsOneBatchPerAtlasAndATapOnItsLinkReachesTheScript) {
    fs::path root = fs::temp_directory_path() / ("vantor-richtext-run-" + std::to_string(::getpid()));
    fs::remove_all(root);
    clientrun::Write(root / "content/settings.json",
                     R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    clientrun::Write(root / "content/scenes/Game.scene.json", R"({
      "format": "vantor-scene", "version": 1, "name": "Game",
      "objects": [)" + std::string(clientrun::kAppNode) + R"(
        {"id": 3, "name": "Camera", "tag": "MainCamera", "components": [
          {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]},
        {"name": "EventSystem", "components": [{"type": "EventSystem"}, {"type": "PointerInputModule"}]},
        {"id": 20, "name": "Canvas", "transform": {"type": "RectTransform"},
         "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}],
         "children": [
          )" + TextNode("Chat", 120) + ", " + TextNode("Measure", 0) +
                                                                  ", " + TextNode("Copy", -100) + ", " +
                                                                  TextNode("Broken", -200) + R"(,
          {"id": 21, "name": "Emoji1", "transform": {"type": "RectTransform", "fields": {"sizeDelta": [1280, 720]}},
           "components": [{"id": 22, "type": "SpriteGraphic", "fields": {"spriteAsset": "Emoji/Faces.emojiatlas", "raycastTarget": false}}]},
          {"id": 23, "name": "Emoji2", "transform": {"type": "RectTransform", "fields": {"sizeDelta": [1280, 720]}},
           "components": [{"id": 24, "type": "SpriteGraphic", "fields": {"spriteAsset": "Emoji/Hands.emojiatlas", "raycastTarget": false}}]}]},
        {"id": 30, "name": "EmojiManager", "components": [
          {"type": "EmojiManager", "fields": {"spriteGraphics": [{"ref": 22}, {"ref": 24}]}}]}]})");
    clientrun::Write(root / "content/Assets/Emoji/Faces.emojiatlas", Atlas(1, "Faces"));
    clientrun::Write(root / "content/Assets/Emoji/Hands.emojiatlas", Atlas(2, "Hands"));
    clientrun::Write(root / "content/Lua/Main.lua", kRichMain);
    clientrun::Write(root / "input.txt", kRichInput);

    // Per frame, from frame 10 on: each graphic's draws and their vertex counts.
    int frames = 0, badFrames = 0;
    std::vector<uint32_t> lastCounts;
    std::vector<std::string> lastTextures;
    clientrun::RunResult run = clientrun::RunPacked(
        root, 60,
        [&] {
            const engine::FrameTrace& t = engine::RenderDevice::trace();
            std::vector<uint32_t> counts(3, 0);
            std::vector<int> draws(3, 0);
            std::vector<std::string> textures(2);
            for (const engine::TraceUiDraw& d : t.uiDraws()) {
                const std::string& name = static_cast<const engine::Component*>(d.graphic)->gameObject()->name();
                int k = name == "Emoji1" ? 0 : name == "Emoji2" ? 1 : name == "Chat" ? 2 : -1;
                if (k < 0) continue;
                ++draws[size_t(k)];
                counts[size_t(k)] += d.vertexCount;
                if (k < 2 && d.texture) textures[size_t(k)] = d.texture->name();
            }
            if (counts[0] == 0) return;  // the emoji are not there yet
            ++frames;
            badFrames += draws[0] != 1 || draws[1] != 1;
            lastCounts = counts;
            lastTextures = textures;
        },
        {"--input", (root / "input.txt").string()});
    EXPECT_EQ(run.code, 0) << run.err;
    for (auto& e : run.log)
        if (e.message.find("Main.lua") != std::string::npos || e.type == engine::LogType::Exception)
            ADD_FAILURE() << e.message;

    // The emoji of each atlas in one batch with its texture: two smiles, one wave.
    EXPECT_GT(frames, 20);
    EXPECT_EQ(badFrames, 0);
    ASSERT_EQ(lastCounts.size(), 3u);
    EXPECT_EQ(lastCounts[0], 8u);
    EXPECT_EQ(lastCounts[1], 4u);
    EXPECT_EQ(lastTextures[0], "Faces");
    EXPECT_EQ(lastTextures[1], "Hands");
    EXPECT_GT(lastCounts[2], 0u);

    EXPECT_EQ(run.Count("chat: Hi <quad size=30 width=1 /><color=#FF0000>Go</color><quad size=30 width=1 />"
                        "<quad size=30 width=1 /> box -140 20 20 20"),
              1);
    // The tap on the link, and only that one.
    EXPECT_EQ(run.Count("link: guild:7"), 1);
    EXPECT_EQ(run.Count("link: "), 1);
    // Measured once, applied to the copy as it is.
    EXPECT_EQ(run.Count("measured: a <color=#00FF00>b</color> false 1"), 1);
    // Broken markup from another player stays as written; the unknown emoji is logged.
    EXPECT_EQ(run.Count("broken: <type=x color=#FF0000 param=1 tag=x txt=go /> and <type=1 color=#000000 "
                        "param=1 tag=nope txt=x />"),
              1);
    EXPECT_EQ(run.Count("the type \"x\" does not parse"), 1);
    EXPECT_EQ(run.Count("没有表情nope+"), 1);
    fs::remove_all(root);
}

}  // namespace
