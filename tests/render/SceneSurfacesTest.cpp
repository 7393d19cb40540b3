// Billboards facing the main camera, the water grid with its ripple ring, and the baked depth
// under a water mesh.
#include <gtest/gtest.h>

#include <cmath>

#include "assets/CameraManager.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "render/ShaderIDs.h"
#include "render/scene/SceneSurfaces.h"
#include "support/NullAssetsServices.h"
#include "support/RenderStandIns.h"

namespace {

using namespace vantor;
using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;
using BT = render::AdvanceBillboard::BillboardType;
using FA = render::AdvanceBillboard::ForwardAxis;

// Checks scene surfaces whose geometry or rotation is computed at run time: billboards turned by
// the camera, a generated water grid with a ring of ripples, and a water mesh with baked depth.
// Time comes from a manual clock, which Frame advances before running the start and update steps.
// Some tests skip Frame and call the component directly, or rely on the work done when a node is
// activated.
struct Surfaces : ::testing::Test {
    void SetUp() override {
        clock = engine::Time::UseManualClock();
    }
    void TearDown() override { engine::Time::UseManualClock(); }
    void Frame(double dt = 0.1) {
        clock->Advance(dt);
        engine::Time::BeginFrame();
        engine::Lifecycle::RunStartAndUpdate();
        engine::Time::EndFrame();
    }
    bool Near(Vector3 a, Vector3 b) { return (a - b).magnitude() < 1e-4f; }
    std::shared_ptr<engine::ManualClock> clock;
    vantor::testing::NullAssetsServices assetsServices;
    vantor::testing::RenderStandIns renderServices;
};

TEST_F(Surfaces, BillboardsFaceTheMainCamera) {
    GameObject* cam = GameObject::Create("Cam");
    // The billboards find their camera through this tag; no camera manager is set up here.
    cam->set_tag("MainCamera");
    cam->AddComponent<engine::Camera>();
    // Pitch and yaw are both non-zero, so the camera's axes differ from the world's and a board
    // left unturned would fail.
    cam->transform()->set_rotation(Quaternion::Euler(30, 60, 0));
    Vector3 cf = cam->transform()->forward(), cr = cam->transform()->right(), cu = cam->transform()->up();
    struct Case {
        BT type;
        FA axis;
        Vector3 forward;
    };
    // The axis choice picks which camera axis the board's forward follows, and the N variants
    // negate it. The horizontal type ignores the camera and faces straight up.
    for (const Case& c :
         {Case{BT::Billboard, FA::Z, cf}, Case{BT::Billboard, FA::X, cr}, Case{BT::Billboard, FA::Y, cu},
          Case{BT::Billboard, FA::NZ, -cf}, Case{BT::Billboard, FA::NX, -cr}, Case{BT::Billboard, FA::NY, -cu},
          Case{BT::HorizontalBillboard, FA::Z, Vector3::up()}}) {
        GameObject* node = GameObject::Create("Board");
        auto* b = node->AddComponent<render::AdvanceBillboard>();
        b->billboardOption = c.type;
        b->forwardType = c.axis;
        b->UpdateRotation();
        EXPECT_TRUE(Near(node->transform()->forward(), c.forward)) << int(c.type) << " " << int(c.axis);
    }
    // Upright: turned about the vertical only.
    GameObject* node = GameObject::Create("Upright");
    auto* up = node->AddComponent<render::AdvanceBillboard>();
    // The camera is pitched by 30 degrees, but this type drops the pitch: forward stays level with
    // length 1 and up stays vertical.
    up->billboardOption = BT::VerticalBillboard;
    up->UpdateRotation();
    Vector3 f = node->transform()->forward();
    EXPECT_NEAR(f.y, 0, 1e-5f);
    EXPECT_NEAR(f.magnitude(), 1, 1e-5f);
    EXPECT_TRUE(Near(node->transform()->up(), Vector3::up()));
    // Spin about the camera's forward at 90 degrees per second; a rate of about 0 adds nothing.
    GameObject* spun = GameObject::Create("Spun");
    auto* s = spun->AddComponent<render::AdvanceBillboard>();
    s->angularVelocity->set_Value(90);
    // The component turns by the time passed on the clock: 90 degrees per second for 0.5 seconds
    // gives 45.
    clock->Advance(0.5);
    s->UpdateRotation();
    EXPECT_NEAR(s->tempAngle(), 45, 1e-3f);
    EXPECT_TRUE(Near(spun->transform()->forward(), cf));
    // Spin is a roll about the view direction, so forward still matches the camera while up leans
    // away from it by 45 degrees.
    EXPECT_NEAR(Vector3::Angle(spun->transform()->up(), cu), 45, 0.01f);
    s->angularVelocity->set_Value(0);
    clock->Advance(0.5);
    s->UpdateRotation();
    EXPECT_NEAR(s->tempAngle(), 45, 1e-3f);
    // At rate 0 the stored angle stays at 45 but is not applied, so the board is upright to the
    // camera again.
    EXPECT_TRUE(Near(spun->transform()->up(), cu));
    // Without any camera nothing turns.
    engine::DestroyImmediate(cam);
    // Starting from identity makes a turn visible: the rotation must still be exactly identity
    // after the call.
    spun->transform()->set_rotation(Quaternion::identity());
    s->UpdateRotation();
    EXPECT_EQ(spun->transform()->rotation(), Quaternion::identity());
}

TEST_F(Surfaces, WaterGridColliderAndRippleRing) {
    for (auto platform : {engine::RuntimePlatform::LinuxPlayer, engine::RuntimePlatform::Android}) {
        engine::Application::SetPlatform(platform);
        const bool mobile = platform == engine::RuntimePlatform::Android;
        GameObject* node = GameObject::Create("Water");
        auto* filter = node->AddComponent<engine::MeshFilter>();
        node->AddComponent<engine::MeshRenderer>();
        auto* water = node->AddComponent<render::PhysicsWater>();
        Frame();
        engine::Mesh* mesh = filter->sharedMesh();
        ASSERT_EQ(mesh, water->mesh());
        // The grid has 11 by 11 vertices, which is 121, and 10 by 10 cells of two triangles, which
        // makes 600 indices.
        EXPECT_EQ(mesh->vertexCount(), 121);
        ASSERT_EQ(mesh->triangles().size(), 600u);
        std::vector<uint32_t> first(mesh->triangles().begin(), mesh->triangles().begin() + 6);
        // The first cell has corners 0, 1, 11 and 12. On mobile both triangles list them in the
        // opposite winding, and the v coordinate below is flipped to go with it.
        const std::vector<uint32_t> want =
            mobile ? std::vector<uint32_t>{0, 12, 11, 0, 1, 12} : std::vector<uint32_t>{0, 11, 12, 0, 12, 1};
        EXPECT_EQ(first, want);
        // Vertex 11 opens the second row: x starts at -5 and z has moved one unit from -5 to -4.
        EXPECT_EQ(mesh->vertices()[11], Vector3(-5, 0, -4));
        // Coordinates lie flat, two per vertex, so this index is the v of vertex 11: one row of
        // ten is 0.1, or 0.9 when flipped.
        EXPECT_FLOAT_EQ(mesh->GetUVs(0)[2 * 11 + 1], mobile ? 0.9f : 0.1f);
        auto* box = node->GetComponent<engine::BoxCollider>();
        // The test adds no collider, so this one was made by the water component to cover the 10
        // by 10 grid.
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->size, Vector3(10, 0.1f, 10));
        EXPECT_EQ(box->center, Vector3::zero());
    }
    GameObject* node = GameObject::Create("Pond");
    node->AddComponent<engine::MeshFilter>();
    auto* renderer = node->AddComponent<engine::MeshRenderer>();
    auto* water = node->AddComponent<render::PhysicsWater>();
    Frame();
    // The ring has 40 slots of three floats, with x and y at offsets 1 and 2. Picks 0 to 39 fill
    // it and pick 40 wraps to slot 0, leaving 1 as the next index. Slot 1 keeps its first pick, so
    // element 4 is still 1.
    for (int i = 0; i < 41; ++i) water->PickPosition(engine::Vector2(float(i), float(-i)));
    EXPECT_EQ(water->rippleIndex(), 1);
    EXPECT_EQ(water->arrRipples()[1], 40);  // the 41st took the first slot
    EXPECT_EQ(water->arrRipples()[2], -40);
    EXPECT_EQ(water->arrRipples()[4], 1);
    // The picks reach the material in the update, and the test gave the renderer none, so the
    // component has to supply it.
    Frame();
    engine::Material* m = renderer->sharedMaterial();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetVector(render::ShaderIDs::RippleParams), engine::Vector4(40, 2, 2, 0.3f));
    EXPECT_EQ(m->GetFloatArray(render::ShaderIDs::RipplesData).size(), 120u);
}

TEST_F(Surfaces, DepthIsBakedIntoTheThirdTextureCoordinate) {
    GameObject* ground = GameObject::Create("Ground");
    ground->transform()->set_position(Vector3(0, -0.5f, 0));
    ground->AddComponent<engine::BoxCollider>();  // top face at y = 0
    engine::Mesh source;
    // In the world these points lie at y = 2. The first is above the ground box and gets depth 2;
    // the second, at x = 5, is past the edge of the box, finds no ground and gets 100.
    const Vector3 local[] = {{0, 0, 0}, {5, 0, 0}};
    source.SetVertices(local);
    const float uv[] = {0.25f, 0.5f, 0.75f, 1};
    source.SetUVs(0, 2, uv);
    GameObject* node = GameObject::Create("Lake");
    // Kept inactive so that the source mesh is in the filter before the bake starts.
    node->SetActive(false);
    node->transform()->set_position(Vector3(0, 2, 0));
    node->AddComponent<engine::MeshFilter>()->set_sharedMesh(&source);
    node->AddComponent<render::DepthWater>();
    node->SetActive(true);  // bakes when enabled
    engine::Mesh* baked = node->GetComponent<engine::MeshFilter>()->sharedMesh();
    ASSERT_NE(baked, &source);
    auto uvs = baked->GetUVs(0);
    ASSERT_EQ(baked->uvComponents(0), 3);
    // The values run u, v, depth for one vertex after another, so the original coordinates survive
    // beside the new third one.
    EXPECT_EQ(std::vector<float>(uvs.begin(), uvs.end()), (std::vector<float>{0.25f, 0.5f, 2, 0.75f, 1, 100}));
    EXPECT_EQ(baked->vertices()[1], Vector3(5, 0, 0));  // local positions kept
    // A second bake starts again from the original mesh and replaces the first copy.
    engine::Ref<engine::Mesh> first(baked);
    // The reference taken above turns empty, which shows that the replaced copy was destroyed and
    // not just unhooked from the filter.
    node->GetComponent<render::DepthWater>()->CreateMeshAndReplcae();
    EXPECT_FALSE(first);
    // An unreadable mesh is left in place and named in the log.
    engine::Mesh sealed;
    sealed.SetVertices(local);
    // Passing true gives up the CPU copy of the mesh, after which its vertices cannot be read.
    sealed.UploadMeshData(true);
    GameObject* other = GameObject::Create("Sealed");
    other->SetActive(false);
    other->AddComponent<engine::MeshFilter>()->set_sharedMesh(&sealed);
    other->AddComponent<render::DepthWater>();
    // The capture starts before activation because the bake, and with it the message, happens
    // inside SetActive.
    engine::Console::StartCapture();
    other->SetActive(true);
    auto log = engine::Console::StopCapture();
    EXPECT_EQ(other->GetComponent<engine::MeshFilter>()->sharedMesh(), &sealed);
    bool named = false;
    // The message starts with the node's name. All captured entries are searched, so other log
    // lines do not matter.
    for (auto& e : log) named |= e.message.find("Sealed Mesh nonsupport read!") != std::string::npos;
    EXPECT_TRUE(named);
}

}  // namespace
