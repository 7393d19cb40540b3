/*
 * Steps time by hand: each call to Frame() moves a manual clock and resumes the main routine
 * scheduler, so work spread over frames can be checked one frame at a time. The clone tests start
 * a CloneHandle, call Frame() and look at how many copies exist and whether the handle has
 * completed. The other tests call UObjectHelper directly and check the result at once, using
 * Marker as the component that is searched for or copied. SetUp must run first, because it
 * registers the engine types and supplies the clock that Frame() advances.
 */
#include <gtest/gtest.h>

#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/EngineTypes.h"
#include "framework/handles/CloneHandle.h"
#include "framework/helpers/UObjectHelper.h"
#include "support/FakeServices.h"
#include "support/TestTypes.h"

using namespace vantor::CoreFoundation;
using namespace vantor::engine;

namespace {

class Marker : public Component {
    VANTOR_OBJECT(Marker, Component)
public:
    int hp = 1;
    float speed = 1.0f;
    float weight_ = 1.0f;
    // Counts setter calls, which lets a test tell a skipped write from a write that leaves the
    // same value.
    int weightWrites = 0;
    float weight() const { return weight_; }
    void set_weight(float w) {
        weight_ = w;
        ++weightWrites;
    }
};

class HelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterEngineTypes();
        clock = Time::UseManualClock();
    }
    void TearDown() override {
        // The scheduler is shared between tests, so a routine left waiting here could be resumed
        // by the next test's Frame().
        RoutineScheduler::Main().StopEverything();
        Time::UseManualClock();
    }
    // The clock advances before BeginFrame so that the new frame sees the later time. Ordinary
    // routines resume before the end-of-frame ones.
    void Frame() {
        clock->Advance(0.02);
        Time::BeginFrame();
        RoutineScheduler::Main().ResumeFrame();
        RoutineScheduler::Main().ResumeEndOfFrame();
        Time::EndFrame();
    }
    std::shared_ptr<ManualClock> clock;
};

}  // namespace

VANTOR_DEFINE_TYPE(Marker, "Marker")
void Marker::Bind(ClassBuilder<Marker>& b) {
    // Weight is bound through its accessors, so a reflected write goes through set_weight and is
    // counted, while hp and speed are bound as plain members.
    b.Field("hp", &Marker::hp).Field("speed", &Marker::speed).Property("weight", &Marker::weight, &Marker::set_weight);
}

VANTOR_TEST_TYPES(Marker);

TEST_F(HelperTest, CloneAsyncPacesCopiesPerFrame) {
    GameObject* original = GameObject::Create("orc");
    int calls = 0;
    // Five copies at two per frame: the first two are made inside this call, the next two in the
    // first Frame() and the last one in the second. The callback counts only copies that are not
    // null.
    auto h = CloneHandle::CloneAsync(original, 5, 2, [&](Object* copy, const VariantList&) { calls += copy ? 1 : 0; });
    // The list has its full length from the start and its slots fill in later, which is why made()
    // counts non-empty references instead of using the size.
    ASSERT_EQ(h->Instances.size(), 5u);
    auto made = [&] {
        return int(std::count_if(h->Instances.begin(), h->Instances.end(), [](const ObjectRef& r) { return bool(r); }));
    };
    EXPECT_EQ(made(), 2);
    // Progress is copies made over copies asked for: 2 / 5 = 0.4, then 4 / 5 = 0.8.
    EXPECT_FLOAT_EQ(h->Progress(), 0.4f);
    Frame();
    EXPECT_EQ(made(), 4);
    EXPECT_FLOAT_EQ(h->Progress(), 0.8f);
    Frame();
    EXPECT_EQ(made(), 5);
    EXPECT_FLOAT_EQ(h->Progress(), 1.0f);
    // Progress already reads 1, but the handle completes only in the frame after the last copy.
    EXPECT_FALSE(h->IsCompleted());
    Frame();
    EXPECT_TRUE(h->IsCompleted());
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(h->Instances[4]->name(), "orc(Clone)");

    // Degenerate requests complete inside the call, with no copies.
    auto none = CloneHandle::CloneAsync(nullptr);
    EXPECT_TRUE(none->IsCompleted());
    EXPECT_TRUE(none->Instances.empty());
    EXPECT_TRUE(CloneHandle::CloneAsync(original, 0)->IsCompleted());

    // Interrupting stops the copying.
    auto cut = CloneHandle::CloneAsync(original, 4, 1);
    // One copy was made inside the call, so slot 1 is the first that a later frame would have
    // filled.
    cut->Interrupt(false);
    Frame();
    Frame();
    EXPECT_FALSE(cut->Instances[1]);
}

TEST_F(HelperTest, HierarchySearchesAndKeeps) {
    Transform* abc = UObjectHelper::MakeChild("A/B/C");
    ASSERT_TRUE(abc);
    EXPECT_EQ(abc->gameObject()->name(), "C");
    // Asking for an existing path returns the node already there instead of building a second one.
    EXPECT_EQ(UObjectHelper::MakeChild("A/B/C"), abc);
    EXPECT_EQ(UObjectHelper::GetRoot(abc)->gameObject()->name(), "A");
    Transform* a = UObjectHelper::GetRoot(abc);
    EXPECT_EQ(UObjectHelper::FindInChildren(a, "C"), abc);

    // Breadth first: a direct child's component before a grandchild's, inactive nodes included.
    Transform* deep = UObjectHelper::MakeChild(a, "B/C/D");
    // The path was relative to A, so the existing B and C were reused and D now sits below abc.
    deep->gameObject()->AddComponent<Marker>()->hp = 1;
    GameObject* near = GameObject::Create("E");
    UObjectHelper::AttachChild(a, near->transform());
    near->AddComponent<Marker>()->hp = 2;
    near->SetActive(false);
    // E is one level below A and D is three, so the value 2 shows that depth decides, even though
    // E was attached later and is inactive.
    EXPECT_EQ(UObjectHelper::GetComponentInChildren<Marker>(a)->hp, 2);

    std::vector<std::string> order;
    // The walk goes depth first, parent before children. Returning false at D ends the whole walk,
    // so E, the second child of A, is not visited.
    UObjectHelper::Foreach(a, [&](Transform* t) {
        order.push_back(t->gameObject()->name());
        return t->gameObject()->name() != "D";
    });
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "C", "D"}));

    a->gameObject()->set_layer(5);
    UObjectHelper::SyncLayer(a);
    EXPECT_EQ(deep->gameObject()->layer(), 5);

    // A transform can hold one keep at a time, of either kind. Ending it puts back the position
    // held at the start, here the origin, and lets a new keep begin.
    EXPECT_TRUE(UObjectHelper::BeginKeepWorld(abc));
    EXPECT_FALSE(UObjectHelper::BeginKeepLocal(abc));
    abc->set_position(Vector3(9, 9, 9));
    UObjectHelper::EndKeepWorld(abc);
    EXPECT_EQ(abc->position(), Vector3(0, 0, 0));
    EXPECT_TRUE(UObjectHelper::BeginKeepLocal(abc));

    // Destroying a transform destroys its node (at the end of the frame in play mode).
    Ref<GameObject> gone = deep->gameObject();
    UObjectHelper::DestroyImmediate(deep);
    EXPECT_FALSE(gone);
}

TEST_F(HelperTest, CopyComponentAddsAndCopiesFields) {
    GameObject* src = GameObject::Create("src");
    GameObject* dst = GameObject::Create("dst");
    Marker* m = src->AddComponent<Marker>();
    m->hp = 42;
    m->speed = 2.5f;
    // dst has no Marker yet, so the call adds one before copying the values.
    EXPECT_TRUE(UObjectHelper::CopyComponent(Marker::StaticType(), src, dst));
    Marker* copy = dst->GetComponent<Marker>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->hp, 42);
    EXPECT_EQ(copy->speed, 2.5f);
    // A float property equal up to rounding noise is not written; a different one is.
    m->weight_ = 1.0f + 1e-7f;
    // The source weight is now one float step above 1, about 1.00000012, against 1.0 in the copy.
    // Clearing the counter leaves only writes made by the next call.
    copy->weightWrites = 0;
    EXPECT_TRUE(UObjectHelper::CopyComponent(Marker::StaticType(), src, dst));
    EXPECT_EQ(copy->weightWrites, 0);
    m->weight_ = 3.0f;
    EXPECT_TRUE(UObjectHelper::CopyComponent(Marker::StaticType(), src, dst));
    EXPECT_EQ(copy->weightWrites, 1);
    EXPECT_EQ(copy->weight(), 3.0f);
    // Copying an object onto itself or to a null target is refused with false.
    EXPECT_FALSE(UObjectHelper::CopyComponent(Marker::StaticType(), src, src));
    EXPECT_FALSE(UObjectHelper::CopyComponent(Marker::StaticType(), dst, nullptr));
}

TEST_F(HelperTest, UniqueNamesAndPersistHook) {
    std::vector<Object*> objs{GameObject::Create("slot"), GameObject::Create("slot 1")};
    // Both "slot" and "slot 1" are taken, so the first free number is 2.
    EXPECT_EQ(UObjectHelper::UniqueName(objs, "slot"), "slot 2");
    std::vector<GameObject*> moved;
    vantor::testing::FakeAppServices services;
    services.scenes.persistNode = [&](GameObject* go) { moved.push_back(go); };
    UObjectHelper::Persist(static_cast<GameObject*>(nullptr));  // no node: the scene service is not asked
    // Given a transform, Persist hands its GameObject to the scene service.
    UObjectHelper::Persist(static_cast<GameObject*>(objs[1])->transform());
    EXPECT_EQ(moved, std::vector<GameObject*>{static_cast<GameObject*>(objs[1])});
}

TEST_F(HelperTest, CloneAsyncAfterALoad) {
    GameObject* asset = GameObject::Create("loaded");
    auto load = std::make_shared<ProgressHandle>();
    // The getter reads this variable by reference after the load completes, so it has to be set
    // before load->Complete().
    Object* result = nullptr;
    auto h = CloneHandle::CloneAsync(
        load, [&] { return result; }, 2);
    Frame();
    EXPECT_TRUE(h->Instances.empty());  // still waiting for the load
    result = asset;
    load->Complete();
    Frame();
    ASSERT_EQ(h->Instances.size(), 2u);  // both in the first frame after the load
    EXPECT_TRUE(h->Instances[0] && h->Instances[1]);
    EXPECT_FALSE(h->IsCompleted());
    Frame();
    EXPECT_TRUE(h->IsCompleted());

    // A load that yields nothing completes the clone handle without copies.
    auto empty = std::make_shared<ProgressHandle>();
    auto none = CloneHandle::CloneAsync(empty, [] { return static_cast<Object*>(nullptr); });
    empty->Complete();
    Frame();
    EXPECT_TRUE(none->IsCompleted());
    EXPECT_TRUE(none->Instances.empty());

    // Interrupting the clone handle interrupts the load.
    auto pending = std::make_shared<ProgressHandle>();
    auto cut = CloneHandle::CloneAsync(pending, [&] { return static_cast<Object*>(asset); });
    cut->Interrupt(false);
    // The interrupt reaches the load at once, without waiting for a frame. The later Frame() makes
    // no copies although the getter would return a valid object.
    EXPECT_TRUE(pending->IsCompleted());
    Frame();
    EXPECT_TRUE(cut->Instances.empty());
}
