// The client command on packed content with an occlusion manager and a glow widget: the wall on
// the "Occlusion" layer between the camera and the player fades in the frame loop, and a particle
// effect in range holds one glow reference, and a room box around the camera hides its roof.
#include "ClientRunSupport.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "support/TestTypes.h"
#include "engine/render/Renderer.h"
#include "render/PostProcessEffects.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;

// Each frame: whether the watched walls carry a fade, and the glow count the widgets hold.
class OcclusionProbe : public engine::Behaviour {
    VANTOR_OBJECT(OcclusionProbe, engine::Behaviour)
public:
    engine::Ref<engine::GameObject> wall, far, roof;
    static inline int wallFaded = 0, farFaded = 0, glowHeld = 0, roofHidden = 0;

protected:
    void Update() override {
        auto faded = [](engine::GameObject* g) {
            auto* r = g ? g->GetComponent<engine::MeshRenderer>() : nullptr;
            return r && r->HasPropertyBlock();
        };
        wallFaded += faded(wall.get());
        farFaded += faded(far.get());
        glowHeld += render::ScreenGlow::RefCount() == 1;
        roofHidden += roof && !roof->activeSelf();
    }
};

}  // namespace

VANTOR_DEFINE_TYPE(OcclusionProbe, "OcclusionCommandProbe")
void OcclusionProbe::Bind(engine::ClassBuilder<OcclusionProbe>& b) {
    b.Field("wall", &OcclusionProbe::wall).Field("far", &OcclusionProbe::far).Field("roof", &OcclusionProbe::roof);
}
VANTOR_TEST_TYPES(OcclusionProbe);

namespace {

const std::string kOcclusionScene = R"({
  "format": "vantor-scene", "version": 1, "name": "Game",
  "objects": [
)" + std::string(clientrun::kAppNode) +
                                    R"(
    {"id": 3, "name": "Cameras", "children": [
      {"id": 4, "name": "Camera", "tag": "MainCamera", "components": [
        {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]}]},
    {"id": 71, "name": "Player", "transform": {"position": [0, 0, 10]}},
    {"id": 70, "name": "Wall", "layer": "Occlusion", "transform": {"position": [0, 0, 5]}, "components": [
      {"type": "BoxCollider"}, {"type": "MeshFilter"}, {"type": "MeshRenderer"}]},
    {"id": 72, "name": "Far", "layer": "Occlusion", "transform": {"position": [0, 0, 15]}, "components": [
      {"type": "BoxCollider"}, {"type": "MeshFilter"}, {"type": "MeshRenderer"}]},
    {"id": 80, "name": "Occlusion", "components": [
      {"type": "OcclusionManager", "fields": {"objectAgent": {"uObject": {"ref": 71}},
        "occlusionObjs": [{"ref": 70}, {"ref": 72}], "replaceRecord": [{"ref": 70}, {"ref": 72}]}},
      {"type": "OcclusionCommandProbe", "fields": {"wall": {"ref": 70}, "far": {"ref": 72}, "roof": {"ref": 95}}}]},
    {"id": 95, "name": "Roof"},
    {"id": 96, "name": "RoomBox", "transform": {"scale": [2, 2, 2]}},
    {"id": 97, "name": "Rooms", "components": [
      {"type": "SceneOccusionCull", "fields": {"cullObjects": [{"ref": 95}],
        "cullSchemes": [{"link": {"ref": 96}, "culls": [{"ref": 95}]}]}}]},
    {"id": 90, "name": "Sparks", "transform": {"position": [0, 0, 20]}, "components": [
      {"id": 91, "type": "ParticleSystem"},
      {"type": "EffectMaterialCull", "fields": {"particle": {"ref": 91}, "effectGlowRef": true, "cullDistance": 30}}]}
  ]})";

const char* kOcclusionMain = R"(
    WorldInterface = {}
    function WorldInterface.OnUpdate() end
    GameApp.EnterGame()
)";

TEST(OcclusionCommand, OccluderFadingAndGlowWidgetsRunInTheClientFrameLoop) {
    fs::path root = fs::temp_directory_path() / ("vantor-occ-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    clientrun::Write(
        root / "content/settings.json",
        R"({"format": "vantor-settings", "version": 1, "startScene": "Game", "layers": {"10": "Occlusion"}})");
    clientrun::Write(root / "content/scenes/Game.scene.json", kOcclusionScene);
    clientrun::Write(root / "content/Lua/Main.lua", kOcclusionMain);
    render::ScreenGlow::ClearRef();
    OcclusionProbe::wallFaded = OcclusionProbe::farFaded = OcclusionProbe::glowHeld = OcclusionProbe::roofHidden = 0;
    clientrun::RunResult run = clientrun::RunPacked(root, 20);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_GT(OcclusionProbe::wallFaded, 10);
    EXPECT_EQ(OcclusionProbe::farFaded, 0);  // past the player
    EXPECT_GT(OcclusionProbe::glowHeld, 10);
    EXPECT_GT(OcclusionProbe::roofHidden, 10);  // the main camera stands in the room's box
    EXPECT_EQ(render::ScreenGlow::RefCount(), 0);  // released when the scene went away
    for (auto& e : run.log) {
        if (e.message.find("rror") != std::string::npos) ADD_FAILURE() << e.message;
    }
    fs::remove_all(root);
}

}  // namespace
