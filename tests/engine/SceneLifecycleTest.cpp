/*
 * Drives game objects through activation, frame steps and destruction, and compares the exact
 * sequence of callbacks with a space-separated string. LifeProbe appends "node.callback" to the
 * shared Trace() list and Joined() turns that list into the string, so a missing, extra or
 * reordered callback fails a test. The fixture clears the trace before a test; inside one it keeps
 * growing until cleared by hand. Frames do not advance by themselves: callbacks run inside the
 * Lifecycle calls, or inside the AddComponent, SetActive, set_enabled, SetParent and
 * DestroyImmediate calls that cause them.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Console.h"
#include "support/TestTypes.h"

using namespace vantor;
using namespace vantor::engine;
using scenetest::Joined;
using scenetest::Trace;

namespace {

// An override logs before it runs its hook, so whatever the hook causes is traced after the
// callback that caused it. Hooks are optional and an empty one is skipped.
class LifeProbe : public Behaviour {
    VANTOR_OBJECT(LifeProbe, Behaviour)
public:
    std::function<void(LifeProbe&)> onUpdate;
    std::function<void(LifeProbe&)> onEnable;
    std::function<void(LifeProbe&)> onStart;
    bool throwInAwake = false;

protected:
    // Entries are told apart by node name alone, so two probes on one node would trace alike.
    void Log(const char* what) { Trace().push_back(gameObject()->name() + "." + what); }
    void Awake() override {
        Log("Awake");
        // Thrown after the log entry, so the trace shows Awake was entered even when it fails.
        if (throwInAwake) throw std::runtime_error("boom");
    }
    void OnEnable() override {
        Log("OnEnable");
        if (onEnable) onEnable(*this);
    }
    void Start() override {
        Log("Start");
        if (onStart) onStart(*this);
    }
    void Update() override {
        Log("Update");
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override { Log("LateUpdate"); }
    void OnDisable() override { Log("OnDisable"); }
    void OnDestroy() override { Log("OnDestroy"); }
    void OnApplicationQuit() override { Log("Quit"); }
};

}  // namespace

VANTOR_DEFINE_TYPE(LifeProbe, "LifeProbe")
void LifeProbe::Bind(ClassBuilder<LifeProbe>& b) {}

VANTOR_TEST_TYPES(LifeProbe);

class SceneLifecycle : public scenetest::SceneFixture {};

TEST_F(SceneLifecycle, OrderOnAnActiveNode) {
    GameObject* a = GameObject::Create("a");
    a->AddComponent<LifeProbe>();
    EXPECT_EQ(Joined(), "a.Awake a.OnEnable");
    Lifecycle::RunStartAndUpdate();
    Lifecycle::RunLateUpdate();
    // The second frame adds just a.Update, since Start runs once per behaviour.
    Lifecycle::RunStartAndUpdate();
    EXPECT_EQ(Joined(), "a.Awake a.OnEnable a.Start a.Update a.LateUpdate a.Update");
    Trace().clear();
    a->SetActive(false);
    // The node is inactive, so this frame traces nothing and OnEnable directly follows OnDisable.
    Lifecycle::RunStartAndUpdate();
    a->SetActive(true);
    Lifecycle::ApplicationQuit();
    DestroyImmediate(a);
    EXPECT_EQ(Joined(), "a.OnDisable a.OnEnable a.Quit a.OnDisable a.OnDestroy");
    // The off-and-on cycle must not list the behaviour twice, or one count would survive the
    // destroy.
    EXPECT_EQ(Lifecycle::enabledBehaviourCount(), 0u);
}

TEST_F(SceneLifecycle, InactiveParentsDelayAwakeUntilActivation) {
    GameObject* p = GameObject::Create("p");
    GameObject* c = GameObject::Create("c");
    GameObject* g = GameObject::Create("g");
    c->transform()->SetParent(p->transform());
    g->transform()->SetParent(c->transform());
    // Deactivated before the probes are added, because AddComponent on an active node runs Awake
    // at once.
    p->SetActive(false);
    g->SetActive(false);
    p->AddComponent<LifeProbe>();
    c->AddComponent<LifeProbe>();
    g->AddComponent<LifeProbe>();
    EXPECT_EQ(Joined(), "");
    EXPECT_FALSE(c->activeInHierarchy());
    // activeSelf is the node's own flag and stays true under an inactive parent; activeInHierarchy
    // depends on the flags above it too.
    EXPECT_TRUE(c->activeSelf());

    p->SetActive(true);  // g stays inactive: its own flag is off
    // p gets both of its callbacks before c gets its first: the wake-up goes node by node, parent
    // first.
    EXPECT_EQ(Joined(), "p.Awake p.OnEnable c.Awake c.OnEnable");
    EXPECT_FALSE(g->activeInHierarchy());
    Trace().clear();

    // Reparenting under an inactive node deactivates; activation later wakes g for the first time.
    GameObject* off = GameObject::Create("off");
    off->SetActive(false);
    c->transform()->SetParent(off->transform());
    // g's own flag turns on, but it still sits below the inactive off, so nothing is traced yet.
    g->SetActive(true);
    EXPECT_EQ(Joined(), "c.OnDisable");
    off->SetActive(true);
    // c awoke earlier and gets OnEnable alone; g has not been active since its probe was added, so
    // it gets Awake as well.
    EXPECT_EQ(Joined(), "c.OnDisable c.OnEnable g.Awake g.OnEnable");
}

// Waking a parent wakes the children it had, in order, with few or many of them; a child that a
// sibling's callback moves away meanwhile is left to its new parent.
TEST_F(SceneLifecycle, ActivationWakesTheChildrenItHadAndSkipsOnesMovedAway) {
    for (int count : {3, 20}) {
        SCOPED_TRACE(count);
        // Needed on the second pass: the DestroyImmediate calls at the end of the first leave
        // OnDisable and OnDestroy entries behind.
        Trace().clear();
        GameObject* p = GameObject::Create("p");
        GameObject* off = GameObject::Create("off");
        off->SetActive(false);
        p->SetActive(false);
        std::vector<GameObject*> kids;
        for (int i = 0; i < count; ++i) {
            kids.push_back(GameObject::Create("k" + std::to_string(i)));
            kids.back()->transform()->SetParent(p->transform());
            // The kid is already inactive through p when the probe is added, so the probe does not
            // wake here.
            kids.back()->AddComponent<LifeProbe>();
        }
        GameObject* last = kids.back();
        // Runs inside p->SetActive(true), while the children are being woken: the first kid moves
        // the last one under an inactive node before its turn comes.
        kids.front()->GetComponent<LifeProbe>()->onEnable = [&](LifeProbe&) {
            last->transform()->SetParent(off->transform());
        };
        p->SetActive(true);
        std::string want;
        // Stops one short, because the moved kid must not wake. For count 3 the string is
        // "k0.Awake k0.OnEnable k1.Awake k1.OnEnable".
        for (int i = 0; i + 1 < count; ++i)
            want += (i ? " k" : "k") + std::to_string(i) + ".Awake k" + std::to_string(i) + ".OnEnable";
        EXPECT_EQ(Joined(), want);
        EXPECT_FALSE(last->activeInHierarchy());
        // Takes the first kid with it, whose hook refers to locals of this pass.
        DestroyImmediate(p);
        DestroyImmediate(off);
    }
}

TEST_F(SceneLifecycle, DisabledBehaviourAwakesButWaitsForEnableBeforeStart) {
    GameObject* a = GameObject::Create("a");
    a->SetActive(false);
    auto* b = a->AddComponent<LifeProbe>();
    b->set_enabled(false);
    a->SetActive(true);
    Lifecycle::RunStartAndUpdate();
    // Awake depends on the node being active and not on the enabled flag; OnEnable, Start and
    // Update wait for the flag.
    EXPECT_EQ(Joined(), "a.Awake");
    b->set_enabled(true);
    Lifecycle::RunStartAndUpdate();
    b->set_enabled(false);
    Lifecycle::RunStartAndUpdate();
    EXPECT_EQ(Joined(), "a.Awake a.OnEnable a.Start a.Update a.OnDisable");
}

// Steady frames skip the start walk, so every way of becoming listed must bring it back: a node
// made in another's Start, a behaviour enabled again before its first frame, and one re-enabled
// after it started (which does not start twice).
TEST_F(SceneLifecycle, BehavioursListedAfterTheStartWalkStartOnTheirFirstFrame) {
    GameObject* a = GameObject::Create("a");
    auto* pa = a->AddComponent<LifeProbe>();
    // b awakes at once inside frame 1, but the start walk under way does not take it in, so its
    // Start and first Update come in frame 2.
    pa->onStart = [](LifeProbe&) { GameObject::Create("b")->AddComponent<LifeProbe>(); };
    Lifecycle::RunStartAndUpdate();
    Lifecycle::RunStartAndUpdate();
    Lifecycle::RunStartAndUpdate();
    EXPECT_EQ(Joined(),
              "a.Awake a.OnEnable a.Start b.Awake b.OnEnable a.Update b.Start a.Update b.Update a.Update b.Update");
    Trace().clear();

    GameObject* c = GameObject::Create("c");
    auto* pc = c->AddComponent<LifeProbe>();
    // Off and on before the first frame must still lead to a single c.Start.
    pc->set_enabled(false);
    pc->set_enabled(true);
    // Disabling takes a off the list and enabling appends it, so from here on it updates after b
    // and c instead of before them.
    pa->set_enabled(false);
    pa->set_enabled(true);
    Lifecycle::RunStartAndUpdate();
    Lifecycle::RunStartAndUpdate();
    EXPECT_EQ(Joined(),
              "c.Awake c.OnEnable c.OnDisable c.OnEnable a.OnDisable a.OnEnable c.Start b.Update c.Update a.Update "
              "b.Update c.Update a.Update");
}

TEST_F(SceneLifecycle, DeferredDestroyWorksUntilEndOfFrameThenHandlesReadNull) {
    GameObject* a = GameObject::Create("a");
    GameObject* child = GameObject::Create("child");
    child->transform()->SetParent(a->transform());
    auto* pa = a->AddComponent<LifeProbe>();
    child->AddComponent<LifeProbe>();
    // Nodes, a probe and a Transform are separate objects, so each kind needs its own check that a
    // Ref reads null once the object is freed. The raw pointers dangle after ProcessDestroys,
    // which is why the checks there go through the Refs.
    Ref<GameObject> ra(a), rc(child);
    Ref<LifeProbe> rp(pa);
    Ref<Transform> rt(child->transform());
    Trace().clear();

    // The child is queued on its own and is also reached through its parent, yet it must be torn
    // down just once.
    Destroy(child->transform());  // a Transform stands for its node
    Destroy(a);
    Destroy(a);  // twice is harmless
    ASSERT_TRUE(ra && rc && rp);
    EXPECT_EQ(a->name(), "a");
    // Queued objects are still alive, so both get their Start and Update before the queue is
    // processed.
    Lifecycle::RunStartAndUpdate();
    EXPECT_EQ(Joined(), "a.Start child.Start a.Update child.Update");
    Trace().clear();
    Lifecycle::ProcessDestroys();
    EXPECT_EQ(Joined(), "child.OnDisable child.OnDestroy a.OnDisable a.OnDestroy");
    EXPECT_FALSE(ra);
    EXPECT_FALSE(rc);
    EXPECT_FALSE(rp);
    EXPECT_FALSE(rt);
    EXPECT_TRUE(Variant(ObjectRef(ra)).IsNullLike());
    EXPECT_EQ(SceneManager::GetActiveScene()->rootCount(), 0);
}

TEST_F(SceneLifecycle, DestroyingDuringUpdateIsSafe) {
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    GameObject* c = GameObject::Create("c");
    auto* pa = a->AddComponent<LifeProbe>();
    b->AddComponent<LifeProbe>();
    c->AddComponent<LifeProbe>();
    // Gets the Starts out of the way, so the next trace holds updates and teardown.
    Lifecycle::RunStartAndUpdate();
    Trace().clear();
    // a frees b at once (b must not run) and queues c (c still runs this frame).
    pa->onUpdate = [&](LifeProbe&) {
        DestroyImmediate(b);
        Destroy(c);
        GameObject::Create("d")->AddComponent<LifeProbe>();  // runs from the next frame
    };
    Lifecycle::RunStartAndUpdate();
    Lifecycle::ProcessDestroys();
    EXPECT_EQ(Joined(), "a.Update b.OnDisable b.OnDestroy d.Awake d.OnEnable c.Update c.OnDisable c.OnDestroy");
    // The hook must go before the next frame: b and c now point to freed nodes, and running it
    // again would destroy them a second time.
    pa->onUpdate = nullptr;
    Trace().clear();
    Lifecycle::RunStartAndUpdate();
    EXPECT_EQ(Joined(), "d.Start a.Update d.Update");
}

TEST_F(SceneLifecycle, ComponentDestroyAndFaultyCallbacks) {
    GameObject* a = GameObject::Create("a");
    auto* p = a->AddComponent<LifeProbe>();
    Ref<LifeProbe> rp(p);
    Destroy(p);
    Lifecycle::ProcessDestroys();
    EXPECT_FALSE(rp);
    EXPECT_TRUE(a->GetComponent<LifeProbe>() == nullptr);
    EXPECT_EQ(a->components().size(), 1u);  // the Transform

    // An exception in Awake is logged and the node still comes up.
    Console::SetEcho(false);
    Console::StartCapture();
    GameObject* b = GameObject::Create("b");
    b->SetActive(false);
    // Set while b is inactive, so the flag is in place before SetActive(true) runs Awake.
    b->AddComponent<LifeProbe>()->throwInAwake = true;
    b->SetActive(true);
    auto logged = Console::StopCapture();
    Console::SetEcho(true);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].message.find("boom"), std::string::npos);
    // The failed Awake does not disable the behaviour.
    EXPECT_TRUE(b->GetComponent<LifeProbe>()->isActiveAndEnabled());

    // A node never active never awoke, so it gets no OnDestroy.
    Trace().clear();
    // Adding a probe here traces nothing, unlike on an active node from Create, so the empty trace
    // covers waking as well as teardown.
    GameObject* d = GameObject::CreateDetached("d");
    d->AddComponent<LifeProbe>();
    DestroyImmediate(d);
    EXPECT_EQ(Joined(), "");
}

TEST_F(SceneLifecycle, OtherObjectsGoToTheirOwnersDestroyer) {
    class Texture : public Object {};
    auto owned = std::make_unique<Texture>();
    Ref<Object> r(owned.get());
    std::vector<bool> asked;
    // A destroyer returns true once it has freed the object and false to pass it on. allowAssets
    // is false for the deferred Destroy and true for DestroyImmediate(&stranger, true), hence the
    // expected {false, true}.
    Lifecycle::AddObjectDestroyer([&](Object* o, bool allowAssets) {
        asked.push_back(allowAssets);
        if (o != owned.get()) return false;
        owned.reset();
        return true;
    });
    Destroy(r.get());
    EXPECT_TRUE(r);  // deferred
    Lifecycle::ProcessDestroys();
    EXPECT_FALSE(r);
    // A stack object that the destroyer does not claim: it must be left alone and reported in one
    // log message.
    Texture stranger;
    Console::SetEcho(false);
    Console::StartCapture();
    DestroyImmediate(&stranger, true);
    auto log = Console::StopCapture();
    Console::SetEcho(true);
    EXPECT_EQ(asked, (std::vector<bool>{false, true}));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].message.find("no owner frees"), std::string::npos);
}
