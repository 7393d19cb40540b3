#include <map>

#include "WorldFixture.h"
#include "engine/render/Camera.h"
#include "engine/scene/Lifecycle.h"
#include "world/AoiManager.h"
#include "world/ObjectManager.h"
#include "world/WorldServices.h"

namespace worldtest {
namespace {

// The registry as the area of interest sees it: objects by game id and the show requests made.
class FakeProvider : public IObjectProvider {
public:
    void ForEach(const std::function<void(BaseObject*)>& f) override {
        for (auto& r : objects)
            if (BaseObject* o = r.get()) f(o);
    }
    BaseObject* GetObjectByGameID(int64_t id) override {
        for (auto& r : objects)
            if (BaseObject* o = r.get(); o && o->ObjectGuid == id) return o;
        return nullptr;
    }
    void RequestShowObject(int64_t id, bool show) override {
        requests += (requests.empty() ? "" : " ") + std::to_string(id) + (show ? "+" : "-");
    }
    std::string Take() { return std::exchange(requests, ""); }
    std::vector<engine::Ref<BaseObject>> objects;
    std::string requests;
};

// Two type slots: npcs [1000, 2000) and players [2000, 3000); a main camera at the origin looking
// along +z; the local player as base object.
class Aoi : public WorldFixture {
protected:
    void SetUp() override {
        WorldFixture::SetUp();
        aoi.Init(&provider, 2);
        aoi.LimitPolicy->InitGameIdTypeRanges(0, 1000, 2000);
        aoi.LimitPolicy->InitGameIdTypeRanges(1, 2000, 3000);
        auto* node = engine::GameObject::Create("Main");
        node->set_tag("MainCamera");
        cam = node->AddComponent<engine::Camera>();
        base = Made("player");
        base->ObjectGuid = 1;
        base->IsObjectScriptReady = true;
    }
    void TearDown() override { WorldFixture::TearDown(); }
    // A script-ready object of that id at the viewport point (x, y), `depth` in front of the camera.
    BaseObject* At(int64_t id, float x, float y, float depth = 10) {
        BaseObject* o = Made();
        o->ObjectGuid = id;
        o->IsObjectScriptReady = true;
        o->SetDataPosition(cam->ViewportToWorldPoint({x, y, depth}));
        provider.objects.emplace_back(o);
        return o;
    }
    // The manager's frame step with the real-time clock at `t`.
    void Frame(double t) {
        clock->Advance(t - engine::Time::realtimeSinceStartupAsDouble());
        aoi.Update(float(t));
    }
    ObjectLimitInfo& Slot(int i) { return *aoi.LimitPolicy->limitInfos[size_t(i)]; }

    FakeProvider provider;
    AoiManager& aoi = AoiManager::Instance();
    engine::Camera* cam = nullptr;
    BaseObject* base = nullptr;
};

TEST_F(Aoi, AdmissionKeepsTheCapAndTheTypeLimitsExceptForMustRequestIds) {
    aoi.MaxObjectCount = 100;
    for (uint32_t id = 1; id <= 100; ++id) ASSERT_TRUE(aoi.OnAddId(id));
    EXPECT_EQ(aoi.objectCount, 100);
    EXPECT_FALSE(aoi.OnAddId(500));
    At(600, 0.5f, 0.5f);
    EXPECT_TRUE(aoi.OnAddId(600));  // its object exists: not counted
    aoi.OnSyncObj(700, 1);
    aoi.OnSyncObj(600, 1);  // has an object: not must-request
    EXPECT_EQ(aoi.mustRequestList, std::vector<uint32_t>{700});
    EXPECT_TRUE(aoi.OnAddId(700));
    EXPECT_EQ(aoi.objectCount, 101);

    // Per type: the request limit holds below the cap, a must-request id passes it and counts.
    aoi.MaxObjectCount = 1000;
    ASSERT_TRUE(aoi.LimitPolicy->SetLimit(0, 5, 1, 10));
    EXPECT_DOUBLE_EQ(Slot(0).sqrShowRadius, 100);
    EXPECT_TRUE(aoi.OnAddId(1001));
    EXPECT_FALSE(aoi.OnAddId(1002));
    aoi.OnSyncObj(1003, 1);
    EXPECT_TRUE(aoi.OnAddId(1003));
    EXPECT_EQ(Slot(0).requestCount, 2);

    // Release: only counted ids are uncounted, however often scripts call it.
    aoi.OnRemoveId(1003, true);
    aoi.OnRemoveId(1003, true);
    aoi.OnRemoveId(4242, true);
    EXPECT_EQ(Slot(0).requestCount, 1);
    EXPECT_EQ(aoi.objectCount, 102);
    EXPECT_EQ(aoi.mustRequest.count(1003), 0u);
}

TEST_F(Aoi, TypeSlotsOutsideTheRangeAreRefused) {
    for (int type : {-1, 2}) {
        EXPECT_THROW(aoi.LimitPolicy->InitGameIdTypeRanges(type, 0, 10), vantor::ArgumentError) << type;
        EXPECT_FALSE(aoi.LimitPolicy->SetLimit(type, 1, 1, 1)) << type;
    }
    EXPECT_EQ(aoi.LimitPolicy->GetLimitById(999), nullptr);
    EXPECT_EQ(aoi.LimitPolicy->GetLimitById(2000), &Slot(1));
    EXPECT_EQ(aoi.LimitPolicy->GetLimitById(3000), nullptr);  // the range's end is outside
}

TEST_F(Aoi, RequestPassesWalkTheReportedIdsAndStopWhileStopped) {
    for (uint32_t id : {11u, 12u, 13u, 14u, 12u}) aoi.OnSyncObj(id, 0);
    EXPECT_EQ(aoi.idsNeedRequest, (std::vector<uint32_t>{11, 12, 13, 14}));
    Frame(1);  // no base object yet: nothing
    EXPECT_EQ(aoi.idsRequestIdx, 0);

    aoi.SetBaseObject(base, 1);
    aoi.MaxObjectCount = 2;
    ASSERT_TRUE(aoi.OnAddId(20));
    ASSERT_TRUE(aoi.OnAddId(21));
    aoi.OnSyncObj(30, 1);
    Frame(1.05);
    EXPECT_EQ(aoi.LastDueIds(), std::vector<uint32_t>{30});  // must-request ids only: the cap is reached
    EXPECT_EQ(aoi.idsRequestIdx, 1);  // 11 stays passed
    aoi.OnRemoveId(20, true);
    Frame(1.1);  // less than 0.1 s later
    EXPECT_EQ(aoi.idsRequestIdx, 1);
    Frame(1.2);
    EXPECT_EQ(aoi.LastDueIds(), (std::vector<uint32_t>{12, 13, 14, 30}));  // 30 was reported too
    EXPECT_EQ(aoi.idsRequestIdx, 5);

    // The cursor keeps pointing at the same next id when an earlier one is forgotten.
    aoi.OnSyncObj(15, 0);
    aoi.OnRemoveId(12, true);
    EXPECT_EQ(aoi.idsRequestIdx, 4);
    EXPECT_EQ(aoi.idsNeedRequest[4], 15u);
    aoi.OnRemoveId(15, true);  // at the cursor: it stays
    EXPECT_EQ(aoi.idsRequestIdx, 4);

    aoi.Stop();
    EXPECT_TRUE(aoi.idsNeedRequest.empty());
    aoi.OnSyncObj(16, 1);
    Frame(5);
    EXPECT_EQ(aoi.mustRequestList.size(), 1u);  // held back
    aoi.Start();
    Frame(5.1);
    EXPECT_TRUE(aoi.mustRequestList.empty());
    EXPECT_EQ(aoi.LastDueIds(), (std::vector<uint32_t>{16, 16}));  // as must-request, then from the walk
}

TEST_F(Aoi, ShowingANewObjectFollowsTheLimitsTheScreenAndTheSyncRoot) {
    ASSERT_TRUE(aoi.LimitPolicy->SetLimit(0, 1, 100, 50));
    // Widened viewport: x in [-0.1, 1.1), y in [-0.2, 1.1).
    struct Case {
        float x, y;
        bool shown;
    } cases[] = {
        {1.05f, -0.15f, true}, {1.2f, 0.5f, false}, {0.5f, -0.3f, false}, {-0.09f, 1.09f, true}, {-0.11f, 0.5f, false}};
    int64_t id = 1100;
    for (const Case& c : cases) {
        Slot(0).showCount = 0;
        BaseObject* o = At(++id, c.x, c.y);
        EXPECT_EQ(aoi.LimitPolicy->OnAdd(o, base), c.shown) << c.x << "," << c.y;
        EXPECT_EQ(o->LimitedShowStatus, c.shown ? 1 : 0);
    }
    EXPECT_EQ(provider.Take(), "1101+ 1104+");

    // At the show limit: refused and nothing changes; a must-request id is shown anyway.
    Slot(0).showCount = 1;
    BaseObject* full = At(1200, 0.5f, 0.5f);
    EXPECT_FALSE(aoi.LimitPolicy->OnAdd(full, base));
    EXPECT_EQ(Slot(0).showCount, 1);
    aoi.OnSyncObj(1201, 1);
    EXPECT_TRUE(aoi.LimitPolicy->OnAdd(At(1201, 0.5f, 0.5f), base));
    EXPECT_EQ(Slot(0).showCount, 2);
    EXPECT_EQ(provider.Take(), "1201+");

    // A rider decides through its mount; an id in no slot is shown without a count.
    BaseObject* mount = At(2001, 3, 3);  // off screen, but already shown
    mount->LimitedShowStatus = 1;
    BaseObject* rider = At(1300, 0.5f, 0.5f);
    ASSERT_TRUE(rider->SetPosSyncTo(mount));
    EXPECT_TRUE(aoi.LimitPolicy->OnAdd(rider, base));
    EXPECT_TRUE(aoi.LimitPolicy->OnAdd(At(5, 9, 9), base));
    EXPECT_EQ(provider.Take(), "2001+ 5+");

    // Hiding and removal uncount shown objects of a slot.
    aoi.LimitPolicy->OnForceHide(rider);
    EXPECT_EQ(mount->LimitedShowStatus, 0);
    EXPECT_EQ(provider.Take(), "2001-");
    aoi.LimitPolicy->OnForceHide(rider);  // hidden already
    EXPECT_EQ(provider.Take(), "");
}

TEST_F(Aoi, ShowPassEveryThreeSecondsForceShowsThenFillsTheLimitsNearestFirst) {
    aoi.SetBaseObject(base, 1);
    ASSERT_TRUE(aoi.LimitPolicy->SetLimit(0, 2, 100, 50));
    Frame(3.5);
    EXPECT_EQ(aoi.LimitPolicy->updateSeqNo, 0);  // no viewport mapping before the first OnAdd
    ASSERT_TRUE(aoi.LimitPolicy->OnAdd(At(7, 0.5f, 0.5f), base));
    provider.Take();

    BaseObject* far = At(1001, 0.5f, 0.5f, 30);
    BaseObject* nearer = At(1002, 0.4f, 0.5f, 10);
    BaseObject* nearest = At(1003, 0.6f, 0.5f, 5);
    far->LimitedShowStatus = 1;
    BaseObject* offscreen = At(1004, 2, 0.5f, 1);
    offscreen->LimitedShowStatus = 1;
    BaseObject* forced = At(1005, 0.5f, 0.5f, 50);
    BaseObject* forcedOff = At(1006, -1, 0.5f, 50);
    forcedOff->LimitedShowStatus = 1;
    BaseObject* skipped = At(1007, 0.5f, 0.5f, 2);
    skipped->LimitedShowStatus = -1;
    aoi.LimitPolicy->AddForceShow(forced);
    aoi.LimitPolicy->AddForceShow(forcedOff);
    aoi.LimitPolicy->AddForceShow(forced);  // once only
    EXPECT_EQ(aoi.LimitPolicy->forceShowList.size(), 2u);

    Frame(6);  // 2.5 s after the last pass
    EXPECT_EQ(aoi.LimitPolicy->updateSeqNo, 0);
    Frame(6.6);
    EXPECT_EQ(aoi.LimitPolicy->updateSeqNo, 1);
    // The forced one takes a place; the two nearest fill the rest; off-screen ones go.
    EXPECT_EQ(provider.Take(), "1005+ 1004- 1003+ 1001-");
    EXPECT_EQ(nearer->LimitedShowStatus, 0);
    EXPECT_EQ(nearest->LimitedShowStatus, 1);
    EXPECT_EQ(forcedOff->LimitedShowStatus, 1);  // off screen: neither counted nor hidden
    EXPECT_EQ(skipped->LimitedShowStatus, -1);
    EXPECT_EQ(skipped->LimitUpdateSeqNo, 1);
    EXPECT_EQ(Slot(0).showCount, 2);

    // Shown objects that lose their game id give their places back to the next nearest.
    for (BaseObject* o : {nearest, forced}) {
        o->HasGameID = false;
        aoi.OnRemove(o);
    }
    EXPECT_EQ(Slot(0).showCount, 0);
    EXPECT_EQ(aoi.LimitPolicy->forceShowList.size(), 1u);
    Frame(9.7);
    EXPECT_EQ(provider.Take(), "1002+ 1001+");
}

TEST_F(Aoi, DestroyedEntriesReadAsAbsent) {
    aoi.SetBaseObject(base, 1);
    ASSERT_TRUE(aoi.LimitPolicy->OnAdd(At(7, 0.5f, 0.5f), base));
    BaseObject* forced = At(1005, 0.5f, 0.5f);
    aoi.LimitPolicy->AddForceShow(forced);
    aoi.LimitPolicy->AddTongMember(forced);
    aoi.LimitPolicy->LimitTongMembers = true;
    forced->Destroy();
    engine::Lifecycle::ProcessDestroys();
    provider.Take();
    Frame(3.5);
    EXPECT_EQ(aoi.LimitPolicy->updateSeqNo, 1);
    EXPECT_EQ(provider.Take(), "");

    engine::DestroyImmediate(cam->gameObject());  // the kept camera is gone: the pass does nothing more
    Frame(7);
    EXPECT_EQ(aoi.LimitPolicy->updateSeqNo, 1);

    base->Destroy();  // no base object: the frame step does nothing
    engine::Lifecycle::ProcessDestroys();
    aoi.OnSyncObj(40, 1);
    Frame(11);
    EXPECT_EQ(aoi.mustRequestList.size(), 1u);
    aoi.ShowLastAoiIds();
    EXPECT_EQ(Logged("E:ShowLastAoiIds\n40"), 1u);
}

// Scripts drive the manager through the scene module (a stand-in binds it here); the registry
// passes show requests on to "ObjectInterface.OnRequestShow".
TEST_F(Aoi, ScriptsReachTheManagerAndShowRequestsReachTheScripts) {
    StartLua();
    app::Lua::lua()->BeginModule("");
    app::Lua::lua()->BeginClass(AoiManager::StaticType(), nullptr, "AoiManager");
    app::Lua::lua()->EndClass();
    app::Lua::lua()->EndModule();
    app::Lua::Execute(R"(
        shown = {}
        ObjectInterface = { OnRequestShow = function(id, show) shown[#shown + 1] = id .. ':' .. tostring(show) end })");
    ObjectManager::Instance().Init();
    app::Lua::lua()->GetTable("_G")->RawSet("npc",
                                            engine::Variant(static_cast<const engine::Object*>(At(1500, 0.5f, 0.5f))));
    EXPECT_EQ(Eval(R"(
        AoiManager.Init(3)
        local p = AoiManager.LimitPolicy
        p:InitGameIdTypeRanges(0, 1000, 2000)
        p:SetLimit(0, 1, 1, 20)
        AoiManager.MaxObjectCount = 1
        local a, b = AoiManager.OnAddId(1500), AoiManager.OnAddId(1501)
        r = tostring(a) .. tostring(b) .. tostring(p:OnAdd(npc, nil)) .. p:GetLimitById(1500).showCount
            .. tostring(pcall(p.InitGameIdTypeRanges, p, 3, 0, 1)) .. table.concat(shown, ','))"),
              "truefalsetrue1false1500:true");
    EXPECT_EQ(aoi.objectProvider, &ObjectManager::Instance());
}

}  // namespace
}  // namespace worldtest
