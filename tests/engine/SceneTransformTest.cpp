/*
 * Checks the conversion between local and world space and the bookkeeping of the parent-child
 * tree. The fixture puts c under p, whose position, rotation and scale all differ from the
 * identity, so a conversion that leaves a step out gives different numbers. The tests then change
 * one transform and read another, which takes them through cached world values, reparenting and
 * sibling order. Vectors are compared within 1e-4 per component, because rotations leave rounding
 * errors.
 */
#include "SceneTestSupport.h"

using namespace vantor;
using namespace vantor::engine;

namespace {

void ExpectNear(Vector3 a, Vector3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

class SceneTransform : public scenetest::SceneFixture {
protected:
    // parent at (1,2,3), yawed +90 (turns +Z to +X), scaled 2; child one unit ahead in its space.
    void SetUp() override {
        SceneFixture::SetUp();
        p = GameObject::Create("p")->transform();
        c = GameObject::Create("c")->transform();
        p->set_localPosition({1, 2, 3});
        p->set_localRotation(Quaternion::Euler(0, 90, 0));
        p->set_localScale({2, 2, 2});
        c->SetParent(p, false);
        c->set_localPosition({0, 0, 1});
    }
    Transform* p = nullptr;
    Transform* c = nullptr;
};

}  // namespace

TEST_F(SceneTransform, WorldValuesFromTheHierarchy) {
    // c's local (0, 0, 1) is scaled to (0, 0, 2), turned to (2, 0, 0) and moved by (1, 2, 3),
    // which gives (3, 2, 3).
    ExpectNear(c->position(), {3, 2, 3});
    ExpectNear(p->InverseTransformPoint({3, 2, 3}), {0, 0, 1});
    ExpectNear(p->TransformDirection({0, 0, 1}), {1, 0, 0});  // rotation only
    ExpectNear(p->TransformVector({0, 0, 1}), {2, 0, 0});  // rotation and scale
    ExpectNear(p->InverseTransformVector({2, 0, 0}), {0, 0, 1});
    c->set_localRotation(Quaternion::Euler(0, 90, 0));
    c->set_localScale({1, 3, 1});
    // Two yaws of 90 add up to 180, so forward turns from +Z to -Z.
    ExpectNear(c->forward(), {0, 0, -1});
    ExpectNear(c->eulerAngles(), {0, 180, 0});
    ExpectNear(c->lossyScale(), {2, 6, 2});
    // (0, 1, 0) becomes 3 high by c's scale and 6 high by p's; the yaws leave Y alone, and adding
    // c's position gives (3, 8, 3).
    ExpectNear(c->TransformPoint({0, 1, 0}), {3, 8, 3});

    // Setting world values writes the local ones through the parent.
    c->set_position({1, 2, 5});
    // The offset from p is (0, 0, 2) in the world. Undoing the yaw gives (-2, 0, 0), and halving
    // it for the scale gives (-1, 0, 0).
    ExpectNear(c->localPosition(), {-1, 0, 0});
    c->set_rotation(Quaternion::identity());
    // No rotation in the world under a parent yawed by 90 needs a local yaw of -90, which reads as
    // 270.
    ExpectNear(c->localEulerAngles(), {0, 270, 0});
}

TEST_F(SceneTransform, CachedWorldFollowsChangesAboveIt) {
    GameObject* g = GameObject::Create("g");
    g->transform()->SetParent(c, false);
    g->transform()->set_localPosition({0, 1, 0});
    // In p's space g is at (0, 1, 1); scaled, turned and moved that is (3, 4, 3). This read also
    // fills the cache that the next change has to invalidate, two levels up.
    ExpectNear(g->transform()->position(), {3, 4, 3});
    p->set_localPosition({0, 0, 0});  // read-before-change above must not leave a stale cache
    ExpectNear(g->transform()->position(), {2, 2, 0});
    p->set_localScale({1, 1, 1});
    ExpectNear(g->transform()->position(), {1, 1, 0});
    p->Translate({0, 0, 1});  // own space: forward is +X
    ExpectNear(g->transform()->position(), {2, 1, 0});
    p->Translate({0, 0, 1}, Space::World);
    ExpectNear(p->position(), {1, 0, 1});
}

TEST_F(SceneTransform, SetParentKeepsWorldOrLocal) {
    // With true the world pose is kept, so without a parent the local values become the former
    // world ones, and attaching c again restores the original local ones.
    c->SetParent(nullptr, true);
    ExpectNear(c->localPosition(), {3, 2, 3});
    ExpectNear(c->localScale(), {2, 2, 2});
    ExpectNear(c->eulerAngles(), {0, 90, 0});
    c->SetParent(p, true);
    ExpectNear(c->localPosition(), {0, 0, 1});
    ExpectNear(c->localScale(), {1, 1, 1});
    // With false the local values are kept instead, so (0, 0, 1) now counts as the world position.
    c->SetParent(nullptr, false);
    ExpectNear(c->position(), {0, 0, 1});
    c->SetParent(p);
    // Either call would close a loop, and a walk up the parents would then have no end.
    EXPECT_THROW(p->SetParent(c), ArgumentError);  // a descendant
    EXPECT_THROW(p->SetParent(p), ArgumentError);
}

TEST_F(SceneTransform, LookAtAndRotateAround) {
    Transform* t = GameObject::Create("t")->transform();
    t->LookAt(Vector3{1, 0, 0});
    ExpectNear(t->forward(), {1, 0, 0});
    ExpectNear(t->eulerAngles(), {0, 90, 0});
    t->set_position({0, 5, 5});
    t->LookAt(Vector3{0, 5, 0});
    ExpectNear(t->forward(), {0, 0, -1});
    t->LookAt(p);
    ExpectNear(t->forward(), (p->position() - t->position()).normalized());
    t->set_position({1, 0, 0});
    t->set_rotation(Quaternion::identity());
    t->RotateAround({0, 0, 0}, {0, 1, 0}, 90);  // +X to -Z
    ExpectNear(t->position(), {0, 0, -1});
    // The orbit turns the object as well as moving it: +Z goes to +X.
    ExpectNear(t->forward(), {1, 0, 0});
}

TEST_F(SceneTransform, ChildrenOrderSiblingIndexAndFind) {
    Transform* a = GameObject::Create("a")->transform();
    Transform* b = GameObject::Create("b")->transform();
    a->SetParent(p);
    b->SetParent(p);
    ASSERT_EQ(p->childCount(), 3);
    EXPECT_EQ(p->GetChild(0), c);
    EXPECT_EQ(b->GetSiblingIndex(), 2);
    // The order is now b, c, a.
    b->SetAsFirstSibling();
    EXPECT_EQ(p->GetChild(0), b);
    EXPECT_EQ(c->GetSiblingIndex(), 1);
    EXPECT_THROW(p->GetChild(3), ArgumentError);
    EXPECT_THROW(p->GetChild(-1), ArgumentError);

    GameObject* deep = GameObject::Create("deep");
    deep->transform()->SetParent(a);
    deep->SetActive(false);  // relative find sees inactive children
    EXPECT_EQ(p->Find("a/deep"), deep->transform());
    EXPECT_EQ(p->Find("a/nope"), nullptr);
    EXPECT_EQ(p->Find("c"), c);
    EXPECT_TRUE(deep->transform()->IsChildOf(p));
    EXPECT_EQ(deep->transform()->root(), p);

    // Roots have sibling indices among the scene's roots.
    Scene* s = SceneManager::GetActiveScene();
    ASSERT_EQ(s->rootCount(), 1);
    Transform* r2 = GameObject::Create("r2")->transform();
    EXPECT_EQ(r2->GetSiblingIndex(), 1);
    r2->SetSiblingIndex(0);
    EXPECT_EQ(s->roots()[0], r2->gameObject());
    p->DetachChildren();
    EXPECT_EQ(p->childCount(), 0);
    // The roots are p, r2 and the former children b, c and a; deep stays below a.
    EXPECT_EQ(s->rootCount(), 5);
    ExpectNear(c->position(), {3, 2, 3});
}
