// The client on packed content with an emoji atlas: the scene's EmojiManager registers the atlas
// of its sprite graphic, and an image a script hands it steps through a three-frame emoji.
#include "ClientRunSupport.h"

#include "engine/render/RenderDevice.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;

// The three "wave" rects share one row and start at x 0, 16 and 32 on a 64-pixel texture, so their
// UVs differ by a quarter of its width and the test can tell the frames apart by one corner alone.
// "smile" has a single frame and is never asked for.
const char* kAtlas = R"({"format": "vantor-emojiatlas", "version": 1, "id": 1,
  "texture": {"name": "Faces", "size": [64, 64]},
  "frames": [{"id": 0, "tag": "smile", "rect": [0, 0, 16, 16]},
             {"id": 1, "tag": "wave", "rect": [0, 16, 16, 16]},
             {"id": 2, "tag": "wave", "rect": [16, 16, 16, 16]},
             {"id": 3, "tag": "wave", "rect": [32, 16, 16, 16]}]})";

// The script acts on the second update only. Of its three calls the first names a real image and
// tag, the second a tag the atlas lacks, the third an object without an Image. The log line comes
// after them, so it also proves that neither odd call raised an error that would have ended
// OnUpdate early.
const char* kEmojiMain = R"(
    WorldInterface = {}
    local step = 0
    function WorldInterface.OnUpdate()
        step = step + 1
        if step == 2 then
            local mgr = GameObject.Find("EmojiManager"):GetComponent("EmojiManager")
            mgr:SetUIImage(GameObject.Find("Canvas/Face"), "wave", 1)
            mgr:SetUIImage(GameObject.Find("Canvas/Face"), "nothing", 1)
            mgr:SetUIImage(GameObject.Find("Canvas"), "wave", 1)
            Debug.Log("emoji: set")
        end
    end
    GameApp.EnterGame()
)";

TEST(EmojiCommand, TheScenesManagerAnimatesAnImageThroughItsPackedAtlas) {
    // The process id keeps test processes running at the same time out of each other's
    // directories; clearing the path first drops whatever an earlier process with the same id left
    // behind.
    fs::path root = fs::temp_directory_path() / ("vantor-emoji-run-" + std::to_string(::getpid()));
    fs::remove_all(root);
    clientrun::Write(root / "content/settings.json",
                     R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    // The manager finds its graphic through the reference to component id 22, so that id and the
    // one in "spriteGraphics" must stay equal. The script looks objects up by name, which ties
    // "EmojiManager", "Canvas" and "Face" to its text.
    clientrun::Write(root / "content/scenes/Game.scene.json", R"({
      "format": "vantor-scene", "version": 1, "name": "Game",
      "objects": [)" + std::string(clientrun::kAppNode) + R"(
        {"id": 3, "name": "Camera", "tag": "MainCamera", "components": [
          {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]},
        {"id": 20, "name": "Canvas", "transform": {"type": "RectTransform"}, "components": [{"type": "Canvas"}],
         "children": [
          {"id": 21, "name": "Emoji", "transform": {"type": "RectTransform"},
           "components": [{"id": 22, "type": "SpriteGraphic", "fields": {"spriteAsset": "Emoji/Faces.emojiatlas"}}]},
          {"name": "Face", "transform": {"type": "RectTransform", "fields": {"sizeDelta": [30, 30]}},
           "components": [{"type": "Image"}]}]},
        {"id": 30, "name": "EmojiManager", "components": [
          {"type": "EmojiManager", "fields": {"spriteGraphics": [{"ref": 22}]}}]}]})");
    // The scene names the atlas as "Emoji/Faces.emojiatlas", relative to content/Assets.
    clientrun::Write(root / "content/Assets/Emoji/Faces.emojiatlas", kAtlas);
    clientrun::Write(root / "content/Lua/Main.lua", kEmojiMain);

    std::vector<engine::Vector2> faceUv;  // the image's first UV, each time it changes
    clientrun::RunResult run = clientrun::RunPacked(root, 90, [&] {
        const engine::FrameTrace& t = engine::RenderDevice::trace();
        for (const engine::TraceUiDraw& d : t.uiDraws()) {
            // Draws without vertices are skipped because the first vertex is read next.
            if (static_cast<const engine::Component*>(d.graphic)->gameObject()->name() != "Face" || !d.vertexCount)
                continue;
            engine::Vector2 uv = t.UiVertices(d)[0].uv;
            // A frame that stays on screen over several draws adds one entry, so the list holds
            // animation steps and not draws.
            if (faceUv.empty() || !(faceUv.back() == uv)) faceUv.push_back(uv);
        }
    });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Count("emoji: set"), 1);
    EXPECT_EQ(run.Count("_listSpriteGroup为空重新组装取值"), 1);  // grouped once, when the manager started
    EXPECT_EQ(run.Count("return SetUIImage 1"), 1);  // the canvas has no image
    // "rror" matches both "Error" and "error"; a message naming Main.lua points at the script
    // itself.
    for (auto& e : run.log)
        if (e.message.find("Main.lua") != std::string::npos || e.message.find("rror") != std::string::npos)
            ADD_FAILURE() << e.message;
    // No sprite (the whole texture), then the wave's three frames over and over.
    ASSERT_GE(faceUv.size(), 6u);
    // Entry 0 is the UV from before the sprite was set, so the comparison starts at 1. Entries 1
    // to 3 must differ and 4 and 5 must repeat 1 and 2, which together show a cycle of exactly
    // three. This is why at least six entries are demanded above.
    EXPECT_NE(faceUv[1], faceUv[2]);
    EXPECT_NE(faceUv[2], faceUv[3]);
    EXPECT_NE(faceUv[1], faceUv[3]);
    EXPECT_EQ(faceUv[1], faceUv[4]);
    EXPECT_EQ(faceUv[2], faceUv[5]);
    fs::remove_all(root);
}

}  // namespace
