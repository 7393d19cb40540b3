// Scene culling boxes and the widgets that hold glow or refraction references while shown.
#include <gtest/gtest.h>

#include <memory>

#include "assets/CameraManager.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "render/PostProcessEffects.h"
#include "render/scene/SceneCulling.h"
#include "support/NullAssetsServices.h"
#include "support/RenderStandIns.h"

namespace {

using namespace vantor;
using engine::GameObject;
using engine::Vector3;
using render::CullScheme;
using render::EffectMaterialCull;
using render::GlowMaterial;
using render::SceneOccusionCull;
using render::ScreenGlow;
using render::ScreenRefract;

// Checks how scene objects are hidden or shown by the player's position, and how effect components
// hold shared glow and refraction references. Tests build an inactive host with Dormant, fill in
// its fields, activate it and then call Frame, which advances the manual clock and runs the
// updates and pending destroys. The reference counts of ScreenGlow and ScreenRefract are
// process-wide, so the fixture clears them around each test. The player node sits in this global
// so that the follow-target callback, which captures nothing, can reach it.
GameObject* gPlayer = nullptr;

struct SceneCulling : ::testing::Test {
    // A count left over from another test would shift every expectation on RefCount, so both are
    // cleared here as well as in TearDown.
    void SetUp() override {
        ScreenGlow::ClearRef();
        ScreenRefract::ClearRef();
        clock = engine::Time::UseManualClock();
    }
    void TearDown() override {
        gPlayer = nullptr;
        engine::Time::UseManualClock();
        ScreenGlow::ClearRef();
        ScreenRefract::ClearRef();
    }
    // The clock moves before BeginFrame, so the updates of this frame see the 0.1 second step.
    // Queued destroys run after the updates.
    void Frame() {
        clock->Advance(0.1);
        engine::Time::BeginFrame();
        engine::Lifecycle::RunStartAndUpdate();
        engine::Lifecycle::ProcessDestroys();
        engine::Time::EndFrame();
    }
    GameObject* MainCamera(Vector3 at = Vector3()) {
        GameObject* m = GameObject::Create("Main");
        m->AddComponent<engine::Camera>();
        auto* manager = m->AddComponent<assets::CameraManager>();
        manager->mainCamera = true;
        manager->Prepare();
        m->transform()->set_position(at);
        return m;
    }
    // The callback reads gPlayer when it is called, and it is set before Install puts the services
    // in place. Tests move the player afterwards through the node's transform.
    void FollowPlayer(Vector3 at) {
        gPlayer = GameObject::Create("Player");
        gPlayer->transform()->set_position(at);
        renderServices.followTarget = [] { return gPlayer; };
        renderServices.Install();
    }
    // The component is added to an inactive node, so its enabling code waits until the test calls
    // SetActive(true). Fields that are read at that moment must be set before then. The node comes
    // back through the reference parameter.
    template <class T>
    T* Dormant(GameObject*& node) {
        node = GameObject::Create("Host");
        node->SetActive(false);
        return node->AddComponent<T>();
    }
    // The link node describes the box: its position is the centre and its local scale the full
    // size. Centre (10, 0, 10) with scale (4, 6, 4) spans (8, -3, 8) to (12, 3, 12). Entries in
    // culls may be null.
    std::shared_ptr<CullScheme> Scheme(Vector3 at, Vector3 scale, std::vector<GameObject*> culls) {
        auto s = std::make_shared<CullScheme>();
        GameObject* link = GameObject::Create("Link");
        link->transform()->set_position(at);
        link->transform()->set_localScale(scale);
        s->link = engine::Ref<GameObject>(link);
        for (GameObject* g : culls) s->culls.emplace_back(g);
        return s;
    }
    bool Near(Vector3 a, Vector3 b) { return (a - b).magnitude() < 1e-5f; }
    std::shared_ptr<engine::ManualClock> clock;
    vantor::testing::NullAssetsServices assetsServices;
    vantor::testing::RenderStandIns renderServices;
};

// Box a covers x from 8 to 12 and box b from 11 to 15, so the player at 11.5 starts in both. A
// node's count is the number of entered schemes that list it, and the node is shown again only
// when that count returns to 0.
TEST_F(SceneCulling, SharedNodeStaysHiddenUntilThePlayerLeftBothBoxes) {
    MainCamera();
    FollowPlayer(Vector3(11.5f, 0, 10));
    GameObject* shared = GameObject::Create("Shared");
    GameObject* onlyA = GameObject::Create("OnlyA");
    GameObject* host;
    auto* cull = Dormant<SceneOccusionCull>(host);
    auto a = Scheme(Vector3(10, 0, 10), Vector3(4, 6, 4), {shared, onlyA});
    auto b = Scheme(Vector3(13, 0, 10), Vector3(4, 6, 4), {shared});
    cull->cullSchemes = {a, b};
    cull->cullObjects = {engine::Ref<GameObject>(shared), engine::Ref<GameObject>(onlyA)};
    host->SetActive(true);
    Frame();
    EXPECT_TRUE(Near(a->aabb.min(), Vector3(8, -3, 8)));
    EXPECT_TRUE(Near(a->aabb.max(), Vector3(12, 3, 12)));
    EXPECT_TRUE(a->enter && b->enter);
    EXPECT_EQ(cull->RefCount(shared), 2);
    EXPECT_FALSE(shared->activeSelf());
    EXPECT_FALSE(onlyA->activeSelf());

    a->link->transform()->set_position(Vector3(100, 0, 0));  // the box stays where it started
    // At x = 14 only b still holds the player: shared drops from 2 to 1 and stays hidden, while
    // onlyA drops from 1 to 0 and is shown.
    gPlayer->transform()->set_position(Vector3(14, 0, 10));  // inside b only
    Frame();
    EXPECT_FALSE(a->enter);
    EXPECT_FALSE(shared->activeSelf());
    EXPECT_TRUE(onlyA->activeSelf());
    EXPECT_EQ(cull->RefCount(shared), 1);

    gPlayer->transform()->set_position(Vector3(30, 0, 0));
    Frame();
    EXPECT_TRUE(shared->activeSelf());
    EXPECT_EQ(cull->RefCount(shared), 0);  // counts stay at 0 after an exit
    EXPECT_EQ(cull->localPlayerTransform.get(), gPlayer->transform());
}

// FollowPlayer is not called here, so the position comes from the main camera. The box spans -1 to
// 1 on each axis: the camera enters it at the origin and has left it at x = 5.
TEST_F(SceneCulling, WithoutAFollowTargetTheMainCameraIsThePlayer) {
    GameObject* cam = MainCamera(Vector3(0, 0, 0));
    GameObject* wall = GameObject::Create("Wall");
    GameObject* host;
    auto* cull = Dormant<SceneOccusionCull>(host);
    auto s = Scheme(Vector3(), Vector3(2, 2, 2), {wall, nullptr});  // a missing node is skipped
    cull->cullSchemes = {s};
    host->SetActive(true);
    Frame();
    EXPECT_FALSE(wall->activeSelf());
    EXPECT_EQ(cull->RefCount(wall), 1);  // counted though it was not in cullObjects
    cam->transform()->set_position(Vector3(5, 0, 0));
    Frame();
    EXPECT_TRUE(wall->activeSelf());
}

// Edits a running component: schemes and nodes are added and removed while the player already
// stands inside the box, so the counts must be corrected on the spot and not at the next entry.
TEST_F(SceneCulling, AuthoringOperationsKeepCountsAndHiding) {
    MainCamera();
    FollowPlayer(Vector3());
    GameObject* host;
    auto* cull = Dormant<SceneOccusionCull>(host);
    host->SetActive(true);
    GameObject* link = GameObject::Create("Link");
    link->transform()->set_localScale(Vector3(2, 2, 2));
    EXPECT_FALSE(cull->AddScheme(nullptr));
    EXPECT_TRUE(cull->AddScheme(link));
    EXPECT_FALSE(cull->AddScheme(link));  // one scheme per link node
    ASSERT_EQ(cull->cullSchemes.size(), 1u);
    auto s = cull->cullSchemes[0];
    // The scheme was added after activation, and this frame enters it: the box spans -1 to 1 and
    // the player is at the origin.
    Frame();
    ASSERT_TRUE(s->enter);

    GameObject* n = GameObject::Create("N");
    cull->AddCullObject(s, n);  // entered: counted and hidden at once
    // Adding the same node again changes nothing. A second count would keep it hidden after a
    // single removal.
    cull->AddCullObject(s, n);
    EXPECT_EQ(s->culls.size(), 1u);
    EXPECT_EQ(cull->RefCount(n), 1);
    EXPECT_FALSE(n->activeSelf());
    cull->RemoveCullObject(s, n);
    EXPECT_TRUE(n->activeSelf());
    // -1 means that the node is no longer tracked, unlike 0, which means tracked but not hidden by
    // a scheme.
    EXPECT_EQ(cull->RefCount(n), -1);
    EXPECT_TRUE(cull->cullObjects.empty());

    cull->AddCullObject(s, n);
    engine::DestroyImmediate(link);
    // Losing the link makes the scheme invalid while n is still hidden by it. Dropping the scheme
    // without the exit would leave n hidden, with no scheme left to lower its count.
    cull->RemoveInvalidSchemes();  // exits the scheme first
    EXPECT_TRUE(cull->cullSchemes.empty());
    EXPECT_TRUE(n->activeSelf());
    EXPECT_TRUE(cull->cullObjects.empty());
}

TEST_F(SceneCulling, EffectCullHoldsReferencesOnlyWhileShownAndInRange) {
    MainCamera();
    GameObject* mesh = GameObject::Create("Mesh");
    auto* r = mesh->AddComponent<engine::MeshRenderer>();
    // Visibility is set by hand because Frame runs updates only and draws nothing.
    r->SetVisibleFromCull(true);
    mesh->transform()->set_position(Vector3(29, 0, 0));
    GameObject* host;
    auto* c = Dormant<EffectMaterialCull>(host);
    c->SetBindObject(mesh);
    c->SetEnabledGlowRef(true);
    c->SetEnabledRefractRef(true);
    c->SetCullDistance(30);
    host->SetActive(true);
    // Binding takes a node but keeps the renderer found on it.
    EXPECT_EQ(c->BindObject(), r);

    // The rows run in order on one component, so each starts from what the last one left: held,
    // released by distance, held again, released by visibility, held again. The camera is at the
    // origin, so x is the distance, and the last row shows that the limit of 30 itself still
    // counts as in range.
    struct Case {
        float x;
        bool visible;
        bool held;
    } cases[] = {{29, true, true}, {31, true, false}, {29, true, true}, {29, false, false}, {30, true, true}};
    for (const Case& k : cases) {
        mesh->transform()->set_position(Vector3(k.x, 0, 0));
        r->SetVisibleFromCull(k.visible);
        Frame();
        EXPECT_EQ(ScreenGlow::RefCount(), k.held ? 1 : 0) << k.x << " " << k.visible;
        EXPECT_EQ(ScreenRefract::RefCount(), k.held ? 1 : 0) << k.x << " " << k.visible;
    }
    // An inactive bound node releases the reference on the next frame, and an active one takes it
    // again.
    mesh->SetActive(false);
    Frame();
    EXPECT_EQ(ScreenGlow::RefCount(), 0);
    mesh->SetActive(true);
    Frame();
    ASSERT_EQ(ScreenGlow::RefCount(), 1);
    c->SetEnabledGlowRef(false);  // released at once, not on the next frame
    EXPECT_EQ(ScreenGlow::RefCount(), 0);
    // The two references are independent: giving up glow leaves refraction held until the host is
    // destroyed.
    EXPECT_EQ(ScreenRefract::RefCount(), 1);
    engine::DestroyImmediate(host);
    EXPECT_EQ(ScreenRefract::RefCount(), 0);
}

// Unlike the mesh case, this test never marks the effect as visible, yet the glow reference is
// taken. Refraction was not enabled and stays at 0.
TEST_F(SceneCulling, ParticleEffectHoldsItsReferenceOnOrOffScreen) {
    MainCamera();
    GameObject* fx = GameObject::Create("Fx");
    fx->AddComponent<engine::ParticleSystem>();
    GameObject* host;
    auto* c = Dormant<EffectMaterialCull>(host);
    c->SetBindObject(fx);
    c->SetEnabledGlowRef(true);
    host->SetActive(true);
    Frame();
    EXPECT_EQ(ScreenGlow::RefCount(), 1);
    EXPECT_EQ(ScreenRefract::RefCount(), 0);
    Frame();
    EXPECT_EQ(ScreenGlow::RefCount(), 1);  // at most one per component

    // Binding anything else clears both; a non-user does nothing at all.
    c->SetBindObject(GameObject::Create("Empty"));
    EXPECT_EQ(c->BindObject(), nullptr);
    Frame();
    EXPECT_EQ(ScreenGlow::RefCount(), 0);
    // The reference was already given back, so destroying the host must not lower the count a
    // second time.
    engine::DestroyImmediate(host);
    EXPECT_EQ(ScreenGlow::RefCount(), 0);
}

TEST_F(SceneCulling, GlowMaterialSwapsShaderAndHoldsAReferenceWhileVisible) {
    // No authored material uses this shader, but it has to exist: it is the one the component
    // falls back to.
    auto base = engine::Shader::Parse("shader Game/Scene/Glow/Base\npass P\n", "glow.shader");
    auto veg = engine::Shader::Parse("shader Game/Scene/Vegetation/Glow\npass P\n", "veg.shader");
    auto plain = engine::Shader::Parse("shader Game/Scene/Rock\npass P\n", "rock.shader");
    engine::Material vegMat(veg.get()), rockMat(plain.get());

    // A vegetation glow shader is kept, another shader is replaced by the base one, and a renderer
    // without a material also gets the base one.
    struct Case {
        engine::Material* authored;
        engine::Shader* expected;
    } cases[] = {{&vegMat, veg.get()}, {&rockMat, base.get()}, {nullptr, base.get()}};
    std::vector<GameObject*> hosts;
    for (const Case& k : cases) {
        GameObject* g = GameObject::Create("Glow");
        g->SetActive(false);
        auto* r = g->AddComponent<engine::MeshRenderer>();
        r->set_sharedMaterial(k.authored);
        r->SetVisibleFromCull(true);
        auto* glow = g->AddComponent<GlowMaterial>();
        g->SetActive(true);
        Frame();
        ASSERT_NE(glow->mat(), nullptr);
        EXPECT_EQ(glow->mat()->shader(), k.expected);
        EXPECT_TRUE(glow->holdsGlowRef());
        if (k.authored) {
            // The authored material keeps its shader even where the component shows another, so
            // the swap does not alter a material that other renderers may share.
            EXPECT_EQ(k.authored->shader(), k.expected == veg.get() ? veg.get() : plain.get());
        } else {
            EXPECT_EQ(r->sharedMaterial(), nullptr);  // the made material stays the component's
        }
        hosts.push_back(g);
    }
    EXPECT_EQ(ScreenGlow::RefCount(), 3);
    // Hiding the renderer takes effect at the next frame, from 3 to 2; disabling the component
    // below releases at once, from 2 to 1.
    hosts[0]->GetComponent<engine::MeshRenderer>()->SetVisibleFromCull(false);
    Frame();
    EXPECT_EQ(ScreenGlow::RefCount(), 2);
    hosts[1]->GetComponent<GlowMaterial>()->set_enabled(false);
    EXPECT_EQ(ScreenGlow::RefCount(), 1);
    // Two of these hosts have released already, so ending at 0 shows that destruction gives back
    // only what is still held.
    for (GameObject* g : hosts) engine::DestroyImmediate(g);
    EXPECT_EQ(ScreenGlow::RefCount(), 0);
}

}  // namespace
