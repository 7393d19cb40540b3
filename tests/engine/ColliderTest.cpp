/*
 * Checks the world-space bounds of box, sphere, capsule and mesh colliders as one node is moved,
 * turned and scaled. The colliders share that node, so a transform change holds for the checks
 * after it until it is reset, and the steps depend on their order. The end checks that colliders
 * can be found by base type and set through the type registry.
 */
#include "SceneTestSupport.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsTypes.h"

namespace scenetest {
namespace {

using namespace vantor::engine;

// Compares corner by corner with a small tolerance, since a 90 degree turn is not exact in floats.
void ExpectBounds(const Bounds& b, Vector3 lo, Vector3 hi) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(b.min()[i], lo[i], 1e-4f) << "min " << i;
        EXPECT_NEAR(b.max()[i], hi[i], 1e-4f) << "max " << i;
    }
}

TEST_F(SceneFixture, CollidersGiveWorldBoundsOfTheirShapesAsTheNodeIsPlaced) {
    GameObject* go = GameObject::Create("shape");
    go->transform()->set_position({10, 0, 0});
    go->transform()->set_localScale({2, 2, 2});

    auto* box = go->AddComponent<BoxCollider>();
    box->center = {0, 1, 0};
    box->size = {1, 2, 3};
    // The centre scales to (0, 2, 0) and moves to (10, 2, 0); the half size is (1, 2, 3), giving y
    // from 0 to 4.
    ExpectBounds(box->bounds(), {9, 0, -3}, {11, 4, 3});
    go->transform()->set_rotation(Quaternion::Euler(0, 90, 0));  // x and z swap
    ExpectBounds(box->bounds(), {7, 0, -1}, {13, 4, 1});
    go->transform()->set_rotation(Quaternion::identity());

    auto* sphere = go->AddComponent<SphereCollider>();
    sphere->radius = 1;
    go->transform()->set_localScale({1, 3, 1});  // the largest axis scales the radius
    ExpectBounds(sphere->bounds(), {7, -3, -3}, {13, 3, 3});
    go->transform()->set_localScale({1, 1, 1});

    auto* capsule = go->AddComponent<CapsuleCollider>();
    capsule->radius = 0.5f;
    capsule->height = 3;
    // The height includes the round caps, so 3 means 1.5 each way from the centre, along y unless
    // the direction says otherwise.
    ExpectBounds(capsule->bounds(), {9.5f, -1.5f, -0.5f}, {10.5f, 1.5f, 0.5f});
    capsule->direction = 2;
    ExpectBounds(capsule->bounds(), {9.5f, -0.5f, -1.5f}, {10.5f, 0.5f, 1.5f});
    capsule->height = 0.2f;  // shorter than its width: a sphere
    ExpectBounds(capsule->bounds(), {9.5f, -0.5f, -0.5f}, {10.5f, 0.5f, 0.5f});

    auto* mesh = go->AddComponent<MeshCollider>();
    // Without vertices the bounds shrink to a point at the node, not at the world origin.
    ExpectBounds(mesh->bounds(), {10, 0, 0}, {10, 0, 0});
    mesh->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 2, -1}};
    mesh->triangles = {0, 1, 2};
    ExpectBounds(mesh->bounds(), {10, 0, -1}, {11, 2, 0});

    // Found by name and authored by field, like every component.
    EXPECT_EQ(go->GetComponent<Collider>(), box);
    const TypeInfo* t = TypeRegistry::Instance().Find("BoxCollider");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->IsSubclassOf(Collider::StaticType()));
    t->SetProperty(static_cast<Object*>(box), "enabled", Variant(false));
    EXPECT_FALSE(box->enabled);
    EXPECT_NE(t->FindProperty("size"), nullptr);
}

}  // namespace
}  // namespace scenetest
