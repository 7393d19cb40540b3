/*
 * Checks how VantorController runs the controllers attached to game objects: their order by
 * priority, the limit of one controller of a type per object, and passes during which controllers
 * or objects disappear. The test controllers append their tag and hook name to a shared trace,
 * which the tests compare with the exact expected order. Attaching runs OnInitialize, the static
 * Update and LateUpdate drive the frame hooks, and detaching runs OnShutdown. The trace outlives a
 * single test, so the fixture clears it each time.
 */
#include <gtest/gtest.h>

#include "support/CaptureLog.h"
#include "support/FakeServices.h"

#include <string>
#include <vector>

#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/EngineTypes.h"
#include "framework/log/Log.h"
#include "framework/application/VantorController.h"

using namespace vantor::CoreFoundation;
using namespace vantor::engine;

namespace {

std::vector<std::string> trace;

struct Named : VantorController {
    std::string tag;
    void OnInitialize() override { trace.push_back(tag + ".init"); }
    void OnUpdate() override { trace.push_back(tag + ".update"); }
    void OnLateUpdate() override { trace.push_back(tag + ".late"); }
    void OnShutdown() override { trace.push_back(tag + ".shutdown"); }
};
struct A : Named {
    // Set in the constructor so that the tag is in place when AttachController runs OnInitialize.
    A() { tag = "A"; }
};
struct NodeB : Named {
    NodeB() { tag = "B"; }
};
// Does not trace shutdown, so its removal leaves no entry in the expected lists.
struct TracedFollow : FollowController {
    void OnLateUpdate() override { trace.push_back("F.late"); }
    void OnUpdate() override { trace.push_back("F.update"); }
};
// Detaches B from its own node while running, and attaches A to another node.
struct Meddler : Named {
    GameObject* other = nullptr;
    Meddler() { tag = "M"; }
    void OnUpdate() override {
        // Comes first so that "M.update" stands before the "B.shutdown" caused by the next line.
        Named::OnUpdate();
        VantorController::DetachController<NodeB>(gameObject.get());
        if (other) VantorController::AttachController<A>(other);
    }
};

using vantor::testsupport::CaptureLog;

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterEngineTypes();
        trace.clear();
        // A new log for each test keeps the line counts free of earlier messages.
        log = std::make_shared<CaptureLog>();
        Log::SetLogHandler(log);
    }
    std::shared_ptr<CaptureLog> log;
    vantor::testing::FakeAppServices services;  // the frame step after the controllers
};

}  // namespace

TEST_F(ControllerTest, PriorityOrderDuplicatesAndDetach) {
    GameObject* go = GameObject::Create("hero");
    auto a = VantorController::AttachController<A>(go);
    auto f = VantorController::AttachController<TracedFollow>(go);  // priority 9000: runs first
    auto b = VantorController::AttachController<NodeB>(go);
    ASSERT_TRUE(a && f && b);
    EXPECT_EQ(f->Priority(), 9000);
    trace.clear();
    // Higher priorities run first. A and B are equal and keep the order in which they were
    // attached.
    VantorController::Update();
    VantorController::LateUpdate();
    EXPECT_EQ(trace, (std::vector<std::string>{"F.update", "A.update", "B.update", "F.late", "A.late", "B.late"}));

    b->SetPriority(100);  // now before A (-1)
    trace.clear();
    VantorController::Update();
    EXPECT_EQ(trace, (std::vector<std::string>{"F.update", "B.update", "A.update"}));

    EXPECT_EQ(VantorController::AttachController<A>(go), nullptr);
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_EQ(log->lines[0],
              "E:Attach to the 'A' controller failed, The hero game object already exists in the controller");
    EXPECT_EQ(VantorController::GetController<A>(go), a);

    int follows = 0, others = 0;
    // The callback also runs for controllers of other types, here A and B, and gets null for them,
    // so it must test the pointer.
    VantorController::ForeachControllers<FollowController>(go, [&](FollowController* c) { c ? ++follows : ++others; });
    EXPECT_EQ(follows, 1);
    EXPECT_EQ(others, 2);

    EXPECT_FALSE(VantorController::DetachController<Meddler>(go));
    trace.clear();
    EXPECT_TRUE(VantorController::DetachController<A>(go));
    // Shutting the controller down directly removes it as well: NodeCount reaches 0 below without
    // a detach call for it.
    f->Shutdown();
    EXPECT_TRUE(VantorController::DetachController<NodeB>(go));
    EXPECT_EQ(trace, (std::vector<std::string>{"A.shutdown", "B.shutdown"}));
    EXPECT_EQ(VantorController::NodeCount(), 0u);
    EXPECT_EQ(VantorController::GetController<NodeB>(go), nullptr);
}

TEST_F(ControllerTest, InactiveDestroyedAndChangesDuringThePass) {
    GameObject* idle = GameObject::Create("idle");
    VantorController::AttachController<A>(idle);
    idle->SetActive(false);
    GameObject* gone = GameObject::Create("gone");
    VantorController::AttachController<NodeB>(gone);
    DestroyImmediate(gone);
    trace.clear();
    VantorController::Update();
    // The second pass shows that the destroyed object is reported only once. The inactive one is
    // passed over without this warning.
    VantorController::Update();
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(std::count(log->lines.begin(), log->lines.end(),
                         "W:A gameObject is destroyed, Vantor controller list will be automatically removed."),
              1);

    // A controller that detaches a later one and attaches to a new node: the detached one does
    // not run, the new node's controller first runs in the next pass.
    GameObject* go = GameObject::Create("busy");
    GameObject* other = GameObject::Create("other");
    // Attached before B, so it runs while B is still waiting for its turn in the same pass.
    auto m = VantorController::AttachController<Meddler>(go);
    m->other = other;
    VantorController::AttachController<NodeB>(go);
    trace.clear();
    VantorController::Update();
    EXPECT_EQ(trace, (std::vector<std::string>{"M.update", "B.shutdown", "A.init"}));

    // Follow with a custom placement.
    auto follow = VantorController::AttachController<FollowController>(other);
    GameObject* target = GameObject::Create("target");
    target->transform()->set_position(Vector3(1, 2, 3));
    follow->Target = target->transform();
    follow->Custom = [](Transform* self, Transform* t) { self->set_position(t->position() + Vector3(0, 1, 0)); };
    // The custom placement runs in this pass: the target at (1, 2, 3) plus (0, 1, 0) gives (1, 3,
    // 3).
    VantorController::LateUpdate();
    EXPECT_EQ(other->transform()->position(), Vector3(1, 3, 3));
}
