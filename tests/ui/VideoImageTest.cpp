// The video image: where a video name resolves, playing onto its image with a replay button and
// tint, the end callback (always a protected call), and turning a model by dragging.
#include "PointerFixture.h"

#include <filesystem>
#include <fstream>

#include "support/TestTypes.h"

#include "engine/core/Callable.h"
#include "engine/core/Error.h"
#include "engine/runtime/Application.h"
#include "engine/ui/RectTransform.h"
#include "engine/video/VideoPlayer.h"
#include "ui/widgets/UIVideoImage.h"

using namespace uitest;
using vantor::ui::UIRotateModel;
using vantor::ui::UIVideoImage;

namespace {

namespace fs = std::filesystem;

// A callback that counts its calls and may fail like a failing script.
class Probe final : public vantor::engine::Callable {
public:
    explicit Probe(bool fail) : fail_(fail) {}
    // The count goes up before the throw, so a call that fails is still counted; the
    // failing-callback test relies on this.
    void Invoke(std::span<const Variant> args, std::vector<Variant>&) override {
        ++calls;
        argCount = int(args.size());
        if (fail_) throw vantor::Error("the script failed");
    }
    // argCount starts at -1 so that a call without arguments, which sets 0, can be told from no
    // call.
    int calls = 0, argCount = -1;

private:
    bool fail_;
};

class VideoImageTest : public PointerTest {
protected:
    // The base fixture goes first, then this test gets a folder of its own. Process id and test
    // name keep tests running in parallel apart, and remove_all clears what an aborted run with
    // the same name left behind. Neither the streaming nor the persistent folder is created here;
    // Put makes the directories it needs.
    void SetUp() override {
        PointerTest::SetUp();
        root = fs::temp_directory_path() / ("vantor-video-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        Application::SetStreamingAssetsPath((root / "streaming").string());
        Application::SetPersistentDataPath((root / "persistent").string());
    }
    void TearDown() override {
        fs::remove_all(root);
        PointerTest::TearDown();
    }
    // Writes a small text clip of the given length. Directories come first because an ofstream
    // does not create them, and the temporary stream closes at the end of its statement, so the
    // file is complete when Put returns.
    void Put(const fs::path& file, double length = 1) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "vantor-video 1\nlength " << length << "\nfps 10\nsize 64 32\n";
    }
    // A video image with a replay button child, sized w x h.
    UIVideoImage* Video(float w, float h) {
        // The button child is in place before the frame that runs Start. A node built without it
        // ends up with a null buttonReplay, as the zero-width test shows.
        GameObject* g = Node("Video", canvas, Vector2(w, h));
        GameObject* btn = Node("BtnReplay", g, Vector2(40, 20));
        btn->AddComponent<Image>();
        btn->AddComponent<Button>();
        auto* v = g->AddComponent<UIVideoImage>();
        Frames(1);  // Start
        return v;
    }
    fs::path root;
};

TEST_F(VideoImageTest, ANameResolvesToTheDownloadedFolderFirstElseTheStreamingOneAndNeverOutside) {
    Put(root / "persistent/bundles/Video/intro.vvid");
    EXPECT_EQ(UIVideoImage::GetVideoPath("Video/intro.vvid"), (root / "persistent/bundles/Video/intro.vvid").string());
    EXPECT_EQ(UIVideoImage::AssetBundleExtDir(), (root / "persistent/bundles").string());  // stored
    // This clip exists nowhere, yet its streaming path is returned: only the downloaded folder is
    // checked for the file, and the streaming path is the fallback.
    EXPECT_EQ(UIVideoImage::GetVideoPath("Video/other.vvid"), (root / "streaming/Video/other.vvid").string());
    // With the flag off the downloaded copy is passed over although it is still on disk. The
    // setting is static, so it is switched back on before the custom folder is tried.
    UIVideoImage::set_loadABFromExt(false);
    EXPECT_EQ(UIVideoImage::GetVideoPath("Video/intro.vvid"), (root / "streaming/Video/intro.vvid").string());
    UIVideoImage::set_loadABFromExt(true);
    UIVideoImage::set_AssetBundleExtDir((root / "mine").string());
    Put(root / "mine/a.vvid");
    EXPECT_EQ(UIVideoImage::GetVideoPath("a.vvid"), (root / "mine/a.vvid").string());
    // Normalised, and kept inside the folder: climbing out or a rooted name loads nothing.
    EXPECT_EQ(UIVideoImage::GetVideoPath("x/../a.vvid"), (root / "mine/a.vvid").string());
    // The check applies to the normalised name: a/../../b becomes ../b and is refused, while
    // x/../a.vvid above stays inside and is accepted.
    for (const char* bad : {"../a.vvid", "/etc/passwd", "a/../../b", ""})
        EXPECT_EQ(UIVideoImage::GetVideoPath(bad), "") << bad;
    UIVideoImage* v = Video(64, 32);
    // The refused name leaves the url empty, so nothing plays even though the second argument is
    // the one that starts playback for a good name.
    v->Load("../../secret.vvid", true);
    EXPECT_EQ(v->videoPlayer->url, "");
    EXPECT_FALSE(v->IsPlaying());
}

TEST_F(VideoImageTest, PlaysOntoItsImageShowsTheTintedReplayButtonAtTheEndAndReplaysOnClick) {
    Put(root / "streaming/clip.vvid", 0.5);
    UIVideoImage* v = Video(64, 32);
    // ASSERT rather than EXPECT, because the lines below dereference these pointers.
    ASSERT_TRUE(v->videoPlayer && v->audioSource && v->image && v->buttonReplay);
    EXPECT_FALSE(v->videoPlayer->playOnAwake);
    EXPECT_FALSE(v->image->enabled());  // hidden until playback
    EXPECT_FALSE(v->buttonReplay->gameObject()->activeSelf());
    // A rect of 64 x 32 takes a texture of that size, shown on the image and the player's target.
    ASSERT_NE(v->renderTexture.get(), nullptr);
    EXPECT_EQ(v->renderTexture->width(), 64);
    EXPECT_EQ(v->image->texture(), v->renderTexture.get());
    EXPECT_EQ(v->videoPlayer->get_targetTexture(), v->renderTexture.get());
    EXPECT_EQ(v->videoPlayer->GetTargetAudioSource(0), v->audioSource.get());

    v->Play();  // no source yet: nothing
    EXPECT_FALSE(v->IsPlaying());
    // The test shares ownership of the probe, so its counters can be read whatever the widget does
    // with its own reference.
    auto probe = std::make_shared<Probe>(false);
    v->SetOnEndCallback(probe, nullptr);
    v->Load("clip.vvid", true);
    EXPECT_TRUE(v->IsPlaying());
    EXPECT_TRUE(v->image->enabled());
    Frames(1, 0.25f);
    ASSERT_EQ(vantor::engine::VideoPlayer::trace().size(), 1u);
    EXPECT_EQ(vantor::engine::VideoPlayer::trace()[0].textureId, v->renderTexture->GetInstanceID());
    v->Pause(true);
    // A step of 1 is longer than the whole 0.5 clip, so the callback would fire here if paused
    // time counted.
    Frames(1, 1);
    EXPECT_EQ(probe->calls, 0);
    v->Pause(false);
    // The clip stood at 0.25 when it was paused; two more steps of 0.25 carry it past its length
    // of 0.5, and the end is reported once, not once per frame.
    Frames(2, 0.25f);
    EXPECT_EQ(probe->calls, 1);
    EXPECT_EQ(probe->argCount, 0);  // no table: no arguments
    EXPECT_TRUE(v->buttonReplay->gameObject()->activeSelf());
    EXPECT_EQ(v->image->color(), Color(0.4f, 0.4f, 0.4f, 1));
    // Goes through the button's own click event instead of calling Play, so the wiring made by the
    // widget is tested too.
    v->buttonReplay->onClick.Invoke();  // replay
    EXPECT_FALSE(v->buttonReplay->gameObject()->activeSelf());
    EXPECT_EQ(v->image->color(), Color(1, 1, 1, 1));
    EXPECT_TRUE(v->IsPlaying());
    v->set_IsLooping(true);
    EXPECT_TRUE(v->videoPlayer->isLooping);
}

TEST_F(VideoImageTest, AFailingEndCallbackIsCaughtAndTheWidgetGoesOn) {
    Put(root / "streaming/clip.vvid", 0.1);
    UIVideoImage* v = Video(64, 32);
    auto failing = std::make_shared<Probe>(true);
    v->SetOnEndCallback(failing, nullptr);
    v->Load("clip.vvid", true);
    // One step of 0.2 runs past the 0.1 clip, so the end is reached within a single frame.
    Frames(1, 0.2f);  // the error is logged, the frame goes on
    EXPECT_EQ(failing->calls, 1);
    EXPECT_TRUE(v->buttonReplay->gameObject()->activeSelf());
    v->Play();
    Frames(1, 0.2f);
    // A second call shows that the callback stays registered after it has thrown.
    EXPECT_EQ(failing->calls, 2);
}

TEST_F(VideoImageTest, AZeroWideRectUsesATextureSetOnTheComponentOrNone) {
    // The height is 32, so a zero width alone is enough for no texture to be made.
    GameObject* g = Node("Video", canvas, Vector2(0, 32));
    auto* v = g->AddComponent<UIVideoImage>();
    Frames(1);
    EXPECT_EQ(v->renderTexture.get(), nullptr);
    EXPECT_EQ(v->videoPlayer->get_targetTexture(), nullptr);
    EXPECT_EQ(v->buttonReplay.get(), nullptr);
    v->ShowReplayButton(true);  // without a button only the tint changes

    RenderTexture own(16, 16, 0);
    GameObject* g2 = Node("Video2", canvas, Vector2(0, 0));
    auto* v2 = g2->AddComponent<UIVideoImage>();
    // Assigned before the frame that runs Start, so the widget finds a texture already set and
    // passes it to both the player and the image.
    v2->renderTexture = vantor::engine::Ref<RenderTexture>(&own);
    Frames(1);
    EXPECT_EQ(v2->videoPlayer->get_targetTexture(), &own);
    EXPECT_EQ(v2->image->texture(), &own);
}

TEST_F(VideoImageTest, DraggingThirtyPixelsLeftTurnsTheModelThirtyDegreesAboutItsUpAxis) {
    GameObject* model = GameObject::Create("Model");
    GameObject* g = Node("Rotate", canvas, Vector2(100, 100));
    auto* r = g->AddComponent<UIRotateModel>();
    PointerEventData e;
    e.delta = Vector2(-30, 0);
    // This drag is not remembered either: once the model is set, its angle reads 10 and not 40.
    r->OnDrag(e);  // no model: nothing
    // The origin angle is set before the model because setting the model applies it at once.
    r->originEulerAngle = Vector3(0, 10, 0);
    r->set_ModelTrans(model->transform());
    EXPECT_NEAR(model->transform()->localEulerAngles().y, 10, 1e-3);
    r->OnDrag(e);
    // The horizontal delta is subtracted from the angle: 10 - (-30) = 40, and the next drag gives
    // 40 - 15 = 25.
    EXPECT_NEAR(model->transform()->localEulerAngles().y, 40, 1e-3);
    e.delta = Vector2(15, 7);  // only the horizontal drag turns it
    r->OnDrag(e);
    EXPECT_NEAR(model->transform()->localEulerAngles().y, 25, 1e-3);
    EXPECT_NEAR(model->transform()->localEulerAngles().x, 0, 1e-3);
}

}  // namespace
