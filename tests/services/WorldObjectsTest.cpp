/*
 * Tests world objects inside the booted game application, where the player's frame loop updates
 * them. Scripts create, add and remove objects through CSObjectMgr, while the C++ side checks
 * ObjectManager, the pool and the console log. Many effects arrive only with the next Frame, so
 * the tests look at the state both before and after one. Handles such as `obj` and `other` are
 * script globals so that later chunks can use them.
 */
#include "ServicesFixture.h"
#include "assets/BundlePacker.h"
#include "engine/assets/ContentFolder.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/player/Player.h"
#include "framework/FrameworkTypes.h"
#include "support/TestTypes.h"
#include "variables/UObjectAgent.h"
#include "world/BaseComponent.h"
#include "world/ObjectManager.h"
#include "world/PooledObjects.h"
#include "world/WorldServices.h"
#include "world/WorldTypes.h"

namespace servicestest {
namespace {

using namespace vantor::GameWorld;

// A slot component whose readiness the script sets.
class ScriptSlot : public BaseComponent {
    VANTOR_OBJECT(ScriptSlot, BaseComponent)
public:
    // The slot comes from the caller, so this one class can fill the movement slot and the skin
    // slot of the same object.
    ScriptSlot(BaseObject* o, ComponentType slot) : BaseComponent(o) { type = slot; }
    void SetReady(bool v) { isReady = v; }
};

}  // namespace
}  // namespace servicestest

VANTOR_DEFINE_TYPE(servicestest::ScriptSlot, "servicestest::ScriptSlot")
void servicestest::ScriptSlot::Bind(engine::ClassBuilder<ScriptSlot>& b) {
    // Scripts call this as ScriptSlot.New(obj, slot), and the component is made through
    // BaseComponent::Create instead of a bare constructor call.
    b.StaticMethod("New", [](BaseObject* o, ComponentType s) {
         return BaseComponent::Create<ScriptSlot>(o, s);
     }).Method("SetReady", &ScriptSlot::SetReady);
}
VANTOR_TEST_TYPES(servicestest::ScriptSlot);

namespace servicestest {
namespace {

// The game application booted on the demo's game scene; the world runs in its frame loop.
class WorldInTheGameLoop : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        // The demo's own Main.lua is replaced by one that only sets a global, so the tests drive
        // the game themselves.
        MountDemoWithMain("booted = true");
        player = std::make_unique<engine::Player>();
        // The application creates the interpreter some frames into its boot. The loop stops as
        // soon as it exists or after 200 frames, ten more frames let start-up go on, and the
        // assertion below reports a boot that never got there.
        for (int i = 0; i < 200 && !app::Lua::lua(); ++i) Frame();
        for (int i = 0; i < 10; ++i) Frame();
        ASSERT_NE(app::Lua::lua(), nullptr);
        // ScriptSlot can be registered only now that the interpreter exists. The empty module name
        // puts it among the globals, where the test scripts look for it.
        app::Lua::lua()->BeginModule("");
        app::Lua::lua()->BeginClass(ScriptSlot::StaticType(), &BaseComponent::StaticType());
        app::Lua::lua()->EndClass();
        app::Lua::lua()->EndModule();
    }
    void TearDown() override {
        // The player goes first, because the base TearDown shuts down the interpreter and the
        // services its frames use. The pointer is null if SetUp failed before creating it.
        if (player) player->Shutdown();
        player.reset();
        ServicesFixture::TearDown();
    }
    // The clock moves after the frame has run, so `dt` is first seen by the following frame.
    void Frame(double dt = 0.02) {
        player->RunFrame();
        clock->Advance(dt);
    }

    std::unique_ptr<engine::Player> player;
};

TEST_F(WorldInTheGameLoop, ScriptsCreateAddFindRemoveAndReuseObjectsThroughTheFrameLoop) {
    // Only the movement slot is made ready here; the skin slot stays unready, which holds back the
    // ready callback until later in the test.
    app::Lua::Execute(R"(
        log = {}
        local function note(s) log[#log + 1] = s end
        ObjectInterface = { UpdatePrepare = function() prepared = (prepared or 0) + 1 end }
        GameApp.EnterGame()
        Guard = { name = "guard" }
        for _, n in ipairs({"OnObjectStart", "OnObjectEnable", "OnObjectDisable", "OnObjectDestroy"}) do
            Guard[n] = function(self) note(n) end
        end
        obj = CSObjectMgr.CreateSceneObject(4001, "npc")
        obj:SetLuaCallTable(Guard)
        obj:Initialize(4001, 0, "npc", "guard", Guard, function(self) note("placed " .. self.name) end)
        parent = obj.Transform.parent.gameObject.name .. "/" .. obj.Transform.parent.parent.gameObject.name
        active = obj.Graph.activeSelf
        move = ScriptSlot.New(obj, ComponentType.MOVEMENT)
        skin = ScriptSlot.New(obj, ComponentType.SKIN)
        obj:AttachComponent(move)
        obj:AttachComponent(skin)
        move:SetReady(true)
        obj:RegisterReadyCallBack(Guard, function(self) note("ready " .. self.name) end)
        CSObjectMgr.AddSceneObject(obj)
    )");
    auto& om = ObjectManager::Instance();
    auto scriptObject = [&](const char* name) { return std::stoi(Eval(std::string("r = ") + name + ".InstanceID")); };
    const int objId = scriptObject("obj");
    EXPECT_EQ(Eval("r = parent .. ' ' .. tostring(active)"), "npc/Objects false");
    // The game id finds the object as soon as it is added, while the lookup by instance id must
    // wait for a frame.
    ASSERT_NE(om.GetObjectByGameID(4001), nullptr);
    EXPECT_EQ(om.GetObjectByGameID(4001)->InstanceID(), objId);
    EXPECT_EQ(om.GetObject(objId), nullptr);  // pending until the registry's update
    Frame();
    EXPECT_NE(om.GetObject(objId), nullptr);
    EXPECT_EQ(Eval("r = obj:GetComponentsStatuses()"), "12");
    EXPECT_EQ(Eval("r = prepared"), "1");
    // Supplies what was held back: the skin slot, the script's ready flag and activation. In the
    // log checked below, "ready guard" comes last, after the enable and start calls.
    Eval("skin:SetReady(true) obj.IsObjectScriptReady = true obj.Active = true");
    Frame();
    Frame();
    EXPECT_EQ(Eval("r = table.concat(log, ',')"),
              "OnObjectDisable,placed guard,OnObjectEnable,OnObjectStart,ready guard");

    // The same object again: the duplicate warning; another object with its game id evicts it.
    Eval("CSObjectMgr.AddSceneObject(obj)");
    EXPECT_EQ(Logged("Warning: AddSceneObject, id aleady existed. 4001, it will be Ignored."), 1u);
    Eval(R"(
        other = CSObjectMgr.CreateSceneObject(4001, "npc")
        other:Initialize(4001, 0, "npc", "other", nil, nil)
        CSObjectMgr.AddSceneObject(other)
        evicted = obj.RemoveFlag and not obj.HasGameID
    )");
    // The chunk read both flags right after the add, with no frame between, so eviction marks the
    // old object at once.
    EXPECT_EQ(Eval("r = evicted"), "true");
    ASSERT_NE(om.GetObjectByGameID(4001), nullptr);
    EXPECT_EQ(om.GetObjectByGameID(4001)->InstanceID(), scriptObject("other"));
    Frame();
    // The frame finishes the eviction: the old object leaves the registry and is parked under
    // "npc", where the next creation finds it.
    EXPECT_EQ(PooledObjects::ParkedCount("npc"), 1);
    EXPECT_EQ(om.GetObject(objId), nullptr);
    EXPECT_EQ(Eval("r = tostring(obj.Active)"), "false");

    // Reused: ready at once, no second ready callback.
    Eval(R"(
        CSObjectMgr.RemoveSceneObject(other)
        again = CSObjectMgr.CreateSceneObject(4002, "npc")
        reused = again == obj
        again.HasGameID = true
        again:Initialize(4002, 0, "npc", "again", nil, nil)
        CSObjectMgr.AddSceneObject(again)
    )");
    // `reused` compares the new handle with `obj`, the object parked before. The script sets
    // HasGameID itself, since the eviction had cleared it.
    Frame();
    EXPECT_EQ(Eval("r = tostring(reused) .. ' ' .. tostring(again.IsObjectReady)"), "true true");
    EXPECT_NE(om.GetObject(scriptObject("again")), nullptr);
    // The single entry is "ready guard" from the object's first life; reuse adds no other.
    EXPECT_EQ(Eval("local n = 0 for _, s in ipairs(log) do if s:find('^ready') then n = n + 1 end end r = n"), "1");
    // `other` never became ready: removed, it is destroyed and logged, not pooled.
    EXPECT_EQ(Logged("删除未准备好的对象."), 1u);
}

// An object agent naming the local-player finder resolves to the node the objects module handed
// over, and to nothing once that node is gone.
TEST_F(WorldInTheGameLoop, TheLocalPlayerFinderResolvesTheNodeTheScriptsHandedOver) {
    CoreFoundation::UObjectAgent agent;
    agent.finderName = "LocalPlayerFinder";
    EXPECT_EQ(agent.Object(), nullptr);
    Eval(R"(
        hero = CSObjectMgr.CreateSceneObject(77, "player")
        hero:Initialize(77, 0, "player", "hero", nil, nil)
        CSObjectMgr.SetLocalPlayerGraph(hero))");
    // The finder yields the transform of the object's graph, not the graph's game object, so that
    // is the pointer to compare with.
    engine::Object* node =
        app::Lua::lua()->GetTable("_G")->RawGet("hero").AsObjectOf<BaseObject>()->Graph()->transform();
    // The same agent answered null before the hand-over and now finds the node without a Refresh.
    EXPECT_EQ(agent.Object(), node);
    EXPECT_EQ(Eval("r = CSObjectMgr.GetLocalPlayerGraph() == hero.Transform"), "true");
    Eval("hero:Destroy()");
    Frame();
    // The agent has already resolved a node, so it is refreshed before being asked again.
    agent.Refresh();
    EXPECT_EQ(agent.Object(), nullptr);
    EXPECT_EQ(Eval("r = CSObjectMgr.GetLocalPlayerGraph()"), "nil");
}

}  // namespace
}  // namespace servicestest
