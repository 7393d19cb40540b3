// The client command on packed content with a bone chain under a moving node: the chain swings
// in the booted client's frame loop, and the rest pose comes back before each frame's animation.
#include <cmath>

#include "ClientRunSupport.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Transform.h"
#include "render/bones/DynamicBone.h"
#include "support/TestTypes.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;

// Moves the chain's node sideways each frame and watches the bones: how far the root bone turns,
// and whether a leaf turned by hand in one Update is back at rest by the next.
class BoneProbe : public engine::Behaviour {
    VANTOR_OBJECT(BoneProbe, engine::Behaviour)
public:
    engine::Ref<engine::Transform> host, rootBone, leaf;
    static inline float maxAngle = 0;
    static inline int frames = 0, leafBackAtRest = 0, notFinite = 0;

protected:
    void Update() override {
        if (!host || !rootBone || !leaf) return;
        ++frames;
        if (frames <= 20) host->Translate(engine::Vector3(0.2f, 0, 0), engine::Space::World);
        const engine::Quaternion q = rootBone->localRotation();
        if (!std::isfinite(q.x) || !std::isfinite(q.w)) ++notFinite;
        maxAngle = std::max(maxAngle, engine::Quaternion::Angle(q, engine::Quaternion::identity()));
        if (frames > 1 && engine::Quaternion::Angle(leaf->localRotation(), engine::Quaternion::identity()) < 1e-3f)
            ++leafBackAtRest;
        leaf->set_localRotation(engine::Quaternion::Euler(0, 0, 45));
    }
};

}  // namespace

VANTOR_DEFINE_TYPE(BoneProbe, "BoneCommandProbe")
void BoneProbe::Bind(engine::ClassBuilder<BoneProbe>& b) {
    b.Field("host", &BoneProbe::host).Field("rootBone", &BoneProbe::rootBone).Field("leaf", &BoneProbe::leaf);
}
VANTOR_TEST_TYPES(BoneProbe);

namespace {

const std::string kBoneScene = R"({
  "format": "vantor-scene", "version": 1, "name": "Game",
  "objects": [
)" + std::string(clientrun::kAppNode) +
                               R"(
    {"id": 3, "name": "Cameras", "children": [
      {"id": 4, "name": "Camera", "tag": "MainCamera", "components": [
        {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]}]},
    {"id": 20, "name": "Tail", "components": [
      {"type": "DynamicBone", "fields": {"root": {"ref": 21}, "updateRate": 0, "distantDisable": true,
        "distanceToObject": 50, "colliders": [{"ref": 31}]}}],
     "children": [
      {"id": 21, "name": "Tail0", "children": [
        {"id": 22, "name": "Tail1", "transform": {"position": [0, -1, 0]}, "children": [
          {"id": 23, "name": "Tail2", "transform": {"position": [0, -1, 0]}}]}]}]},
    {"id": 30, "name": "Post", "transform": {"position": [3, -2, 5]}, "components": [
      {"id": 31, "type": "DynamicBoneCollider", "fields": {"colliderRadius": 0.3, "height": 2, "direction": "Y"}}]},
    {"id": 40, "name": "Probe", "components": [
      {"type": "BoneCommandProbe", "fields": {"host": {"ref": 20}, "rootBone": {"ref": 21}, "leaf": {"ref": 23}}}]}
  ]})";

const char* kBoneMain = R"(
    WorldInterface = {}
    function WorldInterface.OnUpdate() end
    GameApp.EnterGame()
)";

TEST(BoneCommand, ABoneChainSwingsInTheClientFrameLoop) {
    fs::path root = fs::temp_directory_path() / ("vantor-bone-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    clientrun::Write(root / "content/settings.json",
                     R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    clientrun::Write(root / "content/scenes/Game.scene.json", kBoneScene);
    clientrun::Write(root / "content/Lua/Main.lua", kBoneMain);
    BoneProbe::maxAngle = 0;
    BoneProbe::frames = BoneProbe::leafBackAtRest = BoneProbe::notFinite = 0;
    clientrun::RunResult run = clientrun::RunPacked(root, 40);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_GT(BoneProbe::frames, 20);
    EXPECT_GT(BoneProbe::maxAngle, 5);  // the chain trails its moving node
    EXPECT_EQ(BoneProbe::notFinite, 0);
    // Every frame the chain ran, the reset step had put the hand-turned leaf back.
    EXPECT_EQ(BoneProbe::leafBackAtRest, BoneProbe::frames - 1);
    for (auto& e : run.log) {
        if (e.message.find("rror") != std::string::npos) ADD_FAILURE() << e.message;
    }
    fs::remove_all(root);
}

}  // namespace
