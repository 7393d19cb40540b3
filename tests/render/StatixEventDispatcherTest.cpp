// Animator state events: entry, loops and exit reach the animator's listeners, listed parameters
// are cleared on entry unless a listener changed them, and "Ignore" states stay silent.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "framework/application/StatixEventManager.h"
#include "render/scene/StatixEventDispatcher.h"

namespace {

using namespace vantor;
using engine::Animator;
using engine::AnimatorStateInfo;
using Type = engine::AnimatorControllerParameterType;

struct Recorder : CoreFoundation::IStatixEventListener {
    std::vector<std::string> log;
    std::function<void(Animator*)> onEnter;
    void OnStateEnter(Animator* a, const AnimatorStateInfo& i, int) override {
        log.push_back("enter " + std::to_string(a->GetInteger("Attack")));
        if (onEnter) onEnter(a);
    }
    void OnStateExit(Animator*, const AnimatorStateInfo&, int) override { log.push_back("exit"); }
    void OnStateLoop(Animator*, const AnimatorStateInfo&, int) override { log.push_back("loop"); }
};

struct StateEvents : ::testing::Test {
    void SetUp() override {
        animator = engine::GameObject::Create("Hero")->AddComponent<Animator>();
        animator->AddParameter("Attack", Type::Int);
        animator->AddParameter("Speed", Type::Float);
        animator->AddParameter("Guard", Type::Bool);
        animator->AddParameter("Hit", Type::Trigger);
        dispatcher = std::make_shared<render::StatixEventDispatcher>();
        dispatcher->resetParams = {"Attack", "Speed", "Guard", "Hit"};
        animator->states = {{"Idle", "", 0.5f, {dispatcher}}, {"Skip", "Ignore", 1, {dispatcher}}};
    }
    Animator* animator = nullptr;
    std::shared_ptr<render::StatixEventDispatcher> dispatcher;
};

TEST_F(StateEvents, EntryLoopsAndExitReachTheListeners) {
    Recorder first, late;
    CoreFoundation::StatixEventManager::AddListener(animator, &first);
    CoreFoundation::StatixEventManager::AddListener(animator, &first);  // once only
    animator->SetInteger("Attack", 5);
    animator->SetFloat("Speed", 2);
    animator->SetBool("Guard", true);
    animator->SetTrigger("Hit");
    first.onEnter = [](Animator* a) { a->SetFloat("Speed", 3); };  // a listener's change stays
    animator->Play(0);
    EXPECT_EQ(first.log, (std::vector<std::string>{"enter 5"}));
    EXPECT_EQ(animator->GetInteger("Attack"), 0);
    EXPECT_EQ(animator->GetFloat("Speed"), 3);
    EXPECT_FALSE(animator->GetBool("Guard"));
    EXPECT_TRUE(animator->GetBool("Hit"));  // triggers are not reset
    // The shared list shows a listener registered after the first callback.
    CoreFoundation::StatixEventManager::AddListener(animator, &late);
    // Loops count normalised time divided by the length (0.5 s): one every 0.25 s.
    for (float dt : {0.3f, 0.1f, 0.2f}) animator->Step(dt);
    EXPECT_EQ(dispatcher->lastLoopCount(), 2);
    EXPECT_EQ(late.log, (std::vector<std::string>{"loop", "loop"}));
    // Into an "Ignore" state: the exit of "Idle" is told, the silent state's entry is not, nor
    // does it reset anything; its exit is silent too.
    animator->SetInteger("Attack", 5);
    animator->Play(1);
    animator->Step(0.1f);
    animator->Play(0);
    EXPECT_EQ(late.log, (std::vector<std::string>{"loop", "loop", "exit", "enter 5"}));
    CoreFoundation::StatixEventManager::RemoveListener(animator, &first);
    EXPECT_EQ(CoreFoundation::StatixEventManager::GetListeners(animator)->size(), 1u);
    EXPECT_EQ(CoreFoundation::StatixEventManager::GetListeners(nullptr), nullptr);
}

TEST_F(StateEvents, AListMadeBecauseNoneExistedStaysEmpty) {
    animator->Play(0);  // no listeners yet: the dispatcher keeps an empty list of its own
    Recorder r;
    CoreFoundation::StatixEventManager::AddListener(animator, &r);
    animator->Play(0);
    EXPECT_TRUE(r.log.empty());
}

}  // namespace
