// Occluder fading between the main camera and the followed object, and the ambient filter.
#include <gtest/gtest.h>

#include <memory>

#include "assets/CameraManager.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TagManager.h"
#include "engine/scene/Transform.h"
#include "render/Shaders.h"
#include "render/scene/OcclusionFading.h"
#include "support/CaptureLog.h"
#include "support/NullAssetsServices.h"
#include "support/RenderStandIns.h"

namespace {

using namespace vantor;
using engine::GameObject;
using engine::Material;
using engine::Shader;
using engine::Vector3;
using render::OcclusionManager;

// Drives OcclusionManager frame by frame on a manual clock and checks which walls fade, how fast,
// to which material, and how they are put back. A fading test calls Scene to make the camera and
// player, Occluder to make walls, then Manager to build the fading host, which reads the player
// that Scene made. Frame steps the clock and runs the updates, and the results are read from
// RecordOf, the renderer's material and its property block. The last test needs no camera and
// checks an ambient filter component instead.
constexpr int kLayer = 10;

struct Occlusion : ::testing::Test {
    void SetUp() override {
        engine::TagManager::Reset();
        engine::TagManager::SetLayerName(kLayer, "Occlusion");
        CoreFoundation::Log::SetLogHandler(log);
        render::Shaders::CleanCache();
        // Has to come before Frame, which dereferences clock to advance it.
        clock = engine::Time::UseManualClock();
        Frame();  // the clock's first frame has no step
    }
    void TearDown() override {
        engine::TagManager::Reset();
        engine::Time::UseManualClock();
        render::Shaders::CleanCache();
    }
    // Runs one engine frame by hand: the clock moves before BeginFrame, and destroys are processed
    // after the updates. At the default step fifty calls make one second.
    void Frame(double dt = 0.02) {
        clock->Advance(dt);
        engine::Time::BeginFrame();
        engine::Lifecycle::RunStartAndUpdate();
        engine::Lifecycle::ProcessDestroys();
        engine::Time::EndFrame();
    }
    // The main camera at the origin looking along +z, the player at `player`.
    void Scene(Vector3 player) {
        cam = GameObject::Create("Main");
        cam->AddComponent<engine::Camera>();
        auto* manager = cam->AddComponent<assets::CameraManager>();
        manager->mainCamera = true;
        manager->Prepare();
        // The parameter hides the field of the same name, so both lines need this-> to reach the
        // object.
        this->player = GameObject::Create("Player");
        this->player->transform()->set_position(player);
    }
    GameObject* Occluder(Vector3 at, Material* m) {
        GameObject* g = GameObject::Create("Wall");
        g->set_layer(kLayer);
        g->AddComponent<engine::BoxCollider>();
        g->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(m);
        g->transform()->set_position(at);
        return g;
    }
    // Builds the host with its two wall lists, which are matched by index, so lists of unequal
    // length are a case of their own. Scene must have run, because player is dereferenced here.
    OcclusionManager* Manager(std::vector<GameObject*> objs, std::vector<GameObject*> hits) {
        GameObject* host = GameObject::Create("Occlusion");
        // The host stays inactive while the lists and the followed object are filled in, so
        // activation at the end finds them complete.
        host->SetActive(false);
        auto* m = host->AddComponent<OcclusionManager>();
        for (GameObject* g : objs) m->occlusionObjs.emplace_back(g);
        for (GameObject* g : hits) m->replaceRecord.emplace_back(g);
        m->objectAgent->set_Object(player->transform());
        host->SetActive(true);
        return m;
    }
    // Reads the alpha from the renderer's own property block, not from the material, so two walls
    // that share one material can still be told apart.
    static float AlphaOf(GameObject* g) {
        engine::MaterialPropertyBlock b;
        g->GetComponent<engine::MeshRenderer>()->GetPropertyBlock(b);
        return b.GetFloat(Shader::PropertyToID("_OcclusionAlpha"));
    }
    size_t Warnings(const char* part) const {
        size_t n = 0;
        // Adds 1 for a line that starts with "W:" and contains the text; rfind with position 0 can
        // match only at the start of the line.
        for (const auto& l : log->lines) n += l.rfind("W:", 0) == 0 && l.find(part) != std::string::npos;
        return n;
    }
    std::shared_ptr<testsupport::CaptureLog> log = std::make_shared<testsupport::CaptureLog>();
    std::shared_ptr<engine::ManualClock> clock;
    GameObject* cam = nullptr;
    GameObject* player = nullptr;
    vantor::testing::NullAssetsServices assetsServices;
    vantor::testing::RenderStandIns renderServices;
};

TEST_F(Occlusion, ViewAxisOccludersFadeDownAndBothComeBackOnTheSameFrame) {
    Scene(Vector3(5, 0, 5));  // 7.07 away, off the view axis
    Material own(static_cast<Shader*>(nullptr));
    own.set_renderQueue(2000);
    GameObject* nearA = Occluder(Vector3(0, 0, 3), &own);
    GameObject* nearB = Occluder(Vector3(0, 0, 5), &own);
    GameObject* onLine = Occluder(Vector3(2.5f, 0, 2.5f), &own);  // between camera and player, off axis
    GameObject* beyond = Occluder(Vector3(0, 0, 9), &own);
    // All four walls are listed and paired, so position alone decides. The walls at z 3 and 5 lie
    // on the view axis within 7.07, the one at z 9 is too far, and the one at (2.5, 0, 2.5) is off
    // the axis.
    auto* m = Manager({nearA, nearB, onLine, beyond}, {nearA, nearB, onLine, beyond});
    EXPECT_EQ(m->filterLayer(), 1u << kLayer);

    int frames = 0;
    // RecordOf gives null until the wall is first hit, so that test has to come before the alpha
    // is read.
    while (!m->RecordOf(nearA) || m->RecordOf(nearA)->alpha > 0.2f + 1e-4f) {
        Frame();
        // Ends a fade that never finishes after 100 frames, two seconds of clock time, instead of
        // looping for ever.
        ASSERT_LT(++frames, 100);
    }
    // 0.8 / 3 is 0.267 s, between 13 frames (0.26) and 14 frames (0.28), so one frame of tolerance
    // is enough.
    EXPECT_NEAR(frames * 0.02, 0.8 / 3, 0.02);  // 1 -> 0.2 in about 0.27 s
    EXPECT_NEAR(AlphaOf(nearB), 0.2f, 1e-4f);
    EXPECT_EQ(nearA->GetComponent<engine::MeshRenderer>()->sharedMaterial(), m->material.get());
    EXPECT_EQ(m->RecordOf(onLine), nullptr);
    EXPECT_EQ(m->RecordOf(beyond), nullptr);
    Frame();
    EXPECT_NEAR(AlphaOf(nearA), 0.2f, 1e-4f);  // held at the minimum while hit

    cam->transform()->set_rotation(engine::Quaternion::Euler(0, 180, 0));  // looks away
    frames = 0;
    while (m->RecordOf(nearA)) {
        Frame();
        // Both records must vanish in the same frame, so either both lookups are null or neither
        // is.
        EXPECT_EQ(m->RecordOf(nearA) == nullptr, m->RecordOf(nearB) == nullptr);
        ASSERT_LT(++frames, 100);
    }
    EXPECT_NEAR(frames * 0.02, 0.8 / 3, 0.03);
    // Once its record is gone, a wall has its own material back and no property block left over.
    for (GameObject* g : {nearA, nearB}) {
        auto* r = g->GetComponent<engine::MeshRenderer>();
        EXPECT_EQ(r->sharedMaterial(), &own);
        EXPECT_FALSE(r->HasPropertyBlock());
    }
    EXPECT_TRUE(m->showList().empty());
}

// The queues sit on the boundaries: 2449 takes the plain material, 2450 the cutout one, and 3000
// keeps the wall's own material.
TEST_F(Occlusion, RenderQueueChoosesTheOcclusionMaterial) {
    Scene(Vector3(0, 0, 10));
    auto shader = Shader::Parse("shader Quorvane/Effect/Occlusion\npass P\n", "occ.shader");
    struct Case {
        int queue;
        bool faded;
        bool cutout;
    } cases[] = {{2449, true, false}, {2450, true, true}, {3000, false, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.queue);
        Material own(static_cast<Shader*>(nullptr));
        own.set_renderQueue(k.queue);
        // A cutoff of 0.4 on the wall's material lets the cutout case check that the value is
        // carried over to the manager's material.
        own.SetFloat(Shader::PropertyToID("_Cutout"), 0.4f);
        GameObject* wall = Occluder(Vector3(0, 0, 3), &own);
        auto* m = Manager({wall}, {wall});
        ASSERT_NE(m->material.get(), nullptr);
        EXPECT_EQ(m->material->shader(), shader.get());
        EXPECT_TRUE(m->cutoutMaterial->IsKeywordEnabled(OcclusionManager::kAlphaClip));
        EXPECT_FALSE(m->material->IsKeywordEnabled(OcclusionManager::kAlphaClip));
        Frame();
        Frame();  // a transparent occluder stays as it is on every frame it is hit
        auto* r = wall->GetComponent<engine::MeshRenderer>();
        EXPECT_EQ(m->RecordOf(wall) != nullptr, k.faded);
        Material* expected = !k.faded ? &own : k.cutout ? m->cutoutMaterial.get() : m->material.get();
        EXPECT_EQ(r->sharedMaterial(), expected);
        if (k.cutout) {
            EXPECT_FLOAT_EQ(m->cutoutMaterial->GetFloat(Shader::PropertyToID("_Cutout")), 0.4f);
        }
        // Manager and wall go before own leaves scope, and the next round starts without an old
        // wall at the same spot.
        engine::DestroyImmediate(m->gameObject());
        engine::DestroyImmediate(wall);
    }
    // Two frames hit the transparent wall, yet the warning is logged once.
    EXPECT_EQ(Warnings("queue 3000"), 1u);
}

TEST_F(Occlusion, BadPairingsMissingLayerAndDestroyedNodesAreSafe) {
    Scene(Vector3(0, 0, 10));
    Material own(static_cast<Shader*>(nullptr));
    GameObject* a = Occluder(Vector3(0, 0, 3), &own);
    GameObject* b = Occluder(Vector3(0, 0, 5), &own);
    auto* m = Manager({a, b}, {a});  // pairs the first only
    EXPECT_EQ(Warnings("pairing the first 1"), 1u);
    Frame();
    EXPECT_NE(m->RecordOf(a), nullptr);
    EXPECT_EQ(m->RecordOf(b), nullptr);  // hit but not paired
    // The wall is destroyed while its record is live; the following updates must drop the entry
    // from the list.
    engine::DestroyImmediate(a);
    Frame();
    Frame();
    EXPECT_TRUE(m->showList().empty());

    engine::TagManager::Reset();  // no "Occlusion" layer any more
    // Enabling looks the layer up again. Two off and on cycles give one warning, so the second
    // failed lookup is silent.
    m->set_enabled(false);
    m->set_enabled(true);
    m->set_enabled(false);
    m->set_enabled(true);
    // With no such layer the mask falls back to bit 31 alone.
    EXPECT_EQ(m->filterLayer(), 1u << 31);
    EXPECT_EQ(Warnings("\"Occlusion\" layer"), 1u);
}

TEST_F(Occlusion, AmbientFilterTakesTheRendererOutOfProbesAndWeakensAmbient) {
    GameObject* g = GameObject::Create("Rock");
    auto* r = g->AddComponent<engine::MeshRenderer>();
    Material shared(static_cast<Shader*>(nullptr));
    r->set_sharedMaterial(&shared);
    auto* f = g->AddComponent<render::VantorAmbientFilter>();
    f->ambientFactor = 0.25f;
    Frame();
    // The test never sets targetRenderer, so the filter has found the renderer on its own object.
    EXPECT_EQ(f->targetRenderer.get(), r);
    EXPECT_FALSE(r->useLightProbes);
    EXPECT_FALSE(r->useReflectionProbes);
    // The material gets 1 - ambientFactor, here 1 - 0.25 = 0.75, written into the shared material
    // itself.
    EXPECT_FLOAT_EQ(shared.GetFloat(Shader::PropertyToID("_VantorAmbientFilter")), 0.75f);
}

}  // namespace
