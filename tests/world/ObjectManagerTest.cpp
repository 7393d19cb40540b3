/*
 * Drives the ObjectManager singleton through create, add, update and remove, and checks its
 * lookups, callbacks, pool counts and log lines. Add and Remove change the game id lookup at once,
 * while the lookups by instance id and by graph follow at the next Update, so the place of each
 * Update call matters. Ready builds objects whose single skin slot decides whether they count as
 * loaded. Tests that need a timeline or head panel put a local fake into the fixture's peers and
 * then watch what the registry does with it.
 */
#include "WorldFixture.h"
#include "engine/scene/Lifecycle.h"
#include "world/ObjectManager.h"
#include "world/PooledObjects.h"
#include "world/WorldServices.h"

namespace worldtest {
namespace {

// A movement component that records the hook the registry installs.
class TestMover : public TestComponent, public IMovementHooks {
public:
    // Ready from construction, so an object holding this slot does not wait for it.
    explicit TestMover(BaseObject* o) : TestComponent(o, ComponentType::MOVEMENT) { isReady = true; }
    // Keeps the installed handler so a test can call it in place of a real movement component.
    void SetOnWayMove(OnWayMoveHandler h) override { onWayMove = std::move(h); }
    OnWayMoveHandler onWayMove;
    // Its address is the same for every move, so a reader that kept the pointer would see later
    // values.
    WayMoveInfo info;  // one reused report, filled when it is read
};

// Acts as the skin and as its own controller. Each setter appends a short text to calls, so a test
// can compare both which setters ran and in what order.
class TestSkin : public TestComponent, public ISkinComponent, public ISkinController {
public:
    explicit TestSkin(BaseObject* o) : TestComponent(o, ComponentType::SKIN) { isReady = true; }
    // With withController false the skin stays attached but has no controller, which is a
    // different case from having no skin.
    ISkinController* GetController() override { return withController ? this : nullptr; }
    void SetMaterialMacro(const std::string& k, bool) override { calls.push_back("macro " + k); }
    void SetMaterialTexture(int, engine::Object*) override { calls.push_back("texture"); }
    void SetMaterialFloat(int id, float v) override {
        // The value is cut to an int to keep the text stable: (3, 2.0f) is recorded as "float 3
        // 2".
        calls.push_back("float " + std::to_string(id) + " " + std::to_string(int(v)));
    }
    void SetMaterialColor(int, engine::Color) override { calls.push_back("color"); }
    void SetMaterialVec4(int, engine::Vector4) override { calls.push_back("vec4"); }
    void SetTintColor(engine::Color) override { calls.push_back("tint"); }
    void SetAddColor(engine::Color) override { calls.push_back("add"); }
    void SampleBakedMesh(std::vector<engine::Object*>&) override { calls.push_back("bake"); }
    bool withController = true;
    std::vector<std::string> calls;
};

// Fixture around the shared registry instance; whatever a test adds stays there for its later
// steps, so expected counts depend on the lines before them.
class Registry : public WorldFixture {
protected:
    void TearDown() override { WorldFixture::TearDown(); }
    ObjectManager& om = ObjectManager::Instance();
    // Created through the registry, placed, with one ready slot and a ready callback.
    BaseObject* Ready(int64_t id, bool ready = true) {
        BaseObject* o = om.Create(id, "npc");
        o->Initialize(id, 0, "npc", "n" + std::to_string(id), nullptr, nullptr);
        // Attaches a skin only when the slot is empty, so an object that already has one keeps it.
        if (!o->GetComponent(ComponentType::SKIN)) o->AttachComponent(BaseComponent::Create<TestSkin>(o));
        // Must come after the attach, because the TestSkin constructor sets the flag to true;
        // ready = false takes effect only here.
        Slot(o, ComponentType::SKIN)->SetReady(ready);
        // The count lives in the fixture and sums over all objects of a test, so two objects that
        // each become ready once give 2.
        o->RegisterReadyCallBack(nullptr, Callback([this] { ++scriptReady; }));
        return o;
    }
    int scriptReady = 0;
};

// Takes two objects with the same game id through admission, eviction, removal and reuse, checking
// the lookups before and after each Update.
TEST_F(Registry, AdmissionRemovalAndReuseFollowTheFixedPointsOfUpdate) {
    BaseObject* a = Ready(100);
    om.Add(a);
    // A pending object is already found by game id; the other two lookups need its admission.
    EXPECT_EQ(om.GetObjectByGameID(100), a);
    EXPECT_EQ(om.GetObject(a->InstanceID()), nullptr);  // pending until the next update
    om.Update(1);
    EXPECT_EQ(om.GetObject(a->InstanceID()), a);
    EXPECT_EQ(om.GetObject(a->Graph()), a);
    EXPECT_TRUE(a->IsObjectReady());
    EXPECT_EQ(scriptReady, 1);
    EXPECT_FALSE(a->readyFunc);  // the registry's ready hook ran and cleared itself

    om.Add(a);
    EXPECT_EQ(Logged("W:Warning: AddSceneObject, id aleady existed. 100, it will be Ignored."), 1u);
    // The sum covers both lists, so a duplicate would show whether it was admitted or still
    // waiting.
    EXPECT_EQ(om.AdmittedCount() + om.PendingCount(), 1u);

    // A second object with the same game id evicts the first.
    BaseObject* b = Ready(100);
    om.Add(b);
    EXPECT_EQ(om.GetObjectByGameID(100), b);
    // The eviction is visible on the old object within the same Add: it is flagged, has lost its
    // game id and its skin was prepared once. Only leaving the maps waits for the pass.
    EXPECT_TRUE(a->RemoveFlag);
    EXPECT_FALSE(a->HasGameID);
    EXPECT_EQ(Slot(a, ComponentType::SKIN)->prepared, 1);
    EXPECT_EQ(om.GetObject(a->InstanceID()), a);  // still in the maps until the pass
    // One pass does both jobs: it takes the first object out and parks it, and admits the second.
    om.Update(2);
    EXPECT_EQ(om.GetObject(a->InstanceID()), nullptr);
    EXPECT_EQ(PooledObjects::ParkedCount("npc"), 1);

    // Removed this frame: not found by game id though still admitted.
    om.Remove(b);
    EXPECT_EQ(om.GetObjectByGameID(100), nullptr);
    EXPECT_EQ(om.GetObject(b->InstanceID()), b);
    om.Update(3);
    EXPECT_EQ(PooledObjects::ParkedCount("npc"), 2);

    // Reused from the pool: ready at once, no second script callback, and no game id until the
    // scripts set one again.
    BaseObject* again = om.Create(200, "npc");
    // Parked objects come back last in, first out: a was parked in update 2 and b in update 3, so
    // b is handed out.
    EXPECT_EQ(again, b);
    again->Initialize(200, 0, "npc", "again", nullptr, nullptr);
    om.Add(again);
    EXPECT_EQ(om.GetObjectByGameID(200), nullptr);
    EXPECT_FALSE(again->readyFunc);
    om.Update(4);
    EXPECT_EQ(om.GetObject(again->InstanceID()), again);
    EXPECT_EQ(scriptReady, 2);  // a and b once each
}

// Covers three removals in one pass: admitted but not ready, admitted and ready, and never
// admitted. The two unready ones are destroyed with an error line, the ready one is parked.
TEST_F(Registry, ObjectsRemovedBeforeTheyAreReadyAreDestroyedAndThePassGoesOn) {
    BaseObject* loading = Ready(1, false);
    BaseObject* done = Ready(2);
    BaseObject* early = Ready(3, false);
    om.Add(loading);
    om.Add(done);
    om.Update(1);
    // These references turn false once their object is destroyed, so they can be tested after the
    // raw pointers are no longer usable.
    engine::Ref<BaseObject> loadingRef(loading), earlyRef(early);
    // Copied now because the log check needs the id after the object has been removed.
    int32_t loadingId = loading->InstanceID();
    om.Remove(loading);
    om.Remove(done);
    // Added and removed before its admission: handled like an admitted one, not dropped.
    om.Add(early);
    om.Remove(early);
    int headPanelSteps = 0;
    // A local struct cannot use the locals of the enclosing test, so it reaches the counter
    // through a pointer that has to be set before the first Update.
    struct Panels : IHeadPanelServices {
        int* n;
        void Update() override { ++*n; }
    } panels;
    panels.n = &headPanelSteps;
    // Starts from a copy of the current peers, so all the others stay as the fixture set them.
    GameWorld::WorldPeers with = peers.peers;
    with.headPanel = &panels;
    peers.Use(with);
    om.Update(2);
    EXPECT_EQ(Logged("E:删除未准备好的对象." + std::to_string(loadingId)), 1u);
    // The shorter text matches the lines of both unready objects, the one above only that of the
    // first.
    EXPECT_EQ(Logged("E:删除未准备好的对象."), 2u);
    EXPECT_EQ(PooledObjects::ParkedCount("npc"), 1);  // the ready one
    EXPECT_EQ(headPanelSteps, 1);  // the frame's later steps ran
    EXPECT_EQ(om.AdmittedCount() + om.PendingCount(), 0u);
    // Destruction is deferred to this call, so the references are checked only after it.
    engine::Lifecycle::ProcessDestroys();
    EXPECT_FALSE(loadingRef);
    EXPECT_FALSE(earlyRef);
}

// Moves of the local player reach the scripts as joined text, which shows both how many reports
// went out and which move each one carried.
TEST_F(Registry, LocalPlayerWayMovesAreReportedAtMostEveryIntervalWithTheLaterMove) {
    StartLua();
    // The table must exist before Init, which looks up its functions.
    app::Lua::Execute(R"(
        moves = {}
        prepares = 0
        ObjectInterface = {
            OnLocalCreatureMove = function(id, seq, kind, speed, begin, way)
                moves[#moves + 1] = table.concat({id, seq, kind, speed, begin, #way, way[#way].x}, ",")
            end,
            UpdatePrepare = function() prepares = prepares + 1 end,
        })");
    om.Init();
    // Matches the id the object is created with below, which makes it the local player.
    om.LocalPlayerID = 7;
    BaseObject* me = om.Create(7, "player");
    me->Initialize(7, 0, "player", "me", nullptr, nullptr);
    auto* mover = BaseComponent::Create<TestMover>(me);
    me->AttachComponent(mover);
    me->RegisterReadyCallBack(nullptr, Callback([] {}));
    me->SetIsBlongToLocalPlayer(true);
    om.Update(0.0f);  // nothing admitted yet: no UpdatePrepare although one is pending
    om.Add(me);
    EXPECT_EQ(Eval("r = prepares"), "0");
    om.Update(0.05f);
    ASSERT_TRUE(mover->onWayMove);
    EXPECT_EQ(Eval("r = prepares"), "1");  // admitted, not script-ready
    // Set by hand to end the prepare phase; the last check finds prepares still at 1 after all
    // later updates.
    me->IsObjectScriptReady = true;

    // Passes a function that builds the report, not the report itself. The sequence and x are
    // captured by value, while the shared info is written only when that function runs.
    auto move = [&](int seq, float x) {
        mover->onWayMove(me, true, [mover, seq, x] {
            WayMoveInfo& i = mover->info;
            i.sequenceId = seq, i.type = 1, i.speed = 3.5f, i.beginIdx = 0, i.count = 2;
            i.way = {{0, 0, 0}, {x, 0, 0}};
            return &mover->info;
        });
    };
    move(1, 1);
    om.Update(1.0f);  // the first report may go at once
    move(2, 2);
    om.Update(1.05f);
    move(3, 3);  // 0.1 s after the second: one report, carrying the later move
    om.Update(1.15f);
    om.Update(1.2f);
    mover->onWayMove(me, false, [] { return nullptr; });  // not to be synced: ignored
    om.Update(2.0f);
    // The fields are id, sequence, type, speed, begin index, number of points and x of the last
    // point. Sequence 2 is absent because move 3 replaced it before a report was due.
    EXPECT_EQ(Eval("r = table.concat(moves, ';')"), "7,1,1,3.5,0,2,1;7,3,1,3.5,0,2,3");
    EXPECT_EQ(Eval("r = prepares"), "1");
}

// The hooks are factories: given a graph they return a setter bound to that object's skin, or an
// empty function when there is nothing to set.
TEST_F(Registry, TimelineSettersAndHideEventsReachTheSkinAndAnimationOfAnAdmittedObject) {
    struct Timeline : ITimelineServices {
        std::function<void(engine::GameObject*)> enter, exit;
        ObjectMaterialHooks hooks;
        void SubscribeHide(std::function<void(engine::GameObject*)> a,
                           std::function<void(engine::GameObject*)> b) override {
            // Both handlers are kept so the test can raise the hide events itself.
            enter = std::move(a);
            exit = std::move(b);
        }
        void InstallObjectHooks(const ObjectMaterialHooks& h) override { hooks = h; }
    } timeline;
    GameWorld::WorldPeers with = peers.peers;
    with.timeline = &timeline;
    // The fake has to be in place before Init, which is when the hooks are handed over.
    peers.Use(with);
    om.Init();
    BaseObject* o = Ready(5);
    om.Add(o);
    // Never added to the registry, so a lookup by this node finds no object.
    engine::GameObject* stranger = engine::GameObject::Create("stranger");
    EXPECT_FALSE(timeline.hooks.setFloat(o->Graph()));  // not admitted yet
    om.Update(1);
    auto setFloat = timeline.hooks.setFloat(o->Graph());
    ASSERT_TRUE(setFloat);
    setFloat(3, 2.0f);
    timeline.hooks.tintColor(o->Graph())(engine::Color());
    EXPECT_EQ(static_cast<TestSkin*>(o->GetComponent(ComponentType::SKIN))->calls,
              (std::vector<std::string>{"float 3 2", "tint"}));
    EXPECT_FALSE(timeline.hooks.setFloat(stranger));
    static_cast<TestSkin*>(o->GetComponent(ComponentType::SKIN))->withController = false;
    // Without a controller the hook returns an empty function, not a setter that does nothing.
    EXPECT_FALSE(timeline.hooks.setColor(o->Graph()));
    timeline.enter(o->Graph());  // no animation component: nothing
    timeline.exit(stranger);
}

// Unbinding a game id leaves the object registered, and a show request is passed on by id to the
// script function.
TEST_F(Registry, GameIdsCanBeUnboundAndShowRequestsGoToTheScripts) {
    StartLua();
    app::Lua::Execute(
        "ObjectInterface = { UpdatePrepare = 5, OnRequestShow = function(id, show) shown = id .. ':' .. tostring(show) "
        "end }");
    // The number 5 in place of a function must not stop the other entries from being bound;
    // OnRequestShow is called further down.
    om.Init();  // a non-function entry is logged and skipped
    EXPECT_EQ(Logged("E:ObjectInterface.UpdatePrepare"), 1u);
    BaseObject* o = Ready(42);
    om.Add(o);
    om.Update(1);
    om.RemoveGameId(42);
    EXPECT_FALSE(o->HasGameID);
    EXPECT_EQ(om.GetObjectByGameID(42), nullptr);
    EXPECT_EQ(om.GetObject(o->InstanceID()), o);  // still registered
    om.RemoveGameId(42);  // nobody holds it: nothing
    int seen = 0;
    // Adds one only for this object, so a result of 1 means it was visited exactly once.
    om.ForEach([&](BaseObject* x) { seen += x == o; });
    EXPECT_EQ(seen, 1);
    // No object holds 42 any more, yet the request still reaches the scripts.
    static_cast<IObjectProvider&>(om).RequestShowObject(42, true);
    EXPECT_EQ(Eval("r = shown"), "42:true");
    EXPECT_EQ(WorldServices::Instance().IsWorldObject(o->InstanceID()), true);
    EXPECT_EQ(WorldServices::Instance().IsWorldObject(-5), false);
}

// Runs without the peers being supplied. Two updates with one line per service show that the
// message is not repeated every frame.
TEST_F(Registry, MissingPeersAreNamedNullServicesThatLogOnce) {
    om.Update(1);
    om.Update(2);
    EXPECT_EQ(Logged("[Services] avatars is not built yet"), 1u);
    EXPECT_EQ(Logged("[Services] head panels is not built yet"), 1u);
    om.Init();
    EXPECT_EQ(Logged("[Services] timeline is not built yet"), 1u);
    EXPECT_GE(Logged("GetFunc"), 1u);  // no "ObjectInterface" table: reported by the lookup
    om.ShowExistIdsInfo();
    EXPECT_EQ(Logged("E:ShowExistIdsInfo:"), 1u);
}

}  // namespace
}  // namespace worldtest
