// The client command on packed content with a crowd: the instancing core on the main camera's node
// draws the crowd's members from their prefab-authored components in instanced batches each frame.
#include "ClientRunSupport.h"

#include "engine/render/RenderDevice.h"
#include "render/RenderInstancingCore.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

using clientrun::Write;

// 45 visible members along the view, and three left out: inactive, component disabled, aside.
std::string CrowdScene() {
    std::string objects;
    int id = 100;
    for (int i = 0; i < 48; ++i) {
        int renderer = id++, self = id++;
        float x = i == 47 ? 500.0f : 0.0f;
        std::string active = i == 45 ? R"(, "active": false)" : "";
        std::string enabled = i == 46 ? R"(, "enabled": false)" : "";  // a field of the component
        objects += R"(,
    {"id": )" + std::to_string(self) +
                   R"(, "name": "member)" + std::to_string(i) + R"(")" + active + R"(, "transform": {"position": [)" +
                   std::to_string(x) + R"(, 0, )" + std::to_string(5 + i) + R"(]}, "components": [
      {"type": "MeshFilter", "fields": {"meshName": "Cube"}},
      {"id": )" + std::to_string(renderer) +
                   R"(, "type": "MeshRenderer", "fields": {"materialName": "Materials/Crowd"}},
      {"type": "RenderInstancing", "fields": {"meshRenderer": {"ref": )" +
                   std::to_string(renderer) + R"(}, "resHashCode": 7, "bounds": [0, 0, 0, 1, 1, 1])" + enabled +
                   R"(}}]})";
    }
    return R"({
  "format": "vantor-scene", "version": 1, "name": "Game",
  "objects": [
)" + std::string(clientrun::kAppNode) +
           R"(
    {"id": 3, "name": "Cameras", "children": [
      {"id": 4, "name": "Camera", "tag": "MainCamera", "components": [
        {"type": "Camera", "fields": {"clearFlags": "SolidColor"}},
        {"type": "CameraManager", "fields": {"mainCamera": true}},
        {"type": "RenderInstancingCore"}]},
      {"id": 5, "name": "UICamera", "components": [{"type": "Camera", "fields": {"depth": 10, "clearFlags": "Depth", "cullingMask": 32}}]}]})" +
           objects + R"(
  ]})";
}

const char* kCrowdMain = R"(
    WorldInterface = {}
    function WorldInterface.OnUpdate() end
    GameApp.EnterGame()
)";

TEST(CrowdCommand, TheMainCamerasCoreDrawsTheCrowdInBatchesOfTwentyInTheFrameLoop) {
    fs::path root = fs::temp_directory_path() / ("vantor-crowd-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    Write(content / "scenes/Game.scene.json", CrowdScene());
    Write(content / "Resources/Materials/Crowd.mat", R"({"renderQueue": 2000})");
    Write(content / "Lua/Main.lua", kCrowdMain);
    // The last frame: three instanced draws from the main camera only (the UI camera's mask
    // leaves the crowd's layer out); the inactive, disabled and aside members are not in them.
    std::vector<int> counts;
    clientrun::RunResult run = clientrun::RunPacked(root, 10, [&] {
        counts.clear();
        for (const engine::TraceRecord& r : engine::RenderDevice::trace().records())
            if (r.kind == engine::TraceKind::DrawMeshInstanced) counts.push_back(r.instanceCount);
    });
    auto& log = run.log;
    EXPECT_EQ(run.code, 0) << run.err;
    for (auto& e : log)
        if (e.message.find("RenderInstancing") != std::string::npos) ADD_FAILURE() << e.message;
    EXPECT_EQ(counts, (std::vector<int>{20, 20, 5}));
    EXPECT_EQ(render::RenderInstancingCore::Instance(), nullptr);  // went with the scene

    fs::remove_all(root);
}

}  // namespace
