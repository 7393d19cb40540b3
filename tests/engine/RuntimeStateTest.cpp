// Dropping a runtime: the teardown order of the engine's states, and what a fresh runtime sees.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/EngineStates.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/math/Random.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Screen.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "support/TestTypes.h"

using namespace vantor;
using namespace vantor::engine;

namespace {

std::vector<std::string>& Log() {
    static std::vector<std::string> l;
    return l;
}

struct FrameGuard {
    ~FrameGuard() { Log().push_back("routine frame freed"); }
};

Routine Forever() {
    FrameGuard g;
    for (;;) co_await Next();
}

// Notes, as it goes, which of the states it uses are still there.
class TeardownProbe : public Behaviour {
    VANTOR_OBJECT(TeardownProbe, Behaviour)
protected:
    void OnDisable() override { Log().push_back("OnDisable"); }
    void OnDestroy() override {
        Log().push_back("OnDestroy cameras " + std::to_string(Camera::allCameras().size()) + " routines " +
                        std::to_string(RoutineScheduler::Main().Count()));
    }
};

Runtime Fresh() { return Runtime({EngineStates()}); }

}  // namespace

VANTOR_DEFINE_TYPE(TeardownProbe, "TeardownProbe")
void TeardownProbe::Bind(ClassBuilder<TeardownProbe>&) {}

VANTOR_TEST_TYPES(TeardownProbe);

TEST(RuntimeState, DroppingARuntimeDestroysItsSceneObjectsWhileTheOtherStatesAreThere) {
    Log().clear();
    GameObject* outer = GameObject::Create("outer");
    Ref<GameObject> outerRef(outer);
    Screen::SetResolution(640, 480);
    Ref<GameObject> node;
    {
        Runtime inner({EngineStates()});
        EXPECT_EQ(Screen::width(), 1280);  // the inner runtime's own defaults
        EXPECT_EQ(SceneManager::GetActiveScene()->rootCount(), 0);
        GameObject* g = GameObject::Create("g");
        node = Ref<GameObject>(g);
        GameObject* camNode = GameObject::Create("camera");
        camNode->AddComponent<Camera>();
        g->AddComponent<TeardownProbe>()->StartCoroutine(Forever());
        GameObject::CreateDetached("detached");
        EXPECT_EQ(Camera::allCameras().size(), 1u);
        EXPECT_EQ(RoutineScheduler::Main().Count(), 1u);
    }
    // OnDisable ends the behaviour's routine; OnDestroy still reaches the camera list (the camera's
    // node goes after this one) and the scheduler.
    EXPECT_EQ(Log(), (std::vector<std::string>{"OnDisable", "routine frame freed", "OnDestroy cameras 1 routines 0"}));
    EXPECT_FALSE(node);
    // The outer runtime's states come back as they were.
    EXPECT_TRUE(outerRef);
    EXPECT_EQ(Screen::width(), 640);
    EXPECT_EQ(Camera::allCameras().size(), 0u);
}

TEST(RuntimeState, TwoRuntimesOneAfterTheOtherGiveTheSameResults) {
    auto run = [] {
        Runtime r = Fresh();
        std::string out;
        Random::InitState(7);
        for (int i = 0; i < 3; ++i) out += std::to_string(Random::Range(0, 1000)) + " ";
        GameObject* a = GameObject::Create("a");
        a->AddComponent<BoxCollider>();
        out += std::to_string(SceneManager::sceneCount()) + " " + std::to_string(Collider::All().size()) + " " +
               std::to_string(RoutineScheduler::Main().Count()) + " " + std::to_string(Screen::width());
        Screen::SetResolution(320, 200);
        return out;
    };
    std::string first = run();
    EXPECT_EQ(run(), first);
    EXPECT_NE(first.find(" 1 1 0 1280"), std::string::npos) << first;
}

TEST(RuntimeState, AColliderFreedInAnotherRuntimeLeavesThatRuntimesListAlone) {
    GameObject* keep = GameObject::Create("keep");
    keep->AddComponent<BoxCollider>();
    std::unique_ptr<BoxCollider> stray;
    {
        Runtime inner({EngineStates()});
        stray.reset(new BoxCollider());  // on no node: the runtime's drop does not free it
        EXPECT_EQ(Collider::All().size(), 1u);
    }
    stray.reset();  // made in the dropped runtime: nothing of it is in this runtime's list
    ASSERT_EQ(Collider::All().size(), 1u);
    EXPECT_EQ(Collider::All()[0]->gameObject(), keep);
}
