// Script-backed UI: a panel's lifecycle calls its table in the engine's order, a bridge forwards
// a node's life, the game's button plug-ins, and the UI module's effect, bone and camera
// functions with their logged texts and script errors.
#include "ServicesFixture.h"
#include "support/TestTypes.h"

#include <string>
#include <vector>

#include "engine/player/Player.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Text.h"
#include "framework/tools/IPlayable.h"
#include "render/bones/DynamicBone.h"
#include "engine/render/Camera.h"
#include "framework/boot/Launcher.h"
#include "services/UIProxy.h"
#include "services/UiTweenServices.h"
#include "services/components/ScriptUi.h"
#include "engine/ui/RectTransform.h"
#include "ui/panels/UIManager.h"
#include "ui/widgets/SmallWidgets.h"

using namespace vantor;

namespace {

// A playable that records its calls under its name.
class FakeEffect : public engine::Behaviour, public CoreFoundation::IPlayable {
    VANTOR_OBJECT(FakeEffect, engine::Behaviour)
public:
    // The calls in order. Two effects on one node have separate lists, which shows which of them a
    // UI function used.
    std::vector<std::string> calls;
    float duration = 1;
    bool playing = false, paused = false;
    void SetCustomData(const engine::Variant&) override {}
    engine::Variant CustomData() const override { return {}; }
    void SetPlayMask(uint32_t) override {}
    uint32_t PlayMask() const override { return 0; }
    float Duration() const override { return duration; }
    void SetDuration(float d) override { duration = d; }
    float PlaybackTime() const override { return 0; }
    float PlaybackSpeed() const override { return 1; }
    void SetPlaybackSpeed(float) override {}
    CoreFoundation::LoopMode GetLoopMode() const override { return CoreFoundation::LoopMode::Once; }
    void SetLoopMode(CoreFoundation::LoopMode) override {}
    bool IsPlaying() const override { return playing; }
    bool IsPaused() const override { return paused; }
    CoreFoundation::Event<IPlayable*>& Finished() override { return finished; }
    // Records the call and sets the flag that IsPlaying returns, so a later query through the UI
    // module sees the effect of Play.
    void Play() override { calls.push_back("Play"), playing = true; }
    // Only this sets paused, and Resume leaves it alone, so a test that needs a certain state
    // writes the field itself.
    void Pause() override { calls.push_back("Pause"), paused = true; }
    void Resume() override { calls.push_back("Resume"); }
    void Skip() override { calls.push_back("Skip"); }
    void Goto(float) override {}
    void Stop() override { calls.push_back("Stop"), playing = false; }
    void Tick(float) override {}
    CoreFoundation::Event<IPlayable*> finished;
};

}  // namespace

// Registers the type under a name with the test's own prefix, so that it can be added to nodes as
// a component. It exposes no members to scripts, as its Bind is empty.
VANTOR_DEFINE_TYPE(FakeEffect, "ScriptUiTest.FakeEffect")
void FakeEffect::Bind(engine::ClassBuilder<FakeEffect>&) {}
VANTOR_TEST_TYPES(FakeEffect);

namespace {

using services::UILuaPanelFL;
using services::UIProxy;
using servicestest::ServicesFixture;

class ScriptUiTest : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        player = std::make_unique<engine::Player>();  // on the services runtime's scheduler
        // The script host must be running before the chunk below can define its helpers in it.
        StartScriptHost();
        // A table that notes every callback it gets, in order, in `log`.
        app::Lua::Execute(R"(
            function Recorder(extra)
                local t = extra or {}
                t.log = {}
                for _, n in ipairs({"OnPrepared", "OnPrepareEnd", "OnShowing", "OnShowed", "OnHiding", "OnHided",
                                    "OnDestroy", "OnObjectStart", "OnObjectEnable", "OnObjectDisable",
                                    "OnObjectDestroy"}) do
                    t[n] = function(self) assert(self == t) table.insert(self.log, n) end
                end
                return t
            end
            function Log(t) local s = table.concat(t.log, " ") t.log = {} return s end)");
    }
    void TearDown() override {
        // The player runs on the scheduler of the fixture's runtime, so it has to go before the
        // base class takes that down.
        player.reset();
        ServicesFixture::TearDown();
    }
    engine::LuaTablePtr Table(const std::string& global) { return app::Lua::lua()->GetTable(global); }
    // Each step moves the clock by a thirtieth of a second before the frame runs, so three frames
    // cover 0.1 s. With 0 neither the clock nor the player moves.
    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) {
            clock->Advance(1.0 / 30);
            player->RunFrame();
        }
    }
    std::unique_ptr<engine::Player> player;
};

TEST_F(ScriptUiTest, APanelCallsItsTableInTheEnginesOrderAndKeepsItsFirstTable) {
    engine::GameObject* node = engine::GameObject::Create("Bag");
    // Deactivated before the panel is added, so no lifecycle step runs before Init has given it a
    // table.
    node->SetActive(false);
    auto* panel = node->AddComponent<UILuaPanelFL>();
    app::Lua::Execute("P = Recorder({ignoreSafeArea = true}) Other = Recorder({ignoreSafeArea = false})");
    // Init also writes gameObject, transform and _self into the table, which is how scripts get
    // back to the panel and its node.
    panel->Init(Table("P"));
    panel->Init(Table("Other"));  // ignored
    // Other has no gameObject, so the refused second Init did not write into its table either.
    EXPECT_EQ(Eval("r = P.gameObject.name .. ' ' .. tostring(P.transform == P.gameObject.transform) .. ' ' .. "
                   "P._self.Name .. ' ' .. tostring(Other.gameObject)"),
              "Bag true Bag nil");
    EXPECT_EQ(Eval("r = Log(P)"), "");  // loaded panels start inactive
    node->SetActive(true);
    Frames(1);
    // Log returns the names since its last call and empties the list, so each check covers only
    // the steps just before it. The first activation shows the panel before it is prepared.
    EXPECT_EQ(Eval("r = Log(P)"), "OnShowing OnShowed OnPrepared OnPrepareEnd");
    node->SetActive(false);
    node->SetActive(true);
    Frames(1);
    // Preparing happens once: the second showing brings no OnPrepared or OnPrepareEnd.
    EXPECT_EQ(Eval("r = Log(P)"), "OnHiding OnHided OnShowing OnShowed");
    EXPECT_EQ(Eval("r = P._self:GetField('ignoreSafeArea')"), "true");
    // Destroying a visible panel hides it first, so the script gets its hiding steps before
    // OnDestroy.
    engine::DestroyImmediate(node);
    EXPECT_EQ(Eval("r = Log(P)"), "OnHiding OnHided OnDestroy");
    EXPECT_EQ(Eval("r = Log(Other)"), "");
}

TEST_F(ScriptUiTest, InitWantsABooleanIgnoreSafeAreaAndAPanelWithoutTableLogs) {
    engine::GameObject* node = engine::GameObject::Create("Shop");
    node->SetActive(false);
    auto* panel = node->AddComponent<UILuaPanelFL>();
    // A string would count as true in Lua, but Init insists on a boolean and throws.
    app::Lua::Execute("Q = Recorder({ignoreSafeArea = 'yes'})");
    EXPECT_THROW(panel->Init(Table("Q")), ArgumentError);
    EXPECT_EQ(Eval("r = Q.gameObject.name"), "Shop");  // the entries were stored first

    engine::GameObject* bare = engine::GameObject::Create("Bare");
    // Added to an active node and never given a table. The missing table is logged by the end of
    // the first frame, with the node's name.
    bare->AddComponent<UILuaPanelFL>();
    Frames(1);
    EXPECT_EQ(Logged("Lua panel table not found: Bare"), 1u);
}

TEST_F(ScriptUiTest, BeginLoadAndTweensWithoutACallbackActAsThePanelsOwnForms) {
    engine::GameObject* node = engine::GameObject::Create("Mail");
    auto* panel = node->AddComponent<UILuaPanelFL>();
    // A table without any lifecycle functions. The panel still works with it, and the last check
    // shows that nothing was logged as an error.
    app::Lua::Execute("M = {ignoreSafeArea = false, done = 0}");
    panel->Init(Table("M"));
    app::Lua::Execute(R"(
        local p = M._self
        p:BeginLoad(nil)
        p:BeginLoad(function(self) self.done = self.done + 1 end)
        M.plain = p:RunTweenAction(Tweens.Value(0, 1, 0.1, nil), nil)
        M.called = p:RunTweenAction(Tweens.Value(0, 2, 0.1, nil), function(self) self.done = self.done + 10 end))");
    Frames(1);
    // Of the two BeginLoad calls only the one with a function counts, and it gets the table as
    // self: done goes from 0 to 1.
    EXPECT_EQ(Eval("r = M.done"), "1");
    // Six frames have passed by then, 0.2 s in all, so both tweens of 0.1 s have ended.
    Frames(5);
    // The two calls returned 1 and 2. The second tween's callback added 10 to done, which makes
    // 11; the first had none to call.
    EXPECT_EQ(Eval("r = M.plain .. ' ' .. M.called .. ' ' .. M.done"), "1 2 11");
    EXPECT_EQ(Logged("Error"), 0u);
}

TEST_F(ScriptUiTest, ABridgeForwardsANodesLifeToTheTableItHasThen) {
    engine::GameObject* node = engine::GameObject::Create("Npc");
    auto* bridge = node->AddComponent<services::VantorLuaBridge>();
    app::Lua::Execute("B = Recorder()");
    // The bridge looks its table up at each step, so the enable that already happened is not made
    // up for and the log begins with OnObjectStart.
    bridge->SetLuaTable(Table("B"));  // after the enable that came with the adding
    Frames(1);
    node->SetActive(false);
    node->SetActive(true);
    // The node is active here, so it is disabled before it is destroyed and the log ends with both
    // steps.
    engine::DestroyImmediate(node);
    EXPECT_EQ(Eval("r = Log(B)"), "OnObjectStart OnObjectDisable OnObjectEnable OnObjectDisable OnObjectDestroy");
}

TEST_F(ScriptUiTest, ButtonPlugInsScaleEaseColourAndPlay) {
    engine::GameObject* art = engine::GameObject::Create("Art");
    // The press: towards 0.8 over 0.1 s, eased in and out with overshoot (curve 29).
    auto* anim = art->AddComponent<services::UIButtonAnimPlugin>();
    anim->OnPointerDown(0.8f, 0.1f, 29);
    Frames(0);
    // Half of the 0.1 s, so the curve is read at 0.5.
    clock->Advance(0.05);
    player->RunFrame();
    // The scale starts at 1 and moves by -0.2 times the curve's value. A value of 0.5 would give
    // 0.9.
    float half = 1 + (0.8f - 1) * engine::EaseValue(engine::Ease::InOutBack, 0.5f);
    EXPECT_NEAR(art->transform()->localScale().x, half, 0.02f);
    // Brings the total to 0.15 s, past the end of the tween, so the scale has settled at its
    // target.
    Frames(3);
    EXPECT_NEAR(art->transform()->localScale().y, 0.8f, 1e-4f);
    anim->OnPointerUp(1, 0.1f, 29);
    // Four frames are about 0.133 s, enough for the way back to 1. The checks read x, y and z in
    // turn, as the scale is meant to be uniform.
    Frames(4);
    EXPECT_NEAR(art->transform()->localScale().z, 1.0f, 1e-4f);
    anim->OnPointerDown(0.5f, 0.1f, 0);  // immediate
    // No frame has run since the call, so curve 0 must have set the scale at once, whatever the
    // duration given.
    EXPECT_EQ(art->transform()->localScale(), engine::Vector3(0.5f, 0.5f, 0.5f));

    // The label: the block's colour of the state; unknown states are normal.
    auto* label = art->AddComponent<engine::Text>();
    auto* text = art->AddComponent<services::UIButtonTextPlugin>();
    engine::ColorBlock block;
    block.normalColor = engine::Color(1, 0, 0, 1);
    block.highlightedColor = engine::Color(0, 1, 0, 1);
    block.pressedColor = engine::Color(0, 0, 1, 1);
    block.disabledColor = engine::Color(0, 0, 0, 1);
    const std::pair<int, engine::Color> states[] = {{0, block.normalColor},  {1, block.highlightedColor},
                                                    {2, block.pressedColor}, {3, block.disabledColor},
                                                    {7, block.normalColor},  {-1, block.normalColor}};
    // States 0 to 3 pick the four colours in the order normal, highlighted, pressed, disabled. 7
    // and -1 lie outside that range on either side.
    for (auto [state, want] : states) {
        text->OnStateChanged(state, label, block);
        EXPECT_EQ(label->color(), want) << "state " << state;
    }
    text->OnStateChanged(1, nullptr, block);  // no label: nothing

    // The sound: the clip once through the installed UI sound player, on press only.
    std::vector<engine::AudioClip*> played;
    // The player is replaced by one that notes the clip, so the test needs no real sound output.
    ui::UIAudioEx::SetPlayUIAudioAction([&](engine::AudioClip* c) { played.push_back(c); });
    auto* audio = art->AddComponent<services::UIButtonAudioPlugin>();
    engine::AudioClip* clip = engine::AudioClip::Create("tap", 1, 1, 8000);
    audio->OnPointerDown(clip);
    audio->OnPointerUp(clip);
    audio->DoPointerClick(clip);
    audio->OnPointerDown(nullptr);
    // Four calls, one sound: the release and the click play nothing, and a press without a clip is
    // ignored.
    EXPECT_EQ(played, std::vector<engine::AudioClip*>{clip});
    // The action refers to the local vector, so it must be taken out before the test returns.
    ui::UIAudioEx::SetPlayUIAudioAction(nullptr);
}

TEST_F(ScriptUiTest, EffectFunctionsUseTheFirstPlayableAndLogTheirTexts) {
    engine::GameObject* fx = engine::GameObject::Create("Glow");
    auto* first = fx->AddComponent<FakeEffect>();
    auto* second = fx->AddComponent<FakeEffect>();
    // The durations differ so that a read shows which of the two playables it came from.
    first->duration = 2;
    second->duration = 3;
    // Starts inactive, to tell the modes that wake the node from those that leave it as it is.
    fx->SetActive(false);
    engine::Transform* t = fx->transform();
    using engine::Variant;

    // Only Play and Resume wake the node.
    for (const char* mode : {"Stop", "Pause", "Skip"}) {
        EXPECT_TRUE(UIProxy::ChangeUIEffect(t, Variant(std::string(mode))));
        EXPECT_FALSE(fx->activeSelf()) << mode;
    }
    EXPECT_TRUE(UIProxy::ChangeUIEffect(t, Variant(std::string("Play"))));
    EXPECT_TRUE(fx->activeSelf());
    // The modes reach the first playable even while the node is inactive, and the second gets none
    // of them.
    EXPECT_EQ(first->calls, (std::vector<std::string>{"Stop", "Pause", "Skip", "Play"}));
    EXPECT_TRUE(second->calls.empty());
    EXPECT_TRUE(UIProxy::GetUIEffectBoolParam(t, Variant(std::string("IsPlaying"))));
    // The two flags are set against each other. The answer is false because only the first
    // playable is asked.
    first->paused = false;
    second->paused = true;
    EXPECT_FALSE(UIProxy::GetUIEffectBoolParam(t, Variant(std::string("IsPaused"))));

    EXPECT_EQ(UIProxy::GetUIEffectFloatParam(t, Variant(std::string("Duration"))), 2);
    // Setting a value reaches both playables, unlike the modes and reads above, which go by the
    // first.
    UIProxy::SetUIEffectFloatParam(t, Variant(std::string("Duration")), 5);
    EXPECT_EQ(first->duration, 5);
    EXPECT_EQ(second->duration, 5);

    // An unknown mode with an effect: -1 and the mode text, not the missing-component one.
    EXPECT_EQ(UIProxy::GetUIEffectFloatParam(t, Variant(std::string("Speed"))), -1);
    // Adds one line to the two from the float read before it, which makes the three counted below.
    EXPECT_FALSE(UIProxy::ChangeUIEffect(t, Variant(std::string("Rewind"))));
    EXPECT_EQ(Logged("The mode is Invalid"), 3u);  // once per playable for the float read
    EXPECT_EQ(Logged("have no component of EffectPlayer"), 0u);

    EXPECT_FALSE(UIProxy::ChangeUIEffect(t, Variant()));
    EXPECT_FALSE(UIProxy::ChangeUIEffect(nullptr, Variant(std::string("Play"))));
    EXPECT_EQ(UIProxy::GetUIEffectFloatParam(nullptr, Variant(std::string("Duration"))), -1);
    // The nil mode, the null transform for a change and the null transform for a float read each
    // log this text once.
    EXPECT_EQ(Logged("Some param is needed,but you forget!"), 3u);
    UIProxy::SetUIEffectFloatParam(t, Variant(), 1);
    EXPECT_FALSE(UIProxy::GetUIEffectBoolParam(nullptr, Variant(std::string("IsPlaying"))));
    // The float setter and the boolean read answer a missing argument with another text than the
    // functions above, so they are counted apart.
    EXPECT_EQ(Logged("Some param is Invalid!"), 2u);

    engine::GameObject* plain = engine::GameObject::Create("Plain");
    EXPECT_FALSE(UIProxy::ChangeUIEffect(plain->transform(), Variant(std::string("Play"))));
    // The text begins with the name of the node. This one has a valid transform and mode but no
    // playable.
    EXPECT_EQ(Logged("Plain have no component of EffectPlayer"), 1u);
}

// Takes the bones in order and stops at the first that already has the wanted distance. With 20,
// 5, 20 and a new distance of 5, the first becomes 5, the second has it already, and the third
// stays at 20.
TEST_F(ScriptUiTest, BoneDistanceStopsAtTheFirstBoneThatHasItAlready) {
    struct Case {
        std::vector<float> before;
        int set;
        std::vector<float> after;
    } cases[] = {
        {{20, 5, 20}, 5, {5, 5, 20}},
        {{5, 20, 20}, 5, {5, 20, 20}},  // the first has it: none changes
        {{20, 20}, 8, {8, 8}},
    };
    for (const Case& c : cases) {
        engine::GameObject* rig = engine::GameObject::Create("Rig");
        std::vector<render::DynamicBone*> bones;
        for (float d : c.before) {
            engine::GameObject* b = engine::GameObject::Create("Bone");
            // The bones are found as children of the rig, and the order they are attached in is
            // the order in which the distances are listed.
            b->transform()->SetParent(rig->transform(), false);
            bones.push_back(b->AddComponent<render::DynamicBone>());
            bones.back()->SetDistanceToObject(d);
        }
        EXPECT_TRUE(UIProxy::SetBoneObjDistance(rig->transform(), c.set));
        std::vector<float> after;
        for (auto* b : bones) after.push_back(b->DistanceToObject());
        EXPECT_EQ(after, c.after) << "set " << c.set;
        // This setter has no early stop: every bone gets the flag, also those the distance did not
        // reach.
        UIProxy::SetBoneDistantDisable(rig->transform(), true);
        for (auto* b : bones) EXPECT_TRUE(b->DistantDisable());
        engine::DestroyImmediate(rig);
    }
    EXPECT_FALSE(UIProxy::SetBoneObjDistance(nullptr, 1));
}

TEST_F(ScriptUiTest, CameraLessConversionsAreScriptErrorsAndSmallHelpersAnswerNil) {
    // The true given to string.find turns pattern matching off, so the message is searched for as
    // plain text. pcall returns false because the missing camera is raised as an error instead of
    // giving a default position.
    EXPECT_EQ(Eval("local ok, e = pcall(UI.UIWorldToScreenPos, Vector3.New(1, 2, 3)) r = tostring(ok) .. ' ' .. "
                   "tostring(string.find(e, 'no UICamera', 1, true) ~= nil)"),
              "false true");
    EXPECT_EQ(Eval("local ok, e = pcall(UI.WorldToUIPoint, Vector3.New(1, 2, 3)) r = tostring(ok) .. ' ' .. "
                   "tostring(string.find(e, 'no main camera manager', 1, true) ~= nil)"),
              "false true");
    // A search without a match gives nil and not an empty table, so scripts must test the result
    // before they loop over it.
    EXPECT_EQ(Eval("r = UI.GetComponentsInChildren(GameObject.Create('Box'), 'Image')"), "nil");
    EXPECT_EQ(Eval("called = false UI.RequestLoadSprite('', {}, function() called = true end) r = called"), "false");
    // Hides the node by a scale of 0 and leaves it active, so its components get no disable step.
    EXPECT_EQ(Eval("local n = GameObject.Create('S') UI.SetActiveByScale(n.transform, false) "
                   "r = tostring(n.transform.localScale.x) .. ' ' .. tostring(n.activeSelf)"),
              "0 true");
}

TEST_F(ScriptUiTest, TheUICameraBelowTheLauncherMapsScreenPointsForScriptsAndTheClickEffect) {
    engine::GameObject* app = engine::GameObject::Create("App");
    app->AddComponent<CoreFoundation::Launcher>();
    engine::GameObject* holder = engine::GameObject::Create("Cameras");
    // An extra level between the launcher and the camera, so the lookup has to go deeper than
    // direct children.
    holder->transform()->SetParent(app->transform(), false);
    engine::GameObject* cam = engine::GameObject::Create("UICamera");
    cam->transform()->SetParent(holder->transform(), false);  // found at any depth
    auto* c = cam->AddComponent<engine::Camera>();
    c->orthographic = true;
    // The orthographic size is half the visible height: 360 gives 720 units for 720 pixels.
    c->orthographicSize = 360;  // one world unit a pixel on the 1280 x 720 screen
    // The top right corner of the screen. With the camera at the origin it lies half a screen from
    // the centre: 1280 / 2 = 640 and 720 / 2 = 360.
    engine::Vector3 corner = UIProxy::UIScreenToWorldPos(engine::Vector3(1280, 720, 0));
    EXPECT_NEAR(corner.x, 640, 1e-3);
    EXPECT_NEAR(corner.y, 360, 1e-3);
    // Mapping the result back must give the pixel it came from.
    engine::Vector3 back = UIProxy::UIWorldToScreenPos(corner);
    EXPECT_NEAR(back.x, 1280, 1e-2);
    EXPECT_NEAR(back.y, 720, 1e-2);
    services::UIService ui;  // the click effect's mapping
    engine::Vector3 world;
    ASSERT_TRUE(ui.ScreenToWorldPos(engine::Vector2(1280, 720), world));
    // Compared exactly and not within a tolerance: scripts and the click effect must get the same
    // point.
    EXPECT_EQ(world, corner);
    // A destroyed camera is looked for again, and missing it is an error to scripts.
    engine::DestroyImmediate(cam);
    // The service answers a missing camera with false, while the script function throws. Callers
    // of the one test the result; scripts see an error.
    EXPECT_FALSE(ui.ScreenToWorldPos(engine::Vector2(1280, 720), world));
    EXPECT_THROW(UIProxy::UIScreenToWorldPos(engine::Vector3()), InvalidOperationError);
}

TEST_F(ScriptUiTest, ListCellsForwardTheirStepsToTheirTableUntilShutDown) {
    app::Lua::Execute(R"(
        function CellTable()
            local t = {log = {}}
            local function note(...) local parts = {} for i, v in ipairs({...}) do parts[i] = tostring(v) end
                table.insert(t.log, table.concat(parts, " ")) end
            function t:OnInitialize(node, index) assert(self == t) note("OnInitialize", node.name, index) end
            function t:BindData(index) note("BindData", index) end
            function t:OnSelect(selected, dataIndex) note("OnSelect", selected, dataIndex) end
            function t:OnClick(dataIndex) note("OnClick", dataIndex) end
            function t:OnLongPress(dataIndex) note("OnLongPress", dataIndex) end
            function t:ForcedRefresh(index, datas) note("ForcedRefresh", index, #datas, datas[2]) end
            return t
        end
        C = CellTable())");
    engine::GameObject* node = engine::GameObject::Create("Cell");
    auto* cell = node->AddComponent<services::UILuaListViewItem>();
    // Set before Initialize, as the cell passes its steps only to the table it has at that moment.
    cell->itemLuaTable = Table("C");
    cell->Initialize(nullptr, 2);
    EXPECT_TRUE(cell->BindData(3, false));
    // Returns true as well, so the result does not tell whether anything was bound again.
    EXPECT_TRUE(cell->BindData(3, false));  // the same index again: neither the base nor the script
    // The second argument forces the step for an unchanged index, which accounts for the second
    // "BindData 3" in the log.
    EXPECT_TRUE(cell->BindData(3, true));
    // The script gets a boolean instead of the number: 2 arrives as true and 1 as false, each with
    // the bound data index 3.
    cell->OnSelect(2);
    cell->OnSelect(1);
    cell->OnItemClickEventHandler();
    cell->OnLongPressEventHandler();
    // The values reach the script as a Lua table counted from 1, so datas[2] is "b" and its length
    // is 2.
    cell->ForcedRefresh(3, {engine::Variant("a"), engine::Variant("b")});
    EXPECT_EQ(Eval("r = table.concat(C.log, '; ')"),
              "OnInitialize Cell 2; BindData 3; BindData 3; OnSelect true 3; OnSelect false 3; OnClick 3; "
              "OnLongPress 3; ForcedRefresh 3 2 b");

    // Shut down, the cell forgets its table: the base steps still run, nothing reaches the script.
    app::Lua::Execute("C.log = {}");
    // Also lets go of the table, so the cell no longer refers to a script object after this.
    cell->ShutDown();
    EXPECT_EQ(cell->itemLuaTable, nullptr);
    // False now, since no script took the step, yet the base still stores the new index 4, as the
    // next check shows.
    EXPECT_FALSE(cell->BindData(4, false));
    EXPECT_EQ(cell->dataIndex(), 4);
    cell->OnSelect(2);
    cell->OnItemClickEventHandler();
    EXPECT_EQ(Eval("r = #C.log"), "0");
    // The scripts assign it again through the field.
    EXPECT_EQ(Eval("local cell = GameObject.Find('Cell'):GetComponent('UILuaListViewItem') cell.itemLuaTable = C "
                   "cell:BindData(5, false) r = table.concat(C.log, '; ') .. ' ' .. tostring(cell.itemLuaTable == C)"),
              "BindData 5 true");
}

TEST_F(ScriptUiTest, AFailedPanelLoadStillCallsBackWithTheTableAndNoPanel) {
    // LoadUI is served by a UIManager, so the scene needs one on a root node before the script
    // calls it.
    engine::GameObject* root = engine::GameObject::Create("UIRoot");
    root->AddComponent<engine::RectTransform>();
    root->AddComponent<ui::UIManager>();
    // The prefab does not exist. The callback still runs, before Eval returns, so a script waiting
    // for it is not left hanging; it must test the panel for nil.
    EXPECT_EQ(Eval("T = {ignoreSafeArea = false} "
                   "UI.LoadUI('Gone', 'Prefabs/UI/Panel/Gone.prefab', T, function(t, panel, data) "
                   "r = tostring(t == T) .. ' ' .. tostring(panel) .. ' ' .. tostring(data) end)"),
              "true nil nil");
    EXPECT_EQ(Logged("Gone load failed."), 1u);
    // No panel was created, so none was initialised with T and the entries that Init writes are
    // absent.
    EXPECT_EQ(Eval("r = T.gameObject"), "nil");
}

}  // namespace
