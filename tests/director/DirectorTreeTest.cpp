// The node tree: discovery, caching by optimisation, priority keys, targets and the features
// timeline (dependents, batches, blend weights, keyframes, actor tracks).
#include "DirectorFixture.h"

#include "director/DirectorAction.h"
#include "director/DirectorClip.h"
#include "director/DirectorEventClip.h"
#include "director/DirectorGroup.h"
#include "director/DirectorTrack.h"
#include "engine/curves/AnimationCurve.h"
#include "engine/curves/Gradient.h"
#include "render/PostProcessEffects.h"

namespace directortest {
namespace {

// Builds director trees in two ways, node by node in code or from prefab text, and compares their
// sort keys, cached children, targets and trace lines with exact values. Hand-built trees start
// under an inactive root, and activating it initialises and optimises them, after which keys and
// children come from a cache. Timeline tests call Play, set a time with Goto, and let Frame
// process the jump; Take then hands over the lines logged since the last Take. A Take just before
// Frame therefore limits the comparison to that one frame. The last part reads and rewrites prefab
// text to compare both outputs.
class TreeTest : public DirectorFixture {
protected:
    // player > group > ... (levels - 1 nested groups) > track > clip, each the `at`-th child of its
    // parent (earlier siblings are plain nodes).
    engine::GameObject* Chain(int groups, int at = 0) {
        auto* root = engine::GameObject::Create("root");
        root->SetActive(false);  // built before it wakes
        root->AddComponent<DirectorPlayer>();
        engine::Transform* parent = root->transform();
        // Captures parent by reference and moves it down to the new node, so successive calls nest
        // instead of making siblings. The pads go in first: with at = 1 one pad takes index 0 and
        // the named node index 1.
        auto add = [&](const char* name) {
            for (int i = 0; i < at; ++i) engine::GameObject::Create("pad")->transform()->SetParent(parent, false);
            auto* n = engine::GameObject::Create(name);
            n->transform()->SetParent(parent, false);
            parent = n->transform();
            return n;
        };
        // The track sits one level below the last group, so Chain(4) gives a track key of five
        // levels and Chain(5) one of six.
        for (int g = 0; g < groups; ++g) add("group")->AddComponent<DirectorGlobalGroup>();
        add("track")->AddComponent<DirectorGlobalTrack>();
        add("clip")->AddComponent<DirectorTraceClip>();
        return root;
    }
    static DirectorTraceClip* Clip(engine::GameObject* root) {
        // The flag makes the search reach inactive objects too, since a chain stays asleep until
        // the test activates its root.
        return root->GetComponentInChildren<DirectorTraceClip>(true);
    }
};

TEST_F(TreeTest, KeysPutTheOutermostLevelAtTheTopAndASixthLevelGivesZeroWithOneException) {
    // Three groups + track + clip's parent chain: the track's key has 4 levels.
    engine::GameObject* four = Chain(3, 1);
    four->SetActive(true);
    auto* track = four->GetComponentInChildren<DirectorTrack>(true);
    const uint32_t v = 62;  // every node is its parent's second child
    // Each level fills six bits with 63 minus its sibling index, starting at bit 20 and going down
    // by six. Index 1 gives 62, placed at bits 20, 14 and 8 for the three groups and at bit 2 for
    // the track.
    EXPECT_EQ(track->Priority(), (v << 20) | (v << 14) | (v << 8) | (v << 2));
    // A clip's own field is always ORed in at bit 8, which the third group already fills in this
    // deep tree. Forward, 62 | 62 stays 62; backward the field is the plain index, and 62 | 1
    // makes 63.
    EXPECT_EQ(Clip(four)->Priority(), (v << 8) | track->Priority());
    EXPECT_EQ(Clip(four)->BackwardPriority(), (1u << 8) | track->Priority());

    engine::GameObject* five = Chain(4);
    five->SetActive(true);
    // The fifth level has only two bits left below bit 2, so just the top two bits of its field
    // survive: 63 >> 4 = 3. Together the five levels still give a full key without a message.
    EXPECT_EQ(five->GetComponentInChildren<DirectorTrack>(true)->Priority(),
              (63u << 20) | (63u << 14) | (63u << 8) | (63u << 2) | 3u);
    EXPECT_EQ(Logged("Max level"), 0u);

    engine::GameObject* six = Chain(5);
    six->SetActive(true);
    auto* deep = six->GetComponentInChildren<DirectorTrack>(true);
    EXPECT_EQ(deep->Priority(), 0u);  // cached at optimisation
    const size_t logged = Logged("X:Max level is 5.");
    EXPECT_GT(logged, 0u);
    // GetPriority works the key out again and so logs once more, while Priority above returned the
    // stored 0 silently.
    EXPECT_EQ(deep->GetPriority(), 0u);
    EXPECT_EQ(Logged("X:Max level is 5."), logged + 1);  // one per computation
}

// Uses a two-level tree, so the track's key ends at bit 14 and the clip field at bit 8 stands
// alone. Forward the field is 63 - index, which runs out at index 63; from 64 on it must stay 0,
// because an unsigned 63 - 64 would wrap and spill into the track's bits.
TEST_F(TreeTest, SiblingsBeyondTheSixBitFieldAddNothingToTheirKey) {
    auto* root = engine::GameObject::Create("root");
    root->SetActive(false);
    root->AddComponent<DirectorPlayer>();
    auto* g = engine::GameObject::Create("g");
    g->transform()->SetParent(root->transform(), false);
    g->AddComponent<DirectorGlobalGroup>();
    auto* t = engine::GameObject::Create("t");
    t->transform()->SetParent(g->transform(), false);
    auto* track = t->AddComponent<DirectorGlobalTrack>();
    std::vector<DirectorTraceClip*> clips;
    for (int i = 0; i < 70; ++i) {
        auto* n = engine::GameObject::Create("c");
        n->transform()->SetParent(t->transform(), false);
        clips.push_back(n->AddComponent<DirectorTraceClip>());
    }
    root->SetActive(true);
    const uint32_t p = track->Priority();
    EXPECT_EQ(clips[63]->Priority(), p);  // 63 - 63
    EXPECT_EQ(clips[64]->Priority(), p);  // beyond: 0, never a borrow into the track's bits
    EXPECT_EQ(clips[69]->BackwardPriority(), p);
    EXPECT_EQ(clips[62]->BackwardPriority(), (62u << 8) | p);
}

// Changes the same tree before and after activation. Before it, a new track and a new sibling
// order show up in the next query; after it, the stored children and keys stay as they were
// although the hierarchy moves on.
TEST_F(TreeTest, BeforeOptimisationEveryQueryRescansAfterItTheCacheHolds) {
    engine::GameObject* root = Chain(1);  // not woken: not optimised
    auto* group = root->GetComponentInChildren<DirectorGroup>(true);
    group->Initialize(root->GetComponent<DirectorPlayer>(), nullptr);  // linked, not optimised
    auto* extra = engine::GameObject::Create("extra");
    extra->transform()->SetParent(group->gameObject()->transform(), false);
    extra->AddComponent<DirectorGlobalTrack>();
    EXPECT_EQ(group->Children().size(), 2u);
    // Pushes the original track to index 1, so its field at bit 14 drops from 63 to 62.
    extra->transform()->SetSiblingIndex(0);
    auto* track = Child(root, "group/track")->GetComponent<DirectorTrack>();
    EXPECT_EQ(track->Priority(), (63u << 20) | (62u << 14));

    root->SetActive(true);  // wakes: initialised and optimised
    EXPECT_TRUE(track->Optimized());
    // The original track is now the first sibling again and a fresh computation would give 63 <<
    // 14. The checks below still expect 62, and extra still first in the child list, which proves
    // that the cache answers.
    extra->transform()->SetAsLastSibling();
    engine::GameObject::Create("late")->transform()->SetParent(group->gameObject()->transform(), false);
    EXPECT_EQ(group->Children().size(), 2u);
    EXPECT_EQ(track->Priority(), (63u << 20) | (62u << 14));
    EXPECT_EQ(group->Children()[0].get()->gameObject(), extra);
}

// The higher key runs first, and one track step outweighs the whole clip field. Here x is the
// third child of the first track, 63 << 14 | 61 << 8, and y the first child of the second, 62 <<
// 14 | 63 << 8. A track step is worth 16384, while a clip field reaches at most 63 << 8 = 16128,
// so x leads in both directions.
TEST_F(TreeTest, EveryEventOfAnEarlierTrackSortsBeforeThoseOfALaterOneAtTheSameTime) {
    DirectorPlayer* p = Load(R"({"format": "vantor-prefab", "version": 1, "objects": [{"name": "t", "components": [
      {"type": "DirectorPlayer", "fields": {"autoPlay": false, "stopMethod": "Nothing"}}], "children": [
      {"name": "g", "components": [{"type": "DirectorGlobalGroup"}], "children": [
        {"name": "one", "components": [{"type": "DirectorGlobalTrack"}], "children": [
          {"name": "pad"}, {"name": "pad"},
          {"name": "x", "components": [{"type": "DirectorTraceAction", "fields": {"label": "x", "firetime": 0.5}}]}]},
        {"name": "two", "components": [{"type": "DirectorGlobalTrack"}], "children": [
          {"name": "y", "components": [{"type": "DirectorTraceAction", "fields": {"label": "y", "firetime": 0.5}}]}]}]}]}]})");
    p->Play();
    p->Goto(1);
    Frame();
    EXPECT_EQ(Take(), (Lines{"x:Trigger", "x:Caching", "y:Trigger", "y:Caching"}));
    p->Goto(0);
    Frame();
    EXPECT_EQ(Take(), (Lines{"x:Restoring", "x:Reverse", "y:Restoring", "y:Reverse"}));
}

TEST_F(TreeTest, TheFeaturesTimelineQueuesDependentsThatSortAtOrAfterTheirMaster) {
    DirectorPlayer* p = Load(DemoPrefab("TraceFeatures"));
    EXPECT_EQ(p->Groups().size(), 2u);  // HeroNode carries no timeline component
    p->Play();
    p->Goto(1.25f);
    // Drops what Play logged, so the lines checked below come from the single frame that jumps to
    // 1.25.
    Take();
    Frame();
    Lines lines = Take();
    // Looks for presence only; the order of the lines is not checked in this test.
    auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    EXPECT_TRUE(has("master:Enter"));
    EXPECT_TRUE(has("dep:Enter"));  // in a batch (never ticked), its key above the master's
    EXPECT_TRUE(has("dep:Stay 0.5 w1"));  // processed at the master's enter time
    EXPECT_FALSE(has("lateDep:Enter"));  // its key is below the master's
}

TEST_F(TreeTest, BlendWeightsAndKeyframesOnTheWayThroughAndBack) {
    DirectorPlayer* p = Load(DemoPrefab("TraceFeatures"));
    p->Play();
    Take();
    std::vector<std::string> blend, keys;
    // The path passes the clip's end and then returns through 0.5 and 0.1, so both directions can
    // be compared at equal times. The weights fit a ramp of 0.25 s: 0.1 / 0.25 = 0.4. Near the end
    // (1 - 0.9) / 0.25 prints as 0.4000001 in float, and since whole strings are compared that
    // rounding is part of the expected text.
    for (float t : {0.1f, 0.5f, 0.9f, 1.5f, 0.5f, 0.1f}) {
        p->Goto(t);
        Frame();
        for (const std::string& l : Take()) {
            // rfind with start position 0 can match only at the front, so this is a starts-with
            // test.
            if (l.rfind("blend:Stay", 0) == 0) blend.push_back(l);
            if (l.rfind("keys:Key", 0) == 0) keys.push_back(l);
        }
    }
    EXPECT_EQ(blend, (Lines{"blend:Stay 0.1 w0.4", "blend:Stay 0.5 w1", "blend:Stay 0.9 w0.4000001", "blend:Stay 1 w0",
                            "blend:Stay 0.5 w1", "blend:Stay 0.1 w0.4"}));
    // Sorted on initialisation (authored 0.6, 0.2): 0.2 from 0.5 on, 0.6 from 0.9; left at the exit,
    // and stepped through backwards after the reverse enter.
    EXPECT_EQ(keys, (Lines{"keys:Key+ 0.2", "keys:Key- 0.2", "keys:Key+ 0.6", "keys:Key- 0.6", "keys:Key+ 0.6",
                           "keys:Key- 0.6", "keys:Key+ 0.2"}));
}

TEST_F(TreeTest, GetWeightCases) {
    struct Case {
        float in, out, time, weight;
    };
    // Both blend times are shares of the 2 s duration, not seconds. In 0.5 ramps over the first
    // second, so time 0.5 weighs 0.5; out 0.5 starts falling at 1 s, so 1.5 weighs (2 - 1.5) / (2
    // - 1) = 0.5. In 0 and out 1 mean no ramp: weight 1 at both ends inclusive, and 0 just outside
    // them.
    const Case cases[] = {
        {0, 1, 0, 1},          {0, 1, 2, 1},          {0, 1, 2.01f, 0},     {0, 1, -0.01f, 0},
        {0.5f, 1, 0.5f, 0.5f}, {0, 0.5f, 1.5f, 0.5f}, {0.25f, 0.75f, 1, 1},
    };
    // Stands alone without node, track or player: the weight needs only the duration and the two
    // blend times.
    DirectorBlendClip clip;
    clip.duration = 2;
    for (const Case& c : cases) {
        clip.blendInTime = c.in;
        clip.blendOutTime = c.out;
        EXPECT_FLOAT_EQ(clip.GetWeight(c.time), c.weight) << c.in << " " << c.out << " " << c.time;
    }
}

TEST_F(TreeTest, BatchChildrenRunInARowWithTheirOwnSelfTimes) {
    DirectorPlayer* p = Load(DemoPrefab("TraceFeatures"));
    p->Play();
    p->Goto(1.95f);
    Take();
    Frame();
    Lines forward;
    // One jump carries lateDep through its whole life, so enter, caching, stay and exit come from
    // the same frame, with the stay at its full self time of 1. Only the last four lines are
    // compared, which leaves open how often dep ran before them.
    for (const std::string& l : Take())
        if (l.rfind("dep:", 0) == 0 || l.rfind("lateDep:", 0) == 0) forward.push_back(l);
    // dep was entered with its master first; its batch then runs it again in a row.
    EXPECT_EQ(std::vector<std::string>(forward.end() - 4, forward.end()),
              (Lines{"lateDep:Enter", "lateDep:Caching", "lateDep:Stay 1 w1", "lateDep:Exit"}));
    p->Goto(0);
    Frame();
    Lines back;
    for (const std::string& l : Take())
        if (l.rfind("lateDep:", 0) == 0) back.push_back(l);
    // The way back mirrors it: the stay lands on self time 0, and the cached state is restored
    // before the reverse exit.
    EXPECT_EQ(back, (Lines{"lateDep:ReverseEnter", "lateDep:Stay 0 w1", "lateDep:Restoring", "lateDep:ReverseExit"}));
}

TEST_F(TreeTest, AnActorTrackHoldsTheScreenPassesWhilePlayingAndAnActorGroupItsTarget) {
    DirectorPlayer* p = Load(DemoPrefab("TraceFeatures"));
    auto* track = p->gameObject()->GetComponentInChildren<DirectorActorTrack>();
    EXPECT_EQ(track->Target(), Child(p->gameObject(), "HeroNode")->transform());
    p->Play();
    // A second Play while already playing must not take another reference, or the single Stop
    // below would leave the counts at 1.
    p->Play();
    EXPECT_EQ(render::ScreenRefract::RefCount(), 1);
    EXPECT_EQ(render::ScreenGlow::RefCount(), 1);
    p->Stop();
    EXPECT_EQ(render::ScreenRefract::RefCount(), 0);
    EXPECT_EQ(render::ScreenGlow::RefCount(), 0);
    // Items of a global group have no target; a destroyed target reads as none after a refresh.
    EXPECT_EQ(p->gameObject()->GetComponentInChildren<DirectorTraceClip>()->Target(), nullptr);
    // The track resolved its target earlier, so Refresh has to resolve it again before the loss
    // shows.
    engine::DestroyImmediate(Child(p->gameObject(), "HeroNode"));
    p->Refresh();
    EXPECT_EQ(track->Target(), nullptr);
}

// The event clip and event action get no agents and have no check of their own; the test only
// needs the timeline to run through them. The detach item sits beside them on the same track.
TEST_F(TreeTest, EventItemsWithoutAgentsDoNothingAndTheDetachItemCallsItsService) {
    auto* root = engine::GameObject::Create("root");
    root->SetActive(false);
    auto* p = root->AddComponent<DirectorPlayer>();
    p->autoPlay = false;
    auto* g = engine::GameObject::Create("g");
    g->transform()->SetParent(root->transform(), false);
    g->AddComponent<DirectorGlobalGroup>();
    auto* t = engine::GameObject::Create("t");
    t->transform()->SetParent(g->transform(), false);
    t->AddComponent<DirectorGlobalTrack>();
    for (int i = 0; i < 3; ++i) engine::GameObject::Create("i")->transform()->SetParent(t->transform(), false);
    t->transform()->GetChild(0)->gameObject()->AddComponent<DirectorEventClip>();
    t->transform()->GetChild(1)->gameObject()->AddComponent<DirectorEventAction>();
    t->transform()->GetChild(2)->gameObject()->AddComponent<DirectorDetachBindNode>()->SetFiretime(0.5f);
    root->SetActive(true);
    // Both rounds aim past the 0.5 firetime, first at 2 and then at 1, yet the service's message
    // is expected exactly once in total.
    p->Play();
    p->Goto(2);
    Frame();
    p->Play();
    p->Goto(1);
    Frame();
    EXPECT_EQ(Logged("[Services] effects (detach bind node) is not built yet: DetachBindNode does nothing"), 1u);
    EXPECT_TRUE(nullServices.detach.used());
}

// Compares the writer with itself, not with the authored text, whose layout may differ: write,
// parse that, write again, and both outputs must match.
TEST_F(TreeTest, APrefabWrittenAndReadBackWritesTheSameText) {
    for (const char* name : {"Trace", "TraceFeatures"}) {
        engine::SceneContent c = engine::SceneFile::Parse(DemoPrefab(name), name);
        engine::GameObject* roots[] = {c.roots[0]};
        std::string once = engine::SceneFile::Write(roots, name, engine::SceneFile::kPrefabFormat);
        engine::SceneContent again = engine::SceneFile::Parse(once, name);
        engine::GameObject* roots2[] = {again.roots[0]};
        EXPECT_EQ(engine::SceneFile::Write(roots2, name, engine::SceneFile::kPrefabFormat), once) << name;
        // Guards the comparison above, which would also pass if the writer left the field out both
        // times.
        EXPECT_NE(once.find("\"dependents\""), std::string::npos);
    }
}

}  // namespace
}  // namespace directortest

namespace directortest {
namespace {

// A library item's curve and gradient, as timeline content stores them.
class CurveItem : public DirectorClip {
    // Also has to declare Bind, since the class body names no such member and its definition
    // follows outside the namespace.
    VANTOR_OBJECT(CurveItem, DirectorClip)
public:
    std::shared_ptr<engine::AnimationCurve> curve;
    std::shared_ptr<engine::Gradient> colors;
};

TEST_F(TreeTest, CurvesWithTangentsAndWrapModesAndGradientsReadAndWriteBack) {
    // The type and field names in this text must match the strings registered at the end, or the
    // item cannot be found and filled.
    const std::string text =
        R"({"format": "vantor-prefab", "version": 1, "objects": [{"id": 1, "name": "c", "components": [
      {"type": "DirectorTreeTestCurveItem", "fields": {
        "curve": {"keys": [[0, 0, 0, 2], [1, 1, 0.5, 0]], "preWrapMode": "Loop", "postWrapMode": "PingPong"},
        "colors": {"colorKeys": [[1, 0, 0, 0], [0, 0, 1, 1]], "alphaKeys": [[1, 0], [0.5, 1]]}}}]}]})";
    engine::SceneContent c = engine::SceneFile::Parse(text, "curve.prefab");
    auto* item = c.roots[0]->GetComponent<CurveItem>();
    // Stops here when the component, curve or gradient was not read, as the lines below go through
    // all three pointers.
    ASSERT_TRUE(item && item->curve && item->colors);
    EXPECT_EQ(item->curve->postWrapMode, engine::WrapMode::PingPong);
    // The keys span 0 to 1, so ping-pong folds 1.5 back to 2 - 1.5 = 0.5.
    EXPECT_FLOAT_EQ(item->curve->Evaluate(1.5f), item->curve->Evaluate(0.5f));  // ping-pong after the end
    // Alpha keys are value first, then time: 1 at time 0 and 0.5 at time 1, so halfway gives 0.75.
    EXPECT_NEAR(item->colors->Evaluate(0.5f).a, 0.75f, 1e-5);
    engine::GameObject* roots[] = {c.roots[0]};
    std::string once = engine::SceneFile::Write(roots, "c", engine::SceneFile::kPrefabFormat);
    engine::SceneContent again = engine::SceneFile::Parse(once, "again.prefab");
    engine::GameObject* roots2[] = {again.roots[0]};
    EXPECT_EQ(engine::SceneFile::Write(roots2, "c", engine::SceneFile::kPrefabFormat), once);
}

}  // namespace
}  // namespace directortest

// Must stay in this source file: CurveItem lives in an unnamed namespace and can be named as
// directortest::CurveItem only here.
VANTOR_DEFINE_TYPE(directortest::CurveItem, "DirectorTreeTestCurveItem")
void directortest::CurveItem::Bind(vantor::engine::ClassBuilder<CurveItem>& b) {
    b.Field("curve", &CurveItem::curve).Field("colors", &CurveItem::colors);
}
VANTOR_TEST_TYPES(directortest::CurveItem);
