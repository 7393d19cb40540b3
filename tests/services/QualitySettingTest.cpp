// The quality presets without a camera: the device rating, the first start, the scene-load
// subscription and the bone-physics gate around the local player.
#include "ServicesFixture.h"
#include "assets/SceneManager.h"
#include "engine/runtime/SystemInfo.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "render/bones/DynamicBone.h"
#include "services/QualitySetting.h"
#include "world/ObjectManager.h"

namespace servicestest {
namespace {

using engine::RuntimePlatform;
using engine::SystemInfo;
using services::QualitySetting;

class QualitySettingTest : public ServicesFixture {};

TEST_F(QualitySettingTest, TheDeviceRatingFollowsThePlatformPosed) {
    struct Android {
        int mb, mhz, cores, memory, cpu, level;
    } androids[] = {
        {3000, 1900, 8, 1, 1, 1},  // 8 cores lift the 2000 MHz limit
        {3000, 1900, 6, 1, 0, 0}, {1799, 2500, 8, 0, 2, 0}, {4000, 2299, 4, 1, 1, 1},
        {4001, 2300, 4, 2, 2, 2}, {8000, 1799, 8, 2, 0, 0},
    };
    engine::Application::SetPlatform(RuntimePlatform::Android);
    for (const Android& a : androids) {
        SCOPED_TRACE(std::to_string(a.mb) + " MB " + std::to_string(a.mhz) + " MHz x" + std::to_string(a.cores));
        SystemInfo::SetSystemMemorySize(a.mb);
        SystemInfo::SetProcessorFrequency(a.mhz);
        SystemInfo::SetProcessorCount(a.cores);
        auto r = QualitySetting::GetRating();
        EXPECT_EQ(r->MemonyAssessment(), a.memory);
        EXPECT_EQ(r->CPUAssessment(), a.cpu);
        EXPECT_EQ(r->GPUAssessment(), 2);
        EXPECT_EQ(r->GetDeviceAssessment(), a.level);
    }

    // The iPhone's level comes from the model identifier, never from the owner's device name.
    engine::Application::SetPlatform(RuntimePlatform::IPhonePlayer);
    SystemInfo::SetDeviceName("Anna's 3rd phone");
    for (auto [model, level] : {std::pair{"iPhone5,2", 1},
                                {"iPhone12,1", 2},
                                {"iPad", 2},
                                {"iPhone4,1", 0},
                                {"iPhone99999999999999999999,1", 2}}) {
        SCOPED_TRACE(model);
        SystemInfo::SetDeviceModel(model);
        auto r = QualitySetting::GetRating();
        EXPECT_EQ(r->GetDeviceAssessment(), level);
        EXPECT_EQ(r->MemonyAssessment(), level);
    }

    engine::Application::SetPlatform(RuntimePlatform::LinuxPlayer);
    SystemInfo::SetSystemMemorySize(100);
    EXPECT_EQ(QualitySetting::GetRating()->GetDeviceAssessment(), 2);
}

TEST_F(QualitySettingTest, TheFirstStartStoresTheRatedLevelAndInitSubscribesOnce) {
    engine::Application::SetPersistentDataPath((root / "persistent").string());
    engine::Application::SetPlatform(RuntimePlatform::Android);
    SystemInfo::SetSystemMemorySize(3000);
    SystemInfo::SetProcessorFrequency(1900);
    SystemInfo::SetProcessorCount(8);
    size_t before = assets::SceneManager::Loaded().Count();
    ASSERT_FALSE(engine::PlayerPrefs::HasKey("QualitySetting"));
    QualitySetting::Init();
    QualitySetting::Init();
    EXPECT_EQ(assets::SceneManager::Loaded().Count(), before + 1);
    EXPECT_EQ(QualitySetting::CurrentQuality(), 1);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("QualitySetting", -1), 1);
    // No camera manager here: the render scale is skipped (said once), the rest applies.
    EXPECT_EQ(Logged("no main camera manager"), 1u);

    // A stored level wins over the rating, even one outside the three.
    engine::PlayerPrefs::SetInt("QualitySetting", 7);
    QualitySetting::Init();
    EXPECT_EQ(QualitySetting::CurrentQuality(), 7);
    EXPECT_EQ(assets::SceneManager::Loaded().Count(), before + 1);
}

// Middle runs only the chains hanging right below the local player's node, and the player is the
// object that holds the local id now, not one cached earlier and reused from the pool since.
TEST_F(QualitySettingTest, MiddleBonesFollowTheCurrentLocalPlayer) {
    auto& om = GameWorld::ObjectManager::Instance();
    om.Init();
    om.LocalPlayerID = 9;
    GameWorld::BaseObject* me = om.Create(9, "player");
    me->Initialize(9, 0, "player", "me", nullptr, nullptr);
    om.Add(me);
    om.Update(0.05f);
    ASSERT_EQ(om.GetObjectByGameID(9), me);
    ASSERT_TRUE(me->Graph());

    auto chain = [](engine::Transform* parent) {
        engine::GameObject* host = engine::GameObject::Create("Tail");
        if (parent) host->transform()->SetParent(parent, false);
        return host->AddComponent<render::DynamicBone>();
    };
    render::DynamicBone* mine = chain(me->Graph()->transform());
    render::DynamicBone* loose = chain(nullptr);
    render::DynamicBone* deeper = chain(mine->transform());

    struct Case {
        int level;
        bool mine, loose, deeper;
    } cases[] = {{0, false, false, false}, {1, true, false, false}, {2, true, true, true}, {5, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        QualitySetting::SetDynamicBoneQuality(c.level);
        EXPECT_EQ(QualitySetting::BoneActive(*mine), c.mine);
        EXPECT_EQ(QualitySetting::BoneActive(*loose), c.loose);
        EXPECT_EQ(QualitySetting::BoneActive(*deeper), c.deeper);
    }

    // The player leaves; the pool hands the same object (and node) to someone else.
    QualitySetting::SetDynamicBoneQuality(1);
    om.RemoveByGameID(9);
    om.Update(0.1f);
    GameWorld::BaseObject* other = om.Create(5, "player");
    other->Initialize(5, 0, "player", "other", nullptr, nullptr);
    om.Add(other);
    om.Update(0.15f);
    render::DynamicBone* theirs = other->Graph() == me->Graph() ? mine : chain(other->Graph()->transform());
    EXPECT_FALSE(QualitySetting::BoneActive(*theirs));
    // Once the local id names them, they are the player.
    om.LocalPlayerID = 5;
    EXPECT_TRUE(QualitySetting::BoneActive(*theirs));
}

TEST_F(QualitySettingTest, TheModulesFromLua) {
    StartScriptHost();
    engine::Application::SetPersistentDataPath((root / "persistent").string());
    // The level in use comes back; the same level applies and stores nothing.
    EXPECT_EQ(Eval("r = QualitySetting.GetQuality()"), "1");
    EXPECT_EQ(Eval("r = QualitySetting.SetQuality(1)"), "1");
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("QualitySetting"));
    EXPECT_EQ(Eval("r = QualitySetting.SetQuality(2)"), "1");
    EXPECT_EQ(engine::PlayerPrefs::GetInt("QualitySetting"), 2);
    // Bone quality alone: the level stays.
    engine::GameObject* host = engine::GameObject::Create("Tail");
    render::DynamicBone* bone = host->AddComponent<render::DynamicBone>();
    EXPECT_TRUE(QualitySetting::BoneActive(*bone));
    EXPECT_EQ(Eval("r = QualitySetting.SetDynamicBoneQuality(0)"), "2");
    EXPECT_FALSE(QualitySetting::BoneActive(*bone));
    EXPECT_EQ(Eval("r = QualitySetting.GetQuality()"), "2");
    engine::Application::SetPlatform(RuntimePlatform::Android);
    SystemInfo::SetSystemMemorySize(1000);
    EXPECT_EQ(Eval("r = QualitySetting.SetGetMemonyQuality()"), "0");
    engine::Application::SetPlatform(RuntimePlatform::LinuxPlayer);

    // Chat: a cell's transform and table entries, nothing else.
    engine::GameObject* cell = engine::GameObject::Create("cell");
    app::Lua::lua()->GetTable("_G")->RawSet("cell", engine::Variant(engine::ObjectRef(cell->transform())));
    app::Lua::lua()->GetTable("_G")->RawSet("node", engine::Variant(engine::ObjectRef(cell)));
    EXPECT_EQ(Eval("r = pcall(Chat.AnalySis, {{}, {a = 1}}, {transform = cell})"), "true");
    EXPECT_EQ(Eval("r = pcall(Chat.AnalySis, {}, {transform = cell})"), "true");
    for (const char* call : {"Chat.AnalySis({}, {transform = node})", "Chat.AnalySis({}, {})",
                             "Chat.AnalySis({{}, 3}, {transform = cell})", "Chat.AnalySis({'x'}, {transform = cell})",
                             "Chat.AnalySis(nil, {transform = cell})"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(Eval(std::string("r = pcall(function() ") + call + " end)"), "false");
    }
    // Nothing to call back: nothing asked of the pipeline.
    EXPECT_EQ(Eval("r = pcall(CaptureScreen.Capture, nil)"), "true");
}

}  // namespace
}  // namespace servicestest
