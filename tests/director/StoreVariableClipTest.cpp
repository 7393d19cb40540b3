// The variable store items on a player whose "Director" store holds the variables they write:
// values put back on reverse and stop (pre-enter or play-start value), sampled clips, times,
// distances, conditions, agents and getter bindings.
#include "ItemsFixture.h"

#include "director/items/StoreVariableClip.h"

namespace directortest {
namespace {

// The store: 1 "count" int 5, 2 "f" float 0, 3 "flag" bool false, 4 "obj" object none.
const char* kStore = R"("dataSource": {"uniqueIndex": 4,
    "namedInfoList": [{"id": 1, "name": "count"}, {"id": 2, "name": "f"}, {"id": 3, "name": "flag"}, {"id": 4, "name": "obj"}],
    "intList": [{"id": -1, "value": 5}], "floatList": [{"id": -2, "value": 0}], "boolList": [{"id": -3, "value": false}],
    "objectList": [{"id": -4}]}, )";

// Link(1) points at variable 1, "count", in the store of object 2, which is the player itself.
std::string Link(int id) { return R"({"id": )" + std::to_string(id) + R"(, "database": {"ref": 2}})"; }

class StoreTest : public ItemsFixture {
protected:
    // The store is spliced into the player's own fields. With `restore` true the field is left
    // out, so the player's default applies; only false is written explicitly. "Far" sits at (3, 4,
    // 0), 5 units from the origin, for the distance test.
    DirectorPlayer* LoadStore(const std::string& items, bool restore = true) {
        TimelineText t;
        t.playerFields = std::string(kStore) + (restore ? "" : R"("restore": false, )");
        t.globalItems = items;
        t.nodes = R"({"id": 40, "name": "Far", "transform": {"id": 41, "position": [3, 4, 0]}})";
        return Load(t);
    }
    template <class V>
    std::shared_ptr<V> Var(DirectorPlayer* p, const char* name) {
        // The cast gives null when the stored variable has another type, so V has to match the
        // list the variable comes from, such as NInt for an entry of intList.
        return std::dynamic_pointer_cast<V>(p->GetVariable(name));
    }
    int Count(DirectorPlayer* p) { return Var<CoreFoundation::NInt>(p, "count")->Value(); }
    float F(DirectorPlayer* p) { return Var<CoreFoundation::NFloat>(p, "f")->Value(); }
};

// "count" is 5 at play start and 7 when the clip enters; the clip writes 9.
TEST_F(StoreTest, AValueStoreKeepsItsValueAndStopOrReverseGivesTheEarlierOneBack) {
    // Reversing gives back 7, the value before the clip entered, whatever the player's setting.
    // Stopping gives 7 when the player restores and 5, the value at play start, when it does not.
    struct Case {
        bool playerRestores;
        bool reverse;
        int after;
    } cases[] = {{true, false, 7}, {false, false, 5}, {true, true, 7}, {false, true, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.playerRestores << c.reverse);
        DirectorPlayer* p = LoadStore(
            Item("store", "StoreInt",
                 R"("firetime": 0.5, "duration": 0.25, "variable": )" + Link(1) + R"(, "value": {"value": 9})"),
            c.playerRestores);
        p->Play();
        // This has to come after Play() and before the clip's firetime. Set before Play(), 7 would
        // be the play-start value as well, and the two kinds of restore could not be told apart.
        Var<CoreFoundation::NInt>(p, "count")->set_Value(7);
        JumpTo(p, 1);
        EXPECT_EQ(Count(p), 9);  // left forward, restore off: kept
        // 0.25 lies before the firetime of 0.5, so the jump runs backwards through the whole clip
        // and out of its start.
        if (c.reverse) JumpTo(p, 0.25f);
        else p->Stop();
        EXPECT_EQ(Count(p), c.after);
        p->Stop();
        // The next case loads a fresh timeline, so this one is switched off first.
        root->SetActive(false);
    }
}

TEST_F(StoreTest, ASampledStoreSamplesAtTheNormalisedTimeAndAtOneForNoLength) {
    // The keys form a straight line from 0 to 10 with slope 10, so a sample at normalised time t
    // is simply 10 * t.
    const std::string ramp =
        R"("value": {"sValue": {"type": "Curve", "curve1": {"keys": [[0, 0, 10, 10], [1, 10, 10, 10]]}}})";
    DirectorPlayer* p = LoadStore(
        Item("ramp", "StoreFloat", R"("firetime": 0.5, "duration": 2, "variable": )" + Link(2) + ", " + ramp) + "," +
        Item("snap", "StoreInt",
             R"("firetime": 0, "duration": 0, "variable": )" + Link(1) + R"(, "value": {"value": 1})"));
    // Time 1.5 is 1 s into a clip of 2 s, which samples the curve at 0.5 and gives 5.
    PlayTo(p, 1.5f);
    EXPECT_FLOAT_EQ(F(p), 5.0f);  // self time 1 of 2
    p->Stop();
    root->SetActive(false);

    DirectorPlayer* q = LoadStore(
        Item("flat", "StoreFloat", R"("firetime": 0.5, "duration": 0, "variable": )" + Link(2) + ", " + ramp));
    // A clip without length reads the curve at 1 and stores 10; reading it at 0 would leave the
    // variable at 0.
    PlayTo(q, 1);
    EXPECT_FLOAT_EQ(F(q), 10.0f);
}

TEST_F(StoreTest, StoreTimeWithoutReverseKeepsTheLastTimeWritten) {
    // With reverse on, going back returns f to the store's initial 0. With it off, the 0.25
    // written on the way back stays.
    for (bool reverse : {true, false}) {
        SCOPED_TRACE(reverse);
        DirectorPlayer* p = LoadStore(Item("time", "StoreTime",
                                           R"("firetime": 0.5, "duration": 1, "variable": )" + Link(2) +
                                               R"(, "reverse": {"value": )" + (reverse ? "true" : "false") + "}"));
        PlayTo(p, 0.75f);
        EXPECT_FLOAT_EQ(F(p), 0.75f);
        JumpTo(p, 0.25f);
        EXPECT_FLOAT_EQ(F(p), reverse ? 0.0f : 0.25f);  // the reverse pass's stay wrote the player's time
        p->Stop();
        root->SetActive(false);
    }
}

TEST_F(StoreTest, StoreDistanceNeedsBothTransformsAndRestores) {
    for (bool resolved : {true, false}) {
        SCOPED_TRACE(resolved);
        // An empty object leaves the target unset, and the clip must then write nothing.
        const std::string target = resolved ? R"({"uObject": {"ref": 41}})" : "{}";
        DirectorPlayer* p =
            LoadStore(Item("dist", "StoreDistance",
                           R"("firetime": 0.5, "duration": 1, "variable": )" + Link(2) +
                               R"(, "srcTransform": {"uObject": {"ref": 31}}, "targetTransform": )" + target));
        // No distance can be -1, so this value marks a variable the clip has not touched, and it
        // also differs from the store's initial 0.
        Var<CoreFoundation::NFloat>(p, "f")->set_Value(-1);
        PlayTo(p, 0.75f);
        EXPECT_FLOAT_EQ(F(p), resolved ? 5.0f : -1.0f);
        JumpTo(p, 0.25f);
        // The resolved case gets here by restoring -1 over 5, the other by not having written at
        // all.
        EXPECT_FLOAT_EQ(F(p), -1.0f);
        p->Stop();
        root->SetActive(false);
    }
}

TEST_F(StoreTest, ConditionAndAgentObjectWriteThroughTheLinkAndGiveTheOldValueBack) {
    DirectorPlayer* p =
        LoadStore(Item("cond", "StoreCondition", R"("firetime": 0.5, "duration": 1, "variable": )" + Link(3)) + "," +
                  Item("agent", "StoreAgentObject",
                       R"("firetime": 0.5, "variable": )" + Link(4) + R"(, "agentObject": {"uObject": {"ref": 40}})"));
    // The variables are fetched once before playing and read throughout, so the clips must write
    // into these same objects for the checks to pass.
    auto flag = Var<CoreFoundation::NBool>(p, "flag");
    auto obj = Var<CoreFoundation::NObject>(p, "obj");
    PlayTo(p, 0.75f);
    EXPECT_TRUE(flag->Value());  // the default condition holds
    EXPECT_EQ(obj->Value().get(), Node("Far"));
    JumpTo(p, 0.25f);
    EXPECT_FALSE(flag->Value());
    EXPECT_EQ(obj->Value().get(), nullptr);
}

TEST_F(StoreTest, StoreValueRunsOnlyItsEnabledGetters) {
    // The getter reads PlaybackTime from the player, object 2, and its return value is linked to
    // variable 2, "f".
    const std::string getter = R"({"list": [{"targetUObject": {"ref": 2}, "propertyName": "PlaybackTime",
        "returnValue": {"id": 2, "database": {"ref": 2}, "value": {"type": "Float"}}}]})";
    for (const char* enable : {"", R"("enable": false, )", R"("enable": true, )"}) {
        SCOPED_TRACE(enable);
        // substr(1) drops the getter's opening brace, because the brace before the enable field
        // already opens the object. The result reads {"enable": true, "list": [...]}. With an
        // empty string the whole stay field is omitted.
        const std::string stay =
            std::string(enable).empty() ? "" : R"(, "stay": {)" + std::string(enable) + getter.substr(1);
        DirectorPlayer* p = LoadStore(Item("value", "StoreValue", R"("firetime": 0.5, "duration": 1)" + stay));
        Var<CoreFoundation::NFloat>(p, "f")->set_Value(-1);
        PlayTo(p, 0.75f);
        // Only the enabled getter replaces -1, and it stores the player's time of 0.75. A missing
        // list and a disabled one both leave the marker in place.
        EXPECT_FLOAT_EQ(F(p), std::string(enable).find("true") != std::string::npos ? 0.75f : -1.0f);
        p->Stop();
        root->SetActive(false);
    }
}

}  // namespace
}  // namespace directortest
