// The skin component on world objects, with model templates loaded a frame after the request:
// late copies and superseded requests go back to the pool instead of leaking or overwriting.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetBatcher.h"
#include "assets/AssetLoader.h"
#include "assets/AssetManager.h"
#include "TemplateLoader.h"
#include "avatar/skin/SkinComponent.h"
#include "avatar/skin/SkinController.h"
#include "engine/assets/Resources.h"
#include "engine/core/Callable.h"
#include "engine/player/Player.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "framework/log/Log.h"
#include "support/CaptureLog.h"
#include "support/FakeServices.h"
#include "support/NullWorldPeers.h"
#include "support/TestTypes.h"
#include "variables/NObject.h"
#include "variables/NamedDataSourceStore.h"
#include "world/BaseObject.h"
#include "world/PooledAssets.h"

namespace {

// A model part that carries a store with an "owner" variable, as authored effects do.
class OwnerProbe : public vantor::engine::Behaviour, public vantor::CoreFoundation::NamedDataSourceStore {
    // The probe is both a component and a variable store, so a copied model part carries its own
    // "owner" variable, which the tests can read back from the component.
    VANTOR_OBJECT(OwnerProbe, vantor::engine::Behaviour)
public:
    std::string DatabaseName() const override { return "Owner"; }
};

}  // namespace

VANTOR_DEFINE_TYPE(OwnerProbe, "AvatarTestOwnerProbe")
void OwnerProbe::Bind(vantor::engine::ClassBuilder<OwnerProbe>& b) { BindStore<OwnerProbe>(b); }
VANTOR_TEST_TYPES(OwnerProbe);

namespace {

using namespace vantor;
using avatar::SkinComponent;
using engine::GameObject;
using GameWorld::BaseObject;
using GameWorld::PooledAssets;

// Model templates by path (a root with one child, "<name>-part"), loaded a frame later.
class Templates : public avatartest::TemplateLoader {
public:
    // For "Models/a" the root is named after the full path and its child "a-part". A path without
    // a slash works too: rfind gives npos, adding one wraps to 0, and the whole path is used.
    void Add(const std::string& path) {
        GameObject* t = GameObject::CreateDetached(path);
        GameObject* part = GameObject::CreateDetached(path.substr(path.rfind('/') + 1) + "-part");
        part->transform()->SetParent(t->transform());
        part->AddComponent<engine::MeshRenderer>()->materialName = "Materials/Skin";
        // "owner" as authored data types it: any engine object, a transform, a scene node, a number.
        for (const engine::TypeInfo* t : {&engine::Object::StaticType(), &engine::Transform::StaticType(),
                                          &GameObject::StaticType(), static_cast<const engine::TypeInfo*>(nullptr)}) {
            // Added before the null check, so all four entries yield a probe. Their order fixes
            // the order of the expected results: any object, transform, scene node, number. Inside
            // this loop t is the type and hides the template of the same name.
            auto* probe = part->AddComponent<OwnerProbe>();
            if (!t) {
                probe->AddVariable(CoreFoundation::NamedVariableType::Int, "owner");
                continue;
            }
            auto v = probe->AddVariable(CoreFoundation::NamedVariableType::Object, "owner");
            // The declared type name is what tells these three object variables apart. Without it,
            // the applied model could not be checked for choosing between the node and its
            // transform.
            std::static_pointer_cast<CoreFoundation::NObject>(v)->typeName = t->name;
        }
        templates[path] = t;
    }
    // A rigged model: a bone and a skinned body drawing `mesh`.
    void AddSkinned(const std::string& path, engine::Mesh* mesh) {
        GameObject* t = GameObject::CreateDetached(path);
        GameObject* bone = GameObject::CreateDetached("Bip001 Pelvis");
        bone->transform()->SetParent(t->transform());
        GameObject* body = GameObject::CreateDetached("body");
        body->transform()->SetParent(t->transform());
        auto* r = body->AddComponent<engine::SkinnedMeshRenderer>();
        r->materialName = "Materials/Skin";
        // The renderer is handed a raw mesh pointer, so the caller keeps ownership and must keep
        // the mesh alive while copies draw it.
        r->set_sharedMesh(mesh);
        // One bone and one bind pose, matched by index. The vertex weights of a mesh passed in may
        // therefore refer to bone 0 alone.
        r->bones = {engine::Ref<engine::Transform>(bone->transform())};
        r->bindposes = {engine::Matrix4x4::identity()};
        templates[path] = t;
    }
};

// Counts its calls (the script function's stand-in).
struct Counter : engine::Callable {
    int calls = 0;
    void Invoke(std::span<const engine::Variant>, std::vector<engine::Variant>&) override { ++calls; }
};

class SkinObjects : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<engine::ManualClock>();
        engine::Time::SetClock(clock);
        engine::Console::SetEcho(false);
        engine::SceneManager::CreateScene("World");
        log = std::make_shared<testsupport::CaptureLog>();
        CoreFoundation::Log::SetLogHandler(log);
        // The models' material, from the built-in resources folder.
        resources = std::filesystem::temp_directory_path() / ("vantor-skin-res-" + std::to_string(::getpid()));
        std::filesystem::create_directories(resources / "Materials");
        // The temporary stream closes at the end of the statement, so the material file is fully
        // written before anything loads it.
        std::ofstream(resources / "Materials/Skin.mat") << R"({"renderQueue": 2000})";
        engine::Resources::SetRoot(resources.string());
        engine::Application::SetPlaying(true);
        // The cap on a frame's time is raised far above the 0.1 seconds of Tick, so no step is
        // shortened.
        engine::Time::set_maximumDeltaTime(1000);
        loader = std::make_shared<Templates>();
        loader->Add("Models/a");
        loader->Add("Models/b");
        assets::AssetManager::SetLoader(loader);
        assets::AssetManager::SetLoadConcurrency(25);
        player = std::make_unique<engine::Player>();
        // Loading advances from inside the player's frame. A request therefore makes no progress
        // until a test calls Tick, which lets tests stop at an exact stage.
        player->onInput = [] { assets::AssetManager::Update(); };
        Tick();
    }
    void TearDown() override {
        // The player goes first, so no further frame can drive the asset manager while the loader,
        // routines and world peers are taken down.
        player.reset();
        BaseObject::assetLoader().Reset();
        engine::RoutineScheduler::Main().StopEverything();
        GameWorld::WorldPeers::Clear();
        engine::Console::SetEcho(true);
        engine::Time::UseManualClock();
        std::filesystem::remove_all(resources);
    }
    void Tick() {
        clock->Advance(0.1);
        player->RunFrame();
        // The pool is updated after the player's frame, so it sees the copies that were delivered
        // or given back during it.
        PooledAssets::Update();
    }
    BaseObject* Object(const std::string& name) {
        BaseObject* o = BaseObject::New();
        o->Initialize(0, 0, "npc", name, nullptr, nullptr);
        return o;
    }
    SkinComponent* Skin(BaseObject* o, const std::string& path, std::shared_ptr<Counter> fn) {
        // The 2.0f is the model scale, which the swap test later reads back from the object's
        // transform. Attaching does not start the load by itself: the tests call Begin on the
        // asset loader and then Tick.
        auto* s = GameWorld::BaseComponent::Create<SkinComponent>(o, path, 2.0f, fn, nullptr);
        o->AttachComponent(s);
        return s;
    }

    std::filesystem::path resources;
    std::shared_ptr<engine::ManualClock> clock;
    std::shared_ptr<testsupport::CaptureLog> log;
    vantor::testing::FakeAppServices services;
    vantor::testing::NullWorldPeers peers;
    std::shared_ptr<Templates> loader;
    std::unique_ptr<engine::Player> player;
};

TEST_F(SkinObjects, ACopyDeliveredAfterItsObjectWentGoesBackToThePoolAndTheFunctionStillRuns) {
    auto fn = std::make_shared<Counter>();
    BaseObject* o = Object("gone");
    Skin(o, "Models/a", fn);
    BaseObject::assetLoader().Begin();
    Tick();
    Tick();
    // The template has arrived and a copy waits for UpdateStatic to apply it. The test depends on
    // this gap, because the object has to be destroyed between delivery and application.
    ASSERT_EQ(SkinComponent::QueuedCount(), 1u);
    o->Destroy();
    SkinComponent::UpdateStatic();
    EXPECT_EQ(fn->calls, 1);
    // The copy can no longer be applied, yet it is neither leaked nor destroyed: it is parked
    // under its path, ready for the next request.
    EXPECT_EQ(PooledAssets::ParkedCount("Models/a"), 1);
}

TEST_F(SkinObjects, ASwapRequestedWhileTheFirstModelIsQueuedWinsAndTheOlderCopyIsPooled) {
    auto first = std::make_shared<Counter>();
    auto swapped = std::make_shared<Counter>();
    BaseObject* o = Object("hero");
    SkinComponent* s = Skin(o, "Models/a", first);
    BaseObject::assetLoader().Begin();
    Tick();
    Tick();
    ASSERT_EQ(SkinComponent::QueuedCount(), 1u);
    // Asked for while the first copy is still queued. The swap is applied during the two Ticks,
    // without UpdateStatic, so it overtakes the older request.
    s->ChangeSkinCallback("Models/b", swapped, nullptr);
    Tick();
    Tick();
    ASSERT_EQ(swapped->calls, 1);
    GameObject* newer = s->CurrSkinRoot();
    ASSERT_NE(newer, nullptr);
    EXPECT_NE(o->GetTransform()->Find("b-part"), nullptr);

    SkinComponent::UpdateStatic();  // the older first application, now superseded
    // A superseded request still calls its function once, so a caller waiting on it gets its
    // answer even though its model is never shown.
    EXPECT_EQ(first->calls, 1);
    EXPECT_TRUE(s->IsReady());
    EXPECT_EQ(s->CurrSkinRoot(), newer);
    EXPECT_NE(o->GetTransform()->Find("b-part"), nullptr);
    EXPECT_EQ(o->GetTransform()->Find("a-part"), nullptr);
    // The older copy must end up in the pool and not under the object, where it would appear
    // beside the newer model.
    EXPECT_EQ(PooledAssets::ParkedCount("Models/a"), 1);
    EXPECT_EQ(o->GetTransform()->localScale().x, 2.0f);
}

// The model's own "owner" variables name the object, on the first model and on a swap: the node
// itself where the variable holds scene nodes, its transform where it holds transforms or any
// object, and nothing where it holds numbers.
TEST_F(SkinObjects, EachAppliedModelNamesItsObjectAsOwner) {
    auto fn = std::make_shared<Counter>();
    BaseObject* o = Object("hero");
    o->Graph()->SetActive(true);  // only active parts are named
    SkinComponent* s = Skin(o, "Models/a", fn);
    BaseObject::assetLoader().Begin();
    // Per probe of the part: what its "owner" holds, or the integer's value as text.
    auto owners = [&](GameObject* part) {
        std::vector<std::string> out;
        std::vector<OwnerProbe*> probes;
        // A missing part gives an empty list, so the comparison fails with a readable difference
        // instead of a null dereference.
        if (part) part->GetComponents(probes);
        for (OwnerProbe* p : probes) {
            auto v = p->GetVariable("owner");
            // The integer variable is not an NObject, so the cast gives null and its value is
            // taken as text. "0" then shows that naming the owner left the number alone.
            if (auto obj = std::dynamic_pointer_cast<CoreFoundation::NObject>(v)) {
                engine::Object* held = obj->Value().get();
                out.push_back(held == o->GetTransform() ? "transform"
                              : held == o->Graph()      ? "node"
                              : held                    ? "other"
                                                        : "none");
            } else {
                out.push_back(v->GetValue().ToString());
            }
        }
        return out;
    };
    auto part = [&](const char* name) {
        engine::Transform* t = o->GetTransform()->Find(name);
        return t ? t->gameObject() : nullptr;
    };
    const std::vector<std::string> named = {"transform", "transform", "node", "0"};
    // Ends as soon as the function has run, with four frames as the limit, so a load that never
    // completes fails the ASSERT below rather than hanging. The first model needs UpdateStatic;
    // the later swap needs Tick alone.
    for (int i = 0; i < 4 && fn->calls == 0; ++i) {
        Tick();
        SkinComponent::UpdateStatic();
    }
    ASSERT_EQ(fn->calls, 1);
    EXPECT_EQ(owners(part("a-part")), named);

    auto swapped = std::make_shared<Counter>();
    s->ChangeSkinCallback("Models/b", swapped, nullptr);
    for (int i = 0; i < 4 && swapped->calls == 0; ++i) Tick();
    ASSERT_EQ(swapped->calls, 1);
    EXPECT_EQ(owners(part("b-part")), named);
    // The template the copies came from keeps no owner.
    EXPECT_EQ(owners(loader->templates["Models/b"]->transform()->Find("b-part")->gameObject()),
              (std::vector<std::string>{"none", "none", "none", "0"}));
}

// The copies' own materials go with the copies, the baked snapshots with the controller: once the
// object is released and the pool cleared, nothing made for it is left.
TEST_F(SkinObjects, ASwapAndAReleaseLeaveNoMaterialOrMeshBehind) {
    auto mesh = std::make_unique<engine::Mesh>();
    const engine::Vector3 vertices[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    // All three vertices follow bone 0 with full weight, which fits the single bone AddSkinned
    // gives the body.
    const engine::BoneWeight weights[] = {{0, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0}};
    mesh->SetVertices(vertices);
    mesh->SetBoneWeights(weights);
    loader->AddSkinned("Models/rigged", mesh.get());
    // Loaded before the counters are read. Otherwise the shared material would first appear during
    // the test and look like one left behind at the end.
    ASSERT_NE(engine::Resources::Load<engine::Material>("Materials/Skin"), nullptr);  // the template's, kept loaded
    const engine::RenderDevice::Counters& n = engine::RenderDevice::counters();
    // The counters are held by reference and keep changing, so the starting values are copied here
    // for the later comparisons.
    const int64_t materials = n.materialsLive(), meshes = n.meshesLive(), made = n.materialsMade;

    BaseObject* o = Object("hero");
    SkinComponent* s = Skin(o, "Models/rigged", nullptr);
    // With queued loading off, the copy is applied as soon as it is delivered, so no UpdateStatic
    // call is needed after the Ticks.
    SkinComponent::SetEnabledAsyncAssetLoad(false);
    BaseObject::assetLoader().Begin();
    Tick();
    Tick();
    ASSERT_NE(s->Controller()->skinMeshRenderer(), nullptr);
    std::vector<engine::Object*> baked;
    s->Controller()->SampleBakedMesh(baked);
    ASSERT_EQ(baked.size(), 1u);
    // Baking makes one new mesh beyond the shared one. It belongs to the controller, so it
    // outlives the swap below and goes when the object does.
    EXPECT_EQ(n.meshesLive(), meshes + 1);

    auto swapped = std::make_shared<Counter>();
    s->ChangeSkinCallback("Models/a", swapped, nullptr);
    for (int i = 0; i < 4 && swapped->calls == 0; ++i) Tick();
    ASSERT_EQ(swapped->calls, 1);
    // Tinting the second model gives it a material of its own, so the expected total is two: one
    // for the rigged copy and one for this one.
    s->Controller()->SetTintColor(engine::Color(1, 0, 0, 1));
    EXPECT_EQ(n.materialsMade, made + 2);  // one own copy per model copy

    o->Destroy();
    Tick();
    // The baked mesh is gone right after the release, while both model copies are only parked and
    // may still hold their materials. That is why materials are not compared until the pool has
    // been cleared.
    EXPECT_EQ(n.meshesLive(), meshes);
    EXPECT_EQ(PooledAssets::ParkedCount("Models/rigged") + PooledAssets::ParkedCount("Models/a"), 2);
    PooledAssets::Clear();
    // Clearing alone is not the end of it: one more frame lets deferred destruction finish before
    // the live counts are compared with the start.
    Tick();
    EXPECT_EQ(n.materialsLive(), materials);
    EXPECT_EQ(n.meshesLive(), meshes);
}

TEST_F(SkinObjects, NearTheCameraTheModelHidesAndShowsAgainAwayOrWithHidingOff) {
    BaseObject* o = Object("near");
    o->SetPosition(engine::Vector3(4, 0, 0));
    SkinComponent* s = Skin(o, "Models/a", nullptr);
    SkinComponent::SetEnabledAsyncAssetLoad(false);
    BaseObject::assetLoader().Begin();
    Tick();
    Tick();
    engine::Material* m = s->Controller()->material();
    ASSERT_NE(m, nullptr);
    GameObject* cam = GameObject::Create("cam");
    cam->set_tag("MainCamera");
    cam->AddComponent<engine::Camera>();
    SkinComponent::SetEnableNearHide(true);
    // The limit is 2 units, and the cases sit just to either side of it, at 1.9 and 2.1.
    SkinComponent::SetNearHideDistance(2);
    struct Case {
        engine::Vector3 camera;
        bool nearHide;
        bool hidden;
    };
    // Distances from (4, 1.5, 0), the point 1.5 above the object.
    for (Case c : {Case{{4, 3.4f, 0}, true, true}, Case{{4, 3.6f, 0}, true, false}, Case{{5.9f, 1.5f, 0}, true, true},
                   Case{{5.9f, 1.5f, 0}, false, false}, Case{{4, 1.5f, 0}, true, true}}) {
        SkinComponent::SetEnableNearHide(c.nearHide);
        cam->transform()->set_position(c.camera);
        s->Update();
        // A camera at height 3.4 is 1.9 from the point at 1.5 and hides the model; at 3.6 it is
        // 2.1 away and shows it. At x 5.9 the distance is again 1.9, hidden with hiding on and
        // shown with it off. Neighbouring cases differ in result, so both directions are
        // exercised, and the last one leaves the model hidden for the swap.
        EXPECT_EQ(m->IsKeywordEnabled("HIDE_ON"), c.hidden) << c.camera.x << " " << c.camera.y;
    }
    // Hidden across a swap: the new model's material hides too while the camera stays close.
    s->ChangeSkinCallback("Models/b", nullptr, nullptr);
    Tick();
    Tick();
    // The camera has not moved since the last case. This update has to put the keyword on the new
    // material, although the component was already in its hidden state before the swap.
    s->Update();
    ASSERT_NE(s->Controller()->material(), m);
    EXPECT_TRUE(s->Controller()->material()->IsKeywordEnabled("HIDE_ON"));
}

TEST_F(SkinObjects, TheSwitchesStoreWhatTheyShould) {
    // Counts below 1 are raised to 1: both 0 and -4 read back as 1, so the per-frame budget cannot
    // stop the queue entirely.
    SkinComponent::SetAsyncAssetLoadCountPerFrame(0);
    EXPECT_EQ(SkinComponent::AsyncAssetLoadCountPerFrame(), 1);
    SkinComponent::SetAsyncAssetLoadCountPerFrame(-4);
    EXPECT_EQ(SkinComponent::AsyncAssetLoadCountPerFrame(), 1);
    SkinComponent::SetNearHideDistance(2);
    // The distance is stored squared, 2 becoming 4, so it can be compared with a squared length
    // without taking a root. Code reading it must not treat it as a plain distance.
    EXPECT_EQ(SkinComponent::NearHideDistanceSq(), 4.0f);
}

}  // namespace
