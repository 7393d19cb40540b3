/*
 * Checks the camera's conversions between world, viewport and screen, its matrices, its static
 * events and camera list, and the order of calls during a render. The fixture fixes the screen at
 * 200 x 100 and makes cameras with a 90 degree field of view, so expected numbers can be worked
 * out by hand. A component that logs its callbacks shows how node listeners and static events
 * interleave. The last test covers the pool of temporary render textures and needs no scene.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MathTestSupport.h"
#include "SceneTestSupport.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/runtime/Screen.h"
#include "engine/scene/Lifecycle.h"
#include "support/TestTypes.h"

namespace {

using namespace vantor::engine;
using vantor::engine::test::Near;

// The 200 x 100 screen gives aspect 2, which the expected values below depend on. The resolution
// is set after the base SetUp, so the base cannot override it.
struct CameraFixture : scenetest::SceneFixture {
    void SetUp() override {
        SceneFixture::SetUp();
        Screen::SetResolution(200, 100);
    }
    void TearDown() override { SceneFixture::TearDown(); }
    Camera* Make(Vector3 pos = {}, Quaternion rot = Quaternion::identity()) {
        auto* go = GameObject::Create("Cam");
        go->transform()->set_position(pos);
        go->transform()->set_rotation(rot);
        auto* c = go->AddComponent<Camera>();
        c->fieldOfView = 90;  // tan(45) = 1: the frustum at depth d is d high either way
        return c;
    }
};

// Rays worked out by hand: fov 90 on a 200 x 100 screen means a point at depth d spans
// x in [-2d, 2d] and y in [-d, d]; rays start on the near plane (0.3).
TEST_F(CameraFixture, ScreenPointToRayMatchesHandComputedRays) {
    struct Case {
        const char* what;
        Vector3 pos;
        Quaternion rot;
        bool ortho;
        Vector3 screen, origin, direction;
    };
    const float s6 = std::sqrt(6.0f);
    // At the near plane the top right corner is (2 * 0.3, 0.3, 0.3), and its direction (2, 1, 1)
    // has length sqrt(6); the z of 7 in the screen point has no effect. Turning 90 degrees about y
    // sends forward to +x and right to -z, so the right edge starts at z = 3 - 0.6 = 2.4.
    // Orthographic rays stay parallel: the view is 10 high and 20 wide, so a quarter across is x =
    // -5 and a quarter up is y = -2.5 + 1 = -1.5.
    const Case cases[] = {
        {"centre", {}, Quaternion::identity(), false, {100, 50, 0}, {0, 0, 0.3f}, {0, 0, 1}},
        {"top right", {}, Quaternion::identity(), false, {200, 100, 7}, {0.6f, 0.3f, 0.3f}, {2 / s6, 1 / s6, 1 / s6}},
        {"bottom left", {}, Quaternion::identity(), false, {0, 0, 0}, {-0.6f, -0.3f, 0.3f}, {-2 / s6, -1 / s6, 1 / s6}},
        {"turned and moved", {1, 2, 3}, Quaternion::Euler(0, 90, 0), false, {100, 50, 0}, {1.3f, 2, 3}, {1, 0, 0}},
        {"turned, right edge",
         {1, 2, 3},
         Quaternion::Euler(0, 90, 0),
         false,
         {200, 50, 0},
         {1.3f, 2, 2.4f},
         {1 / std::sqrt(5.0f), 0, -2 / std::sqrt(5.0f)}},
        {"ortho corner", {}, Quaternion::identity(), true, {200, 100, 0}, {10, 5, 0.3f}, {0, 0, 1}},
        {"ortho quarter", {0, 1, 0}, Quaternion::identity(), true, {50, 25, 0}, {-5, -1.5f, 0.3f}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Camera* cam = Make(c.pos, c.rot);
        cam->orthographic = c.ortho;
        Ray r = cam->ScreenPointToRay(c.screen);
        EXPECT_TRUE(Near(r.origin, c.origin));
        EXPECT_TRUE(Near(r.direction, c.direction));
    }
}

TEST_F(CameraFixture, WorldPointsRoundTripThroughViewportAndScreen) {
    Camera* cam = Make();
    EXPECT_FLOAT_EQ(cam->aspect(), 2.0f);
    // The z of a viewport or screen point is the distance in front of the camera, in world units.
    // At depth 1 the view reaches x = 2 and y = 1, so this point is the top right corner.
    EXPECT_TRUE(Near(cam->WorldToViewportPoint({2, 1, 1}), {1, 1, 1}));
    EXPECT_TRUE(Near(cam->WorldToViewportPoint({0, 0, 10}), {0.5f, 0.5f, 10}));
    // At depth 2 the half width is 4 and the half height 2, so x = -4 is the left edge and y = 1
    // is three quarters up, 75 px.
    EXPECT_TRUE(Near(cam->WorldToScreenPoint({-4, 1, 2}), {0, 75, 2}));
    EXPECT_TRUE(Near(cam->ScreenToWorldPoint({0, 75, 2}), {-4, 1, 2}));

    // The right half of the screen: a square viewport 100 px wide starting at x = 100.
    cam->set_rect(Rect(0.5f, 0, 0.9f, 1));  // clamped to the screen
    // Three separate numbers are packed into one vector so that a single comparison covers them:
    // left edge, width and aspect.
    EXPECT_TRUE(Near(Vector3(cam->pixelRect().x, cam->pixelRect().width, cam->aspect()), {100, 100, 1}));
    EXPECT_TRUE(Near(cam->WorldToScreenPoint({1, 1, 1}), {200, 100, 1}));
    // Viewport coordinates are relative to the camera's own rectangle: (150 - 100) / 100 = 0.5.
    EXPECT_TRUE(Near(cam->ScreenToViewportPoint({150, 50, 3}), {0.5f, 0.5f, 3}));

    // A target texture replaces the screen; an explicit aspect wins until reset.
    RenderTexture rt(64, 32);
    cam->targetTexture = &rt;
    cam->set_rect(Rect(0, 0, 1, 1));
    EXPECT_EQ(cam->pixelWidth(), 64);
    cam->set_aspect(3);
    EXPECT_FLOAT_EQ(cam->aspect(), 3.0f);
    cam->ResetAspect();
    EXPECT_FLOAT_EQ(cam->aspect(), 2.0f);

    // An empty viewport answers aspect 1 rather than dividing by zero.
    cam->set_rect(Rect(0.5f, 0.5f, 0, 0));
    EXPECT_FLOAT_EQ(cam->aspect(), 1.0f);
    EXPECT_TRUE(std::isfinite(cam->ScreenPointToRay({1, 1, 0}).direction.z));
}

TEST_F(CameraFixture, ViewMatrixIgnoresScaleAndProjectionFollowsTheMath) {
    Camera* cam = Make({0, 0, -5});
    cam->transform()->set_localScale({3, 3, 3});
    // The camera is 5 behind the origin, so the origin lies at view depth 5, with +z pointing
    // forward. Had the node's scale of 3 been applied, the depth would shrink to 5 / 3.
    EXPECT_TRUE(Near(cam->worldToCameraMatrix().MultiplyPoint({0, 0, 0}), {0, 0, 5}));
    EXPECT_EQ(cam->projectionMatrix(), Matrix4x4::Perspective(90, 2, 0.3f, 1000));
    cam->orthographic = true;
    // The half height is 5, and the half width follows from the aspect: 5 * 2 = 10.
    EXPECT_EQ(cam->projectionMatrix(), Matrix4x4::Ortho(-10, 10, -5, 5, 0.3f, 1000));
}

TEST_F(CameraFixture, ASetViewReplacesTheNodesUntilReset) {
    Camera* cam = Make({0, 0, -5});
    const Matrix4x4 own = cam->worldToCameraMatrix();
    // Two units to the right in view space: a point straight ahead shows left of centre.
    cam->set_worldToCameraMatrix(Matrix4x4::Translate({-2, 0, 0}) * own);
    EXPECT_TRUE(cam->hasCustomView());
    // In view space the point is now (-2, 0, 5). The half width at depth 5 is 10, so x = 0.5 + 0.5
    // * (-2 / 10) = 0.4.
    EXPECT_TRUE(Near(cam->WorldToViewportPoint({0, 0, 0}), {0.4f, 0.5f, 5}));
    // The inverse is taken from the set view as well, so it reports the camera at x = 2 although
    // the node is still at x = 0.
    EXPECT_TRUE(Near(cam->cameraToWorldMatrix().MultiplyPoint({0, 0, 0}), {2, 0, -5}));
    cam->transform()->set_position({0, 0, -10});  // the node moving does not change a set view
    EXPECT_TRUE(Near(cam->WorldToViewportPoint({0, 0, 0}), {0.4f, 0.5f, 5}));
    cam->ResetWorldToCameraMatrix();
    EXPECT_FALSE(cam->hasCustomView());
    EXPECT_TRUE(Near(cam->WorldToViewportPoint({0, 0, 0}), {0.5f, 0.5f, 10}));
}

// The camera events as the pre-cull shake uses them: changes during a raise take effect after it,
// and raises nest.
TEST_F(CameraFixture, ListenersAddedOrRemovedDuringARaise) {
    Camera* cam = Make();
    std::vector<std::string> calls;
    int self = 0, late = 0;
    // The lambda captures the id by reference, because the id is known only once Add has returned.
    self = Camera::onPreCull().Add([&](Camera*) {
        calls.push_back("self");
        Camera::onPreCull().Remove(self);  // removes itself while running
        late = Camera::onPreCull().Add([&](Camera*) { calls.push_back("late"); });
    });
    int other = Camera::onPreCull().Add([&](Camera* c) {
        calls.push_back("other");
        if (calls.size() < 3) Camera::onPreCull().Invoke(c);  // nested
    });
    Camera::onPreCull().Invoke(cam);
    // The nested raise skips self, already removed, and also late, which waits until the outer
    // raise is over. The second "other" brings the list to three entries, which stops further
    // nesting.
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "other", "other"}));
    calls.clear();
    Camera::onPreCull().Remove(other);
    Camera::onPreCull().Invoke(cam);
    EXPECT_EQ(calls, (std::vector<std::string>{"late"}));
    // The event is static and this listener refers to locals of the test, so it has to go before
    // they do.
    Camera::onPreCull().Remove(late);
}

TEST_F(CameraFixture, MainIsTheFirstEnabledCameraTaggedMainCamera) {
    Camera* a = Make();
    Camera* b = Make();
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_EQ(Camera::allCamerasCount(), 2);
    b->gameObject()->set_tag("MainCamera");
    a->gameObject()->set_tag("MainCamera");
    // b was tagged first, yet a wins: the order in which cameras were enabled decides, not the
    // order of tagging.
    EXPECT_EQ(Camera::main(), a);  // enabled first
    a->set_enabled(false);
    EXPECT_EQ(Camera::main(), b);
    b->gameObject()->SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    // A disabled component and an inactive node both take a camera off the list.
    EXPECT_EQ(Camera::allCamerasCount(), 0);
    a->set_enabled(true);
    DestroyImmediate(a->gameObject());
    // a was enabled again just before, so a count of 0 shows that destroying its node also removes
    // it.
    EXPECT_EQ(Camera::allCamerasCount(), 0);
    EXPECT_NE(TypeRegistry::Instance().Find("Camera"), nullptr);
}

// Writes a tagged line to a shared log for each callback it gets. The log pointer must be set
// before the camera renders, as the callbacks use it unchecked.
struct Listener : Behaviour, CameraRenderListener {
    VANTOR_OBJECT(Listener, Behaviour)
public:
    std::vector<std::string>* log = nullptr;
    std::string tag;
    // Returned from OnRenderImage: true means the image has been handled, and later listeners are
    // not asked.
    bool processes = false;
    RenderTexture* src = nullptr;
    RenderTexture* dst = nullptr;
    void OnPreCull() override { log->push_back(tag + " cull"); }
    void OnPreRender() override { log->push_back(tag + " pre"); }
    void OnPostRender() override { log->push_back(tag + " post"); }
    bool OnRenderImage(RenderTexture* s, RenderTexture* d) override {
        log->push_back(tag + " image");
        src = s, dst = d;
        return processes;
    }
};

}  // namespace

VANTOR_DEFINE_TYPE(Listener, "CameraTestListener")
void Listener::Bind(ClassBuilder<Listener>&) {}

VANTOR_TEST_TYPES(Listener);

namespace {

TEST_F(CameraFixture, RenderCallsTheNodesListenersAroundTheEvents) {
    Camera* cam = Make();
    std::vector<std::string> log;
    auto add = [&](const char* tag, bool processes) {
        auto* l = static_cast<Listener*>(cam->gameObject()->AddComponent(Listener::StaticType()));
        l->log = &log, l->tag = tag, l->processes = processes;
        return l;
    };
    Listener* a = add("a", false);
    Listener* b = add("b", true);
    Listener* c = add("c", true);
    add("off", true)->set_enabled(false);
    Camera::onPreCull().Add([&](Camera*) { log.push_back("onPreCull"); });
    Camera::onPreRender().Add([&](Camera*) { log.push_back("onPreRender"); });
    Camera::onPostRender().Add([&](Camera*) { log.push_back("onPostRender"); });
    cam->set_rect(Rect(0, 0, 0.5f, 1));
    cam->Render();
    // Image listeners are asked in component order until one accepts. a declines, b accepts, so c
    // gets no image call but still gets its post call. The disabled listener appears nowhere.
    EXPECT_EQ(log,
              (std::vector<std::string>{"onPreCull", "a cull", "b cull", "c cull", "onPreRender", "a pre", "b pre",
                                        "c pre", "a image", "b image", "a post", "b post", "c post", "onPostRender"}));
    ASSERT_NE(b->src, nullptr);
    EXPECT_EQ(b->src->width(), 100);  // the viewport's size
    EXPECT_EQ(b->dst, nullptr);  // the screen
    // a declined, so b was offered the same source texture and not a result of a.
    EXPECT_EQ(a->src, b->src);
    EXPECT_EQ(c->src, nullptr);
    // The source was a pooled temporary, and the render has to hand it back.
    EXPECT_EQ(RenderTexture::temporaryInUse(), 0);
}

TEST(RenderTexturePool, TemporariesAreReusedAndReleaseIgnoresStrangers) {
    RenderTexture* a = RenderTexture::GetTemporary(8, 8);
    RenderTexture* b = RenderTexture::GetTemporary(8, 8);
    EXPECT_NE(a, b);
    RenderTexture::ReleaseTemporary(a);
    EXPECT_EQ(RenderTexture::GetTemporary(8, 8), a);
    RenderTexture own(8, 8);
    RenderTexture::ReleaseTemporary(&own);
    RenderTexture::ReleaseTemporary(nullptr);
    // The two in use are b and a, which was taken out a second time. Releasing a texture the pool
    // did not hand out, or null, leaves the count alone.
    EXPECT_EQ(RenderTexture::temporaryInUse(), 2);
}

}  // namespace
