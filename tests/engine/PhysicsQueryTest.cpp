// Rays and box casts checked against Bullet on one scene of boxes, spheres, capsules and a
// 50,000-triangle terrain, plus the query rules (masks, state, buffer size) on small fixtures.
#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <LinearMath/btAabbUtil2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "SceneTestSupport.h"
#include "engine/physics/Collider.h"
#include "engine/physics/MeshTree.h"
#include "engine/physics/Physics.h"
#include "support/NavGeometry.h"

namespace scenetest {
namespace {

using namespace vantor::engine;

btVector3 Bt(Vector3 v) { return {v.x, v.y, v.z}; }

// The same shapes in a Bullet collision world, each object pointing back at our collider.
struct BulletScene {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::unique_ptr<btTriangleMesh> mesh;

    ~BulletScene() {
        for (auto& o : objects) world.removeCollisionObject(o.get());
    }

    static btTransform Of(Transform* t) {
        Quaternion q = t->rotation();
        Vector3 p = t->position();
        return btTransform(btQuaternion(q.x, q.y, q.z, q.w), Bt(p));
    }
    void Add(std::unique_ptr<btCollisionShape> s, const btTransform& tr, Collider* c) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(s.get());
        o->setWorldTransform(tr);
        o->setUserPointer(c);
        world.addCollisionObject(o.get());
        shapes.push_back(std::move(s));
        objects.push_back(std::move(o));
    }
};

struct Ref {
    Collider* collider;
    float distance;
};

// Bullet's exact ray routines: triangles through the world's ray test, boxes through its slab test
// (its ray test rounds a box's corners by the shape's margin).
struct AllRays : btCollisionWorld::RayResultCallback {
    std::map<Collider*, float> best;
    float length;
    explicit AllRays(float len) : length(len) { m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest; }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        return o->getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE;
    }
    void AddBoxes(const std::vector<std::unique_ptr<btCollisionObject>>& objects, btVector3 from, btVector3 to) {
        for (auto& o : objects) {
            auto* box = dynamic_cast<btBoxShape*>(o->getCollisionShape());
            if (!box) continue;
            btTransform inv = o->getWorldTransform().inverse();
            btVector3 half = box->getHalfExtentsWithMargin(), lf = inv * from;
            if (std::fabs(lf.x()) <= half.x() && std::fabs(lf.y()) <= half.y() && std::fabs(lf.z()) <= half.z())
                continue;
            btScalar param = 1;
            btVector3 n;
            if (btRayAabb(lf, inv * to, -half, half, param, n))
                best[static_cast<Collider*>(o->getUserPointer())] = param * length;
        }
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool) override {
        auto* c = static_cast<Collider*>(r.m_collisionObject->getUserPointer());
        float d = r.m_hitFraction * length;
        auto it = best.find(c);
        if (it == best.end() || d < it->second) best[c] = d;
        return m_closestHitFraction;  // keep every object
    }
};

// Spheres are left out: Bullet's sweep of a sharp (zero-margin) box misses many of them outright
// (one 1.3 m deep), and with its default margin the box's corners are rounded by 4 cm. Sphere
// contacts are checked on the sphere's own geometry instead.
struct AllSweeps : btCollisionWorld::ConvexResultCallback {
    std::map<Collider*, float> best;
    float length;
    explicit AllSweeps(float len) : length(len) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        return o->getCollisionShape()->getShapeType() != SPHERE_SHAPE_PROXYTYPE;
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
        auto* c = static_cast<Collider*>(r.m_hitCollisionObject->getUserPointer());
        float d = r.m_hitFraction * length;
        auto it = best.find(c);
        if (it == best.end() || d < it->second) best[c] = d;
        return m_closestHitFraction;
    }
};

struct AnyContact : btCollisionWorld::ContactResultCallback {
    bool touched = false;
    btScalar addSingleResult(btManifoldPoint& p, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        if (p.getDistance() < 0) touched = true;
        return 0;
    }
};

std::vector<Ref> Sorted(const std::map<Collider*, float>& m) {
    std::vector<Ref> v;
    for (auto& [c, d] : m) v.push_back({c, d});
    std::sort(v.begin(), v.end(), [](const Ref& a, const Ref& b) { return a.distance < b.distance; });
    return v;
}

// Same hits, same order (up to ties closer than the tolerance), same distances.
// Bullet is exact for rays on boxes and triangles; its rays on rounded shapes and all its convex
// sweeps stop iterating within a few millimetres (GJK), so there its answer is checked that far.
float Tolerance(const Collider* c, bool cast) {
    bool exact = dynamic_cast<const MeshCollider*>(c) || dynamic_cast<const BoxCollider*>(c);
    if (!cast) return exact ? 1e-4f : 5e-3f;
    return dynamic_cast<const BoxCollider*>(c) ? 1e-3f : 3e-2f;
}

// Same colliders, same order (up to ties within the tolerance), same distances.
::testing::AssertionResult SameHits(const std::vector<Ref>& ref, const RaycastHit* ours, int n, bool cast) {
    auto fail = [&] {
        auto f = ::testing::AssertionFailure() << "ours:";
        for (int i = 0; i < n; ++i) f << " " << ours[i].gameObject()->name() << "@" << ours[i].distance;
        f << " / bullet:";
        for (auto& r : ref) f << " " << r.collider->gameObject()->name() << "@" << r.distance;
        return f;
    };
    if (int(ref.size()) != n) return fail();
    for (int i = 0; i < n; ++i) {
        float tol = Tolerance(ours[i].collider, cast);
        auto same = std::find_if(ref.begin(), ref.end(), [&](const Ref& r) { return r.collider == ours[i].collider; });
        if (same == ref.end() || std::fabs(same->distance - ours[i].distance) > tol) return fail();
        if (std::fabs(ref[size_t(i)].distance - same->distance) > 2 * tol + 1e-3f) return fail();  // order
    }
    return ::testing::AssertionSuccess();
}

// Our hit lies on the exact surface of a sphere or capsule (where Bullet's own answer is rough).
float SurfaceResidual(const RaycastHit& h) {
    Transform* t = h.transform();
    if (auto* s = dynamic_cast<const SphereCollider*>(h.collider))
        return std::fabs(Vector3::Distance(h.point, t->TransformPoint(s->center)) - s->radius);
    if (auto* c = dynamic_cast<const CapsuleCollider*>(h.collider)) {
        float half = c->height / 2 - c->radius;
        Vector3 a = t->TransformPoint({0, half, 0}), b = t->TransformPoint({0, -half, 0});
        Vector3 ab = b - a;
        float s = std::clamp(Vector3::Dot(h.point - a, ab) / ab.sqrMagnitude(), 0.0f, 1.0f);
        return std::fabs(Vector3::Distance(h.point, a + ab * s) - c->radius);
    }
    return 0;
}

// How far a ray passes outside a sphere or capsule (negative when it enters; 1 for other shapes).
float RayGap(const Collider& c, Vector3 o, Vector3 d) {
    Transform* t = c.transform();
    auto lineGap = [&](Vector3 a, Vector3 b, float r) {
        // Closest approach between the ray and segment ab, by dense sampling refined around the best.
        float best = 1e9f;
        for (int i = 0; i <= 4000; ++i) {
            Vector3 p = o + d * (150.0f * float(i) / 4000);
            Vector3 ab = b - a;
            float s = ab.sqrMagnitude() > 0 ? std::clamp(Vector3::Dot(p - a, ab) / ab.sqrMagnitude(), 0.0f, 1.0f) : 0;
            best = std::min(best, Vector3::Distance(p, a + ab * s));
        }
        return best - r;
    };
    if (auto* s = dynamic_cast<const SphereCollider*>(&c)) {
        Vector3 m = o - t->TransformPoint(s->center);
        float b = Vector3::Dot(m, d);
        return std::sqrt(std::max(0.0f, m.sqrMagnitude() - b * b)) - s->radius;
    }
    if (auto* k = dynamic_cast<const CapsuleCollider*>(&c)) {
        float half = k->height / 2 - k->radius;
        return lineGap(t->TransformPoint({0, half, 0}), t->TransformPoint({0, -half, 0}), k->radius);
    }
    return 1;
}

// For a sphere: the gap between the cast box, moved `at` along d, and the sphere; -1 otherwise.
float SweepGapToSphere(const Collider& c, Vector3 center, Vector3 half, Quaternion q, Vector3 d, float at) {
    auto* s = dynamic_cast<const SphereCollider*>(&c);
    if (!s) return -1;
    Vector3 sc = s->transform()->TransformPoint(s->center);
    Vector3 local = Quaternion::Inverse(q) * (sc - (center + d * at));
    Vector3 clamped(std::clamp(local.x, -half.x, half.x), std::clamp(local.y, -half.y, half.y),
                    std::clamp(local.z, -half.z, half.z));
    return Vector3::Distance(local, clamped) - s->radius;
}

// Bullet's GJK distance between two convex shapes (negative when they overlap).
float GjkDistance(const btConvexShape* a, const btTransform& ta, const btConvexShape* b, const btTransform& tb) {
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    btGjkPairDetector gjk(a, b, &simplex, &epa);
    btGjkPairDetector::ClosestPointInput in;
    in.m_transformA = ta;
    in.m_transformB = tb;
    btPointCollector out;
    gjk.getClosestPoints(in, out, nullptr);
    return out.m_hasResult ? out.m_distance : 1e9f;
}

class PhysicsVsBullet : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        std::mt19937 rng(7);
        auto U = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
        auto Rot = [&] { return Quaternion::Euler(U(0, 360), U(0, 360), U(0, 360)); };

        // Terrain: 125 x 200 quads = 50,000 triangles, moved and turned so the local-space path runs.
        GameObject* ground = GameObject::Create("terrain");
        ground->transform()->set_position({3, -1, 2});
        ground->transform()->set_rotation(Quaternion::Euler(0, 25, 0));
        auto* mc = ground->AddComponent<MeshCollider>();
        vantor::testgeo::AddGrid(mc->vertices, mc->triangles, -50, -50, 50, 50, 125, 200, [](float x, float z) {
            return 2 * std::sin(0.3f * x) * std::cos(0.2f * z) + 0.05f * x;
        });
        ASSERT_EQ(mc->triangles.size(), 150000u);
        bt.mesh = std::make_unique<btTriangleMesh>();
        for (size_t i = 0; i < mc->triangles.size(); i += 3)
            bt.mesh->addTriangle(Bt(mc->vertices[size_t(mc->triangles[i])]),
                                 Bt(mc->vertices[size_t(mc->triangles[i + 1])]),
                                 Bt(mc->vertices[size_t(mc->triangles[i + 2])]));
        bt.Add(std::make_unique<btBvhTriangleMeshShape>(bt.mesh.get(), true), BulletScene::Of(ground->transform()), mc);
        terrain = mc;
        for (size_t i = 0; i < mc->triangles.size(); i += 3)
            for (int k = 0; k < 3; ++k)
                worldTris.push_back(
                    ground->transform()->TransformPoint(mc->vertices[size_t(mc->triangles[i + size_t(k)])]));

        for (int i = 0; i < 30; ++i) {
            Vector3 at(U(-40, 40), U(3, 20), U(-40, 40));
            GameObject* go = GameObject::Create("box");
            go->transform()->set_position(at);
            go->transform()->set_rotation(Rot());
            go->transform()->set_localScale({U(0.5f, 2), U(0.5f, 2), U(0.5f, 2)});
            auto* b = go->AddComponent<BoxCollider>();
            b->size = {U(0.5f, 3), U(0.5f, 3), U(0.5f, 3)};
            Vector3 half = Vector3::Scale(b->size, go->transform()->lossyScale()) * 0.5f;
            bt.Add(std::make_unique<btBoxShape>(Bt(half)), BulletScene::Of(go->transform()), b);
        }
        for (int i = 0; i < 30; ++i) {
            GameObject* go = GameObject::Create("sphere");
            go->transform()->set_position({U(-40, 40), U(3, 20), U(-40, 40)});
            auto* s = go->AddComponent<SphereCollider>();
            s->radius = U(0.5f, 2);
            bt.Add(std::make_unique<btSphereShape>(s->radius), BulletScene::Of(go->transform()), s);
        }
        for (int i = 0; i < 30; ++i) {
            GameObject* go = GameObject::Create("capsule");
            go->transform()->set_position({U(-40, 40), U(3, 20), U(-40, 40)});
            go->transform()->set_rotation(Rot());
            auto* c = go->AddComponent<CapsuleCollider>();
            c->radius = U(0.3f, 1);
            c->height = U(2, 5);
            // Bullet's capsule stands on y with the straight part's height.
            bt.Add(std::make_unique<btCapsuleShape>(c->radius, c->height - 2 * c->radius),
                   BulletScene::Of(go->transform()), c);
        }
        bt.world.updateAabbs();
    }

    bool InsideSomeShape(Vector3 p) {
        auto ball = std::make_unique<btSphereShape>(0.01f);
        btCollisionObject probe;
        probe.setCollisionShape(ball.get());
        probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), Bt(p)));
        AnyContact cb;
        bt.world.contactTest(&probe, cb);
        return cb.touched;
    }

    // The gap between the cast box moved `at` along d and the collider, by Bullet's GJK: for the
    // terrain the least over the triangles near the box; 1e9 for shapes not handled here.
    float Gap(const Collider* col, Vector3 c, Vector3 half, Quaternion q, Vector3 d, float at) {
        btBoxShape box(Bt(half));
        box.setMargin(0);
        Vector3 p = c + d * at;
        btTransform tb(btQuaternion(q.x, q.y, q.z, q.w), Bt(p));
        if (col == terrain) {
            float reach = half.magnitude() + 0.01f, best = 1e9f;
            for (size_t i = 0; i < worldTris.size(); i += 3) {
                Vector3 a = worldTris[i], b = worldTris[i + 1], e = worldTris[i + 2];
                Vector3 lo = Vector3::Min(a, Vector3::Min(b, e)), hi = Vector3::Max(a, Vector3::Max(b, e));
                if (p.x + reach < lo.x || p.x - reach > hi.x || p.y + reach < lo.y || p.y - reach > hi.y ||
                    p.z + reach < lo.z || p.z - reach > hi.z)
                    continue;
                btTriangleShape tri(Bt(a), Bt(b), Bt(e));
                tri.setMargin(0);
                best = std::min(best, GjkDistance(&box, tb, &tri, btTransform::getIdentity()));
            }
            return best;
        }
        if (auto* cap = dynamic_cast<const CapsuleCollider*>(col)) {
            btCapsuleShape shape(cap->radius, cap->height - 2 * cap->radius);
            return GjkDistance(&box, tb, &shape, BulletScene::Of(cap->transform()));
        }
        return 1e9f;
    }

    BulletScene bt;
    const Collider* terrain = nullptr;
    std::vector<Vector3> worldTris;
};

TEST_F(PhysicsVsBullet, TenThousandRaysGiveTheSameHitsOrderAndDistances) {
    std::mt19937 rng(11);
    auto U = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    std::array<RaycastHit, 64> hits;
    int checked = 0, withHits = 0, nearMisses = 0;
    while (checked < 10000) {
        Vector3 o(U(-60, 60), U(-2, 30), U(-60, 60));
        Vector3 d = Vector3(U(-1, 1), U(-1, 0.5f), U(-1, 1)).normalized();
        if (d.magnitude() < 0.5f || InsideSomeShape(o)) continue;
        const float len = 150;
        AllRays ref(len);
        bt.world.rayTest(Bt(o), Bt(o + d * len), ref);
        ref.AddBoxes(bt.objects, Bt(o), Bt(o + d * len));
        // Bullet's rays on spheres and capsules stop within a millimetre: a ray that passes that
        // close is a hit for it. Such near misses (checked on the shape's own equation) are dropped.
        for (auto it = ref.best.begin(); it != ref.best.end();) {
            float gap = RayGap(*it->first, o, d);
            if (gap > 0 && gap < 1e-3f) {
                it = ref.best.erase(it);
                ++nearMisses;
            } else {
                ++it;
            }
        }
        int n = Physics::RaycastNonAlloc(Ray(o, d), hits, len);
        ASSERT_TRUE(SameHits(Sorted(ref.best), hits.data(), n, false)) << "ray " << checked;
        for (int i = 0; i < n; ++i) ASSERT_LT(SurfaceResidual(hits[size_t(i)]), 1e-4f) << "ray " << checked;
        withHits += n > 0;
        ++checked;
        if (n > 0) {
            RaycastHit first;
            ASSERT_TRUE(Physics::Raycast(o, d, first, len));
            EXPECT_EQ(first.collider, hits[0].collider);
            EXPECT_NEAR(Vector3::Distance(first.point, o + d * first.distance), 0, 1e-3f);
        }
    }
    EXPECT_GT(withHits, 3000);
    EXPECT_LT(nearMisses, 20);
}

TEST_F(PhysicsVsBullet, AThousandOrientedBoxCastsGiveTheSameFirstContacts) {
    std::mt19937 rng(13);
    auto U = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    std::array<RaycastHit, 64> hits;
    // Sharp corners for the sweeps: Bullet's default margin rounds a box's corners by 4 cm.
    for (auto& shape : bt.shapes)
        if (auto* b = dynamic_cast<btBoxShape*>(shape.get())) b->setMargin(0);
    int checked = 0, withHits = 0, gjkChecked = 0, gjkOff = 0;
    while (checked < 1000) {
        Vector3 c(U(-45, 45), U(3, 25), U(-45, 45));
        Vector3 half(U(0.2f, 1.5f), U(0.2f, 1.5f), U(0.2f, 1.5f));
        Quaternion q = Quaternion::Euler(U(0, 360), U(0, 360), U(0, 360));
        Vector3 d = Vector3(U(-1, 1), U(-1, 0.3f), U(-1, 1)).normalized();
        const float len = 60;
        btBoxShape box(Bt(half));
        box.setMargin(0);
        btTransform from(btQuaternion(q.x, q.y, q.z, q.w), Bt(c)), to(from.getBasis(), Bt(c + d * len));
        btCollisionObject probe;
        probe.setCollisionShape(&box);
        probe.setWorldTransform(from);
        AnyContact start;
        bt.world.contactTest(&probe, start);
        if (start.touched) continue;
        AllSweeps ref(len);
        bt.world.convexSweepTest(&box, from, to, ref);
        // Spheres, sampled every centimetre of the sweep on their own geometry: the first contact
        // lies between the last sample outside and the first inside.
        std::map<Collider*, std::pair<float, float>> sphereHits;
        for (auto& o : bt.objects) {
            auto* sc = static_cast<Collider*>(o->getUserPointer());
            auto* sphere = dynamic_cast<SphereCollider*>(sc);
            if (!sphere) continue;
            Vector3 sp = sc->transform()->position();
            float along = std::clamp(Vector3::Dot(sp - c, d), 0.0f, len);
            if (Vector3::Distance(c + d * along, sp) > half.magnitude() + sphere->radius) continue;
            float lastOut = 0;
            for (int k = 0; k <= 6000; ++k) {
                float at = len * float(k) / 6000;
                if (SweepGapToSphere(*sc, c, half, q, d, at) <= 0) {
                    sphereHits[sc] = {lastOut, at};
                    ref.best[sc] = at;
                    break;
                }
                lastOut = at;
            }
        }
        int n = Physics::BoxCastNonAlloc(c, half, d, hits, q, len);
        ASSERT_TRUE(SameHits(Sorted(ref.best), hits.data(), n, true)) << "cast " << checked;
        for (int i = 0; i < n; ++i) {
            auto it = sphereHits.find(hits[size_t(i)].collider);
            if (it == sphereHits.end()) continue;
            // Just touching at our distance, inside the sampled bracket.
            EXPECT_LT(std::fabs(SweepGapToSphere(*it->first, c, half, q, d, hits[size_t(i)].distance)), 1e-4f)
                << "cast " << checked;
            EXPECT_GE(hits[size_t(i)].distance, it->second.first - 1e-4f);
            EXPECT_LE(hits[size_t(i)].distance, it->second.second + 1e-4f);
        }
        // Where Bullet's sweep is rough (triangles, capsules), our contact is checked with its
        // GJK distance: touching (within 2e-4 m) at our distance, apart a millimetre earlier.
        for (int i = 0; i < n && i < 2; ++i) {
            const Collider* col = hits[size_t(i)].collider;
            float t = hits[size_t(i)].distance;
            if (t <= 0 || (col != terrain && !dynamic_cast<const CapsuleCollider*>(col))) continue;
            // Bullet's GJK on zero-margin shapes now and then answers erratically (gaps that jump
            // by centimetres between nearby positions); those few are counted, not failed.
            float at = Gap(col, c, half, q, d, t), before = Gap(col, c, half, q, d, std::max(0.0f, t - 1e-3f));
            if (std::fabs(at) > 2e-4f || before <= 0) ++gjkOff;
            ++gjkChecked;
        }
        withHits += n > 0;
        ++checked;
    }
    EXPECT_GT(withHits, 500);
    EXPECT_GT(gjkChecked, 300);
    EXPECT_LE(gjkOff, gjkChecked / 100);
}

class PhysicsRules : public SceneFixture {};

TEST_F(PhysicsRules, MasksStateAndTheCallersBufferDecideWhatIsReported) {
    // Three unit boxes along +x at 5, 10 and 15 m; one sphere behind them.
    std::vector<GameObject*> nodes;
    for (int i = 0; i < 3; ++i) {
        GameObject* go = GameObject::Create("b");
        go->transform()->set_position({5.0f * float(i + 1), 0, 0});
        go->set_layer(i + 1);
        go->AddComponent<BoxCollider>();
        nodes.push_back(go);
    }
    GameObject* far = GameObject::Create("s");
    far->transform()->set_position({30, 0, 0});
    far->set_layer(31);
    far->AddComponent<SphereCollider>()->radius = 1;

    Ray ray(Vector3(), Vector3::right());
    std::array<RaycastHit, 8> hits;
    ASSERT_EQ(Physics::RaycastNonAlloc(ray, hits), 4);
    EXPECT_FLOAT_EQ(hits[0].distance, 4.5f);
    EXPECT_FLOAT_EQ(hits[3].distance, 29);
    EXPECT_EQ(hits[0].normal, Vector3::left());
    EXPECT_EQ(hits[0].gameObject(), nodes[0]);

    // A buffer of two keeps the two nearest, not the first two found.
    nodes[0]->AddComponent<BoxCollider>()->enabled = false;
    std::array<RaycastHit, 2> two;
    ASSERT_EQ(Physics::RaycastNonAlloc(ray, two), 2);
    EXPECT_FLOAT_EQ(two[1].distance, 9.5f);
    EXPECT_EQ(Physics::RaycastNonAlloc(ray, std::span<RaycastHit>()), 0);

    struct Case {
        int mask;
        float first;
    } cases[] = {{1 << 2, 9.5f}, {(1 << 3) | (1 << 2), 9.5f}, {int(1u << 31), 29}, {1 << 5, -1}};
    for (const Case& c : cases) {
        RaycastHit h;
        bool hit = Physics::Raycast(ray, h, Physics::Infinity, c.mask);
        EXPECT_EQ(hit, c.first >= 0) << c.mask;
        if (hit) {
            EXPECT_FLOAT_EQ(h.distance, c.first) << c.mask;
        }
    }

    // Switched off, inactive, out of reach, or started inside: no hit.
    nodes[0]->GetComponent<BoxCollider>()->enabled = false;
    nodes[1]->SetActive(false);
    RaycastHit h;
    ASSERT_TRUE(Physics::Raycast(ray, h));
    EXPECT_FLOAT_EQ(h.distance, 14.5f);
    EXPECT_FALSE(Physics::Raycast(ray, h, 14));
    EXPECT_TRUE(Physics::Raycast(Ray({15, 0, 0}, Vector3::right()), h));
    EXPECT_FLOAT_EQ(h.distance, 14);  // from inside the third box: the sphere

    // A box cast that starts overlapping reports distance 0 at its centre; one that slides past misses.
    std::array<RaycastHit, 4> cast;
    ASSERT_EQ(
        Physics::BoxCastNonAlloc({14.8f, 0, 0}, {0.5f, 0.5f, 0.5f}, Vector3::right(), cast, Quaternion::identity(), 10),
        1);
    EXPECT_EQ(cast[0].distance, 0);
    EXPECT_EQ(
        Physics::BoxCastNonAlloc({0, 2, 0}, {0.5f, 0.4f, 0.5f}, Vector3::right(), cast, Quaternion::identity(), 40), 0);
    // Turned 45 degrees the box reaches 0.707 m down: its lower edge meets the third box's top
    // corner 0.107 m early, and it goes on into the sphere.
    ASSERT_EQ(Physics::BoxCastNonAlloc({0, 1.1f, 0}, {0.5f, 0.5f, 0.5f}, Vector3::right(), cast,
                                       Quaternion::Euler(0, 0, 45), 40),
              2);
    EXPECT_NEAR(cast[0].distance, 14.5f - (0.5f - (1.1f - 0.7071068f)), 1e-4f);
    EXPECT_EQ(cast[1].gameObject(), far);
}

TEST_F(PhysicsRules, MeshTreesSkipBadIndicesAndFollowReplacedArrays) {
    GameObject* go = GameObject::Create("m");
    auto* mc = go->AddComponent<MeshCollider>();
    mc->vertices = {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}};
    mc->triangles = {0, 1, 2, 0, 2, 9, -1, 0, 1, 0, 2};  // one good triangle, two bad, a short tail
    EXPECT_EQ(mc->tree().tris.size(), 1u);
    RaycastHit h;
    EXPECT_TRUE(Physics::Raycast({-0.5f, 5, 0.5f}, Vector3::down(), h));
    EXPECT_FALSE(Physics::Raycast({0.5f, 5, -0.5f}, Vector3::down(), h));
    mc->triangles = {0, 1, 2, 0, 2, 3};
    EXPECT_TRUE(Physics::Raycast({0.5f, 5, -0.5f}, Vector3::down(), h));
    EXPECT_FLOAT_EQ(h.distance, 5);
    EXPECT_EQ(h.normal, Vector3::up());
    EXPECT_TRUE(Physics::Raycast({0.5f, -5, -0.5f}, Vector3::up(), h));  // both sides
    EXPECT_EQ(h.normal, Vector3::down());
    mc->vertices[3].y = 1;  // edited in place: the tree is rebuilt on request
    mc->MarkChanged();
    EXPECT_TRUE(Physics::Raycast({0.99f, 5, -0.99f}, Vector3::down(), h));
    EXPECT_NEAR(h.distance, 4.01f, 1e-4f);
}

}  // namespace
}  // namespace scenetest
