// Object images: one hidden camera visits each bound model and renders it into the image's own
// pooled texture.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "UiFixture.h"
#include "engine/player/Player.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Time.h"
#include "engine/scene/Lifecycle.h"
#include "engine/script/LuaRef.h"
#include "engine/script/LuaState.h"
#include "engine/ui/EventData.h"
#include "render/RenderPipelineCore.h"
#include "ui/hud/UIObjectImage.h"

using namespace uitest;
using vantor::ui::UIObjectImage;

namespace {

// Runs object images under a real player loop on a manual clock, with a tagged main camera for the
// shared camera to be modelled on. A pre-render handler logs the shared camera's renders, and the
// tests clear that log before the step they measure.
class ObjectImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = Time::UseManualClock();
        canvas = ScreenCanvas();
        // The rig gives the main camera a parent, so a test can tell that the shared camera
        // becomes its sibling.
        GameObject* rig = GameObject::Create("Cameras");
        GameObject* m = GameObject::Create("Main");
        m->transform()->SetParent(rig->transform(), false);
        m->transform()->set_position({3, 2, -10});
        m->set_tag("MainCamera");
        main = m->AddComponent<Camera>();
        main->fieldOfView = 70;
        // Where the shared camera stands (and what it targets) each time it renders.
        token = Camera::onPreRender().Add([this](Camera* c) {
            // Position and target have to be noted during the render, because the image puts both
            // back before Render returns. Other cameras are filtered out so that the counts stay
            // exact.
            if (c == UIObjectImage::camera()) renders.push_back({c->transform()->position(), c->targetTexture});
        });
    }
    // The handler captures this fixture, which is gone after the test; left registered, it would
    // write into a dead object at the next render.
    void TearDown() override { Camera::onPreRender().Remove(token); }
    // The fractional default size lets a test see how the rect is cut to whole pixels.
    UIObjectImage* Image(Vector2 size = {120.7f, 80.2f}) {
        GameObject* g = Node("ObjectImage", canvas, size);
        return g->AddComponent<UIObjectImage>();
    }
    // The clock moves before the frame runs, so the frame already sees the new time.
    void Frames(int n, float dt = 0.01f) {
        for (int i = 0; i < n; ++i) {
            clock->Advance(dt);
            player.RunFrame();
        }
    }
    struct Seen {
        Vector3 at;
        // Compared with other pointers but not dereferenced, since the texture may have gone back
        // to the pool.
        RenderTexture* target;
    };
    std::shared_ptr<ManualClock> clock;
    Player player;
    GameObject* canvas = nullptr;
    Camera* main = nullptr;
    int token = 0;
    std::vector<Seen> renders;
};

TEST_F(ObjectImageTest, SharedCameraSitsBesideTheMainCameraAndIsMadeAgain) {
    Camera* cam = UIObjectImage::camera();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->gameObject()->name(), "UIObjectCamera");
    EXPECT_EQ(cam->transform()->parent(), main->transform()->parent());
    EXPECT_EQ(cam->transform()->localPosition(), Vector3(0, 1000, 0));
    // Being disabled keeps the camera out of the normal frame rendering; it draws when an image
    // asks it to.
    EXPECT_FALSE(cam->enabled());
    EXPECT_EQ(cam->fieldOfView, 70);  // copied from the main camera
    EXPECT_FLOAT_EQ(cam->nearClipPlane, 0.1f);
    EXPECT_EQ(cam->farClipPlane, 100);
    EXPECT_EQ(cam->clearFlags, CameraClearFlags::SolidColor);
    EXPECT_EQ(cam->backgroundColor.a, 0);
    EXPECT_TRUE(cam->forceIntoRenderTexture);
    ASSERT_NE(UIObjectImage::observeTransform(), nullptr);
    EXPECT_EQ(UIObjectImage::observeTransform()->parent(), cam->transform());
    EXPECT_EQ(UIObjectImage::camera(), cam);

    // The shared camera can be destroyed from outside, for example along with its scene objects,
    // so the getter has to notice that and build another.
    DestroyImmediate(cam->gameObject());
    Camera* again = UIObjectImage::camera();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->gameObject()->name(), "UIObjectCamera");

    // A node of that name under the main camera is taken as it is.
    DestroyImmediate(again->gameObject());
    GameObject* own = GameObject::Create("UIObjectCamera");
    own->transform()->SetParent(main->transform(), false);
    Camera* ownCam = own->AddComponent<Camera>();
    EXPECT_EQ(UIObjectImage::camera(), ownCam);
    // The test left this camera enabled, so the lookup itself switched it off.
    EXPECT_FALSE(ownCam->enabled());
}

TEST_F(ObjectImageTest, TextureFollowsTheRectInWholePixelsFromThePool) {
    UIObjectImage* img = Image();
    RenderTexture* rt = img->rtMain();
    ASSERT_NE(rt, nullptr);
    // Read while the image holds its texture, so each texture handed back later adds one to this
    // baseline.
    size_t pooled = vantor::render::RenderPipelineCore::cachedCount();
    EXPECT_EQ(rt->width(), 120);
    EXPECT_EQ(rt->height(), 80);
    EXPECT_EQ(img->texture(), rt);
    EXPECT_TRUE(rt->isTemporaryInUse());

    // Sizes are cut, not rounded: 80.9 still gives 80, so the texture is kept. Rounding would ask
    // for 81 and swap it.
    RT(img->gameObject())->set_sizeDelta({120.2f, 80.9f});  // the same whole size
    Frames(1);
    EXPECT_EQ(img->rtMain(), rt);

    RT(img->gameObject())->set_sizeDelta({64, 32});
    Frames(1);
    ASSERT_NE(img->rtMain(), nullptr);
    EXPECT_EQ(img->rtMain()->width(), 64);
    EXPECT_EQ(vantor::render::RenderPipelineCore::cachedCount(), pooled + 1);  // back in the pool

    // Disabled: the texture goes back and the image shows black; enabled: a new one, rendered at once.
    RenderTexture* small = img->rtMain();
    ASSERT_NE(small, nullptr);
    img->set_enabled(false);
    EXPECT_EQ(img->rtMain(), nullptr);
    // Both the 120 by 80 and the 64 by 32 textures are now back in the pool.
    EXPECT_EQ(vantor::render::RenderPipelineCore::cachedCount(), pooled + 2);
    EXPECT_EQ(img->texture(), vantor::engine::Graphic::blackTexture());
    renders.clear();
    img->set_enabled(true);
    EXPECT_EQ(img->rtMain(), small);  // the pool's own, taken again
    ASSERT_EQ(renders.size(), 1u);  // forced: no model bound
    EXPECT_EQ(renders[0].target, img->rtMain());

    // A zero-size rect takes no texture and renders nothing.
    renders.clear();
    UIObjectImage* empty = Image({0, 50});
    EXPECT_EQ(empty->rtMain(), nullptr);
    Frames(1);
    // No count is asserted here, so an empty log passes too; what matters is that no render went
    // out without a target.
    for (const Seen& s : renders) EXPECT_NE(s.target, nullptr);
}

TEST_F(ObjectImageTest, CameraVisitsTheModelAndReturns) {
    UIObjectImage* img = Image();
    GameObject* model = GameObject::Create("Hero");
    // The offset is taken off the model's position: (0, 1000, 5) less (0, 0, 5) puts the camera at
    // (0, 1000, 0) for the render.
    model->transform()->set_position({0, 1000, 5});
    img->offsetPosition = {0, 0, 5};
    img->offsetScale = {2, 2, 2};
    img->offsetAngles = {0, 90, 0};
    img->cameraOrthographic = false;
    img->cameraFieldOfView = 30;
    img->set_BindTransform(model->transform());
    // Binding turns the model itself, before any render. The tolerance allows for the angle's trip
    // through a rotation and back.
    EXPECT_NEAR(model->transform()->localEulerAngles().y, 90, 1e-3);
    Vector3 home = UIObjectImage::cameraTransform()->position();

    renders.clear();
    img->Render(false);
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_EQ(renders[0].at, Vector3(0, 1000, 0));
    EXPECT_EQ(renders[0].target, img->rtMain());
    EXPECT_EQ(UIObjectImage::cameraTransform()->position(), home);
    // The target is cleared after the render, but the projection and field of view below stay as
    // this image set them on the shared camera.
    EXPECT_EQ(UIObjectImage::camera()->targetTexture, nullptr);
    EXPECT_FALSE(UIObjectImage::camera()->orthographic);
    EXPECT_EQ(UIObjectImage::camera()->fieldOfView, 30);
    EXPECT_EQ(model->transform()->localScale(), Vector3(2, 2, 2));

    // A destroyed model reads as unbound: only a forced render draws, from where the camera stands.
    DestroyImmediate(model);
    EXPECT_EQ(img->BindTransform(), nullptr);
    renders.clear();
    img->Render(false);
    EXPECT_TRUE(renders.empty());
    img->Render(true);
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_EQ(renders[0].at, home);

    // Binding nil keeps no model.
    GameObject* other = GameObject::Create("Pet");
    // Binding a live model first makes the nil binding a real change rather than a repeat of the
    // unbound state.
    img->set_BindTransform(other->transform());
    img->set_BindTransform(nullptr);
    renders.clear();
    img->Render(false);
    EXPECT_TRUE(renders.empty());
}

TEST_F(ObjectImageTest, EveryFrameByDefaultElseEveryInterval) {
    UIObjectImage* img = Image();
    GameObject* model = GameObject::Create("Hero");
    img->set_BindTransform(model->transform());
    Frames(1);  // start: a forced render, then the frame's own
    renders.clear();
    Frames(10);
    EXPECT_EQ(renders.size(), 10u);

    // This is a class-wide switch, not a setting of one image.
    UIObjectImage::set_AlwaysRenderFrame(false);
    Frames(1);
    renders.clear();
    Frames(10);  // 0.1 s at 0.01 s a frame: every 0.025 s, the delta crossing zero on the third frame
    // Counting down from 0.025 by 0.01 passes zero after three frames and then starts afresh, so
    // ten frames hold three renders. Carrying the overshoot along would come closer to 0.1 / 0.025
    // = 4.
    EXPECT_EQ(renders.size(), 3u);
}

TEST_F(ObjectImageTest, CallbacksGetTheirTableFirstAndErrorsAreCaught) {
    LuaState lua;
    lua.BeginModule("");
    // The base event class is registered before the pointer event that names it as its base. The
    // script needs these types to read position from the event it is given.
    lua.BeginClass(vantor::engine::BaseEventData::StaticType(), nullptr);
    lua.EndClass();
    lua.BeginClass(PointerEventData::StaticType(), &vantor::engine::BaseEventData::StaticType());
    lua.EndClass();
    lua.EndModule();
    lua.DoString(R"(
        calls = {}
        function onClick(a, b) calls[#calls + 1] = { a = a, b = b } end
        function fail() error("boom") end
        owner = { name = "owner" }
    )");
    UIObjectImage* img = Image();
    auto fn = lua.GetFunction("onClick");
    auto owner = lua.GetTable("owner");
    PointerEventData e;
    e.position = {5, 6};

    // With an owner the function receives (owner, event). Without one the event moves up to first
    // place and the second argument is nil, instead of a nil standing in front.
    img->SetClickCallback(fn, owner);
    img->OnPointerClick(e);
    img->SetClickCallback(fn, nullptr);
    img->OnPointerClick(e);
    img->SetDragCallback(fn, nullptr);
    img->OnDrag(e);
    lua.DoString(R"(
        assert(#calls == 3)
        assert(calls[1].a == owner and calls[1].b.position.x == 5)
        assert(calls[2].a.position.y == 6 and calls[2].b == nil)
    )");

    // Capture has to start before the failing call and the messages be read before it stops. The
    // Lua error must end up as one logged message and not leave OnDrag as an exception.
    Console::StartCapture();
    img->SetDragCallback(lua.GetFunction("fail"), nullptr);
    EXPECT_NO_THROW(img->OnDrag(e));
    int logged = 0;
    for (auto& m : Console::Captured()) logged += m.message.find("drag callback failed") != std::string::npos;
    Console::StopCapture();
    EXPECT_EQ(logged, 1);
}

}  // namespace
