// The client command on packed content: the story camera plays a camera clip from the bundles on
// the main camera. The start-up's clip service adds the clip component, loads the clip, and the
// camera moves by it; the start and end callbacks run once each.
#include "ClientRunSupport.h"

#include <algorithm>

#include "assets/CameraManager.h"
#include "avatar/scene/StoryCameraController.h"
#include "engine/animation/Animation.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;

// Slides the camera along x from 0 to 6 over a second and stays there.
const char* kIntroClip = R"({"format": "vantor-anim", "version": 1, "name": "intro", "wrapMode": "Once", "length": 1,
  "curves": [{"path": "", "property": "localPosition.x", "keys": [[0, 0], [1, 6]]}]})";

TEST(CameraClipCommand, TheStoryCameraPlaysABundledClipThatMovesTheMainCamera) {
    fs::path root = fs::temp_directory_path() / ("vantor-camclip-cmd-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    const std::string scene = R"({"format": "vantor-scene", "version": 1, "name": "Game", "objects": [
)" + std::string(clientrun::kAppNode) +
                              R"(
    {"id": 3, "name": "Camera", "tag": "MainCamera", "components": [
      {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]}]})";
    clientrun::Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    clientrun::Write(content / "scenes/Game.scene.json", scene);
    clientrun::Write(content / "Assets/Cam/intro.anim", kIntroClip);
    clientrun::Write(content / "Lua/Main.lua", "GameApp.EnterGame()\n");

    std::shared_ptr<avatar::StoryCameraController> story;
    int frame = 0, started = 0, ended = 0, startedAt = -1, endedAt = -1;
    std::vector<float> xs;  // the camera's x from the play on
    bool component = false, stepsOn = true, done = false;
    clientrun::RunResult run = clientrun::RunPacked(root, 90, [&] {
        ++frame;
        assets::CameraManager* main = assets::CameraManager::Main();
        if (!main) return;
        if (!story && !done && frame >= 10) {
            story = std::make_shared<avatar::StoryCameraController>();
            main->SetController(story);
            story->CameraAnimationPlay(
                "Cam/intro.anim", 0, [&] { ++started, startedAt = frame; }, [&] { ++ended, endedAt = frame; });
        }
        if (!story || done) return;
        component = main->gameObject()->GetComponent<engine::Animation>() != nullptr;
        xs.push_back(main->transform()->localPosition().x);
        if (frame == 80) {  // the controller goes before the run's runtime does
            stepsOn = story->IsEnabled;
            main->SetController(std::shared_ptr<assets::CameraController>());
            story.reset();
            done = true;
        }
    });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Count("[TPSCameraController.CameraAnimationPlay] MainCamera creat a Animation Component!"), 1);
    EXPECT_EQ(run.Count("[TPSCameraController.CameraAnimationLoaded] AnimationClip is no exist!"), 0);
    EXPECT_TRUE(component);
    EXPECT_TRUE(done);
    EXPECT_FALSE(stepsOn);  // the loaded clip took the camera from the steps
    EXPECT_EQ(started, 1);
    EXPECT_EQ(ended, 1);
    // About a second of frames between the start and the end, the camera gliding to the clip's end.
    EXPECT_GT(endedAt - startedAt, 20);
    EXPECT_LT(endedAt - startedAt, 40);
    ASSERT_FALSE(xs.empty());
    EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
    EXPECT_GT(std::count_if(xs.begin(), xs.end(), [](float x) { return x > 0.5f && x < 5.5f; }), 10);
    EXPECT_NEAR(xs.back(), 6, 1e-3f);
    for (auto& e : run.log)
        if (e.message.find("rror") != std::string::npos) ADD_FAILURE() << e.message;
    fs::remove_all(root);
}

}  // namespace
