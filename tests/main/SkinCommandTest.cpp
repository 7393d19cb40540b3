// The client command on packed content: world objects made by a script take their models from the
// object asset pool, a set number per frame, and swap them later.
#include "ClientRunSupport.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "avatar/skin/SkinComponent.h"
#include "avatar/skin/SkinController.h"
#include "director/DirectorServices.h"
#include "director/EffectPlayer.h"
#include "engine/assets/Resources.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "variables/NObject.h"
#include "render/MacroNames.h"
#include "render/RenderInstancing.h"
#include "render/RenderInstancingCore.h"
#include "render/ShaderIDs.h"
#include "world/BaseObject.h"
#include "world/ObjectManager.h"
#include "world/PooledAssets.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

using clientrun::Write;

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

fs::path SkinContent(const std::string& tag, const std::string& main) {
    fs::path root = fs::temp_directory_path() / ("vantor-skin-" + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    fs::path demo = fs::path(VANTOR_SOURCE_DIR) / "content/demo";
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    fs::create_directories(content / "scenes");
    fs::copy_file(demo / "scenes/Game.scene.json", content / "scenes/Game.scene.json");
    fs::create_directories(content / "Assets/Prefabs/Avatars");
    fs::copy_file(demo / "Assets/Prefabs/Avatars/Hero.prefab", content / "Assets/Prefabs/Avatars/Hero.prefab");
    // The same model with an effect player on its root, whose store has an "owner" that holds
    // scene nodes.
    std::string fx = ReadText(demo / "Assets/Prefabs/Avatars/Hero.prefab");
    const std::string rootOpen = R"({"id": 1, "name": "Hero", )";
    fx.replace(fx.find(rootOpen), rootOpen.size(),
               rootOpen + R"("components": [{"type": "EffectPlayer", "fields": {"duration": 1, "dataSource": {
                   "uniqueIndex": 1, "namedInfoList": [{"id": 1, "name": "owner"}],
                   "objectList": [{"id": -1, "typeName": "GameObject"}]}}}], )");
    Write(content / "Assets/Prefabs/Avatars/HeroFx.prefab", fx);
    fs::create_directories(content / "Resources/Materials");
    fs::copy_file(demo / "Resources/Materials/Hero.mat", content / "Resources/Materials/Hero.mat");
    Write(content / "Lua/Main.lua", main);
    return root;
}

// Ten objects in one frame, each with a skin; the script logs when each model is on.
const char* kTenObjects = R"(
    WorldInterface = {}
    GameApp.EnterGame()
    objs = {}
    for i = 1, 10 do
        local o = CSObjectMgr.CreateSceneObject(500 + i, "npc")
        o:Initialize(500 + i, 0, "npc", "hero" .. i, nil, nil)
        o:AttachComponent(SkinComponent.New(o, "Prefabs/Avatars/Hero.prefab", 2,
            function(t) Debug.Log("skin: on " .. t.id .. " children " .. o.Transform.childCount
                                  .. " scale " .. o.Transform.localScale.x) end, {id = i}))
        CSObjectMgr.AddSceneObject(o)
        objs[i] = o
    end
    objs[1]:BeginQueueLoad()
)";

TEST(SkinCommand, TenObjectsMadeInOneFrameTakeTheirModelsOverTenFrames) {
    fs::path root = SkinContent("ten", kTenObjects);
    std::vector<size_t> queued;
    clientrun::RunResult run =
        clientrun::RunPacked(root, 20, [&] { queued.push_back(avatar::SkinComponent::QueuedCount()); });
    EXPECT_EQ(run.code, 0) << run.err;
    // Once the copies arrive, one application per frame.
    auto first = std::find_if(queued.begin(), queued.end(), [](size_t q) { return q > 0; });
    ASSERT_NE(first, queued.end());
    std::vector<size_t> drain(first, std::min(first + 11, queued.end()));
    EXPECT_EQ(drain, (std::vector<size_t>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    // Each function once, with the model's three children on the node and the object's scale.
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(run.Count("skin: on " + std::to_string(i) + " children 3 scale 2"), 1) << i;
    EXPECT_EQ(run.Count("[Services] avatars"), 0);
    EXPECT_EQ(run.Count("skins (timeline material fetchers)"), 0);
    fs::remove_all(root);
}

// The switches from a script, a path that yields nothing, a swap, near hiding, and the timeline's
// fetchers reaching the model's own material.
const char* kOptions = R"(
    WorldInterface = {}
    GameApp.EnterGame()
    SkinComponent.AsyncAssetLoadCountPerFrame = 0
    Debug.Log("skin: count " .. SkinComponent.AsyncAssetLoadCountPerFrame)
    SkinComponent.EnableNearHide = true
    SkinComponent.NearHideDistance = 100000
    local function make(id, name, path, func)
        local o = CSObjectMgr.CreateSceneObject(id, "npc")
        o:Initialize(id, 0, "npc", name, nil, nil)
        local s = SkinComponent.New(o, path, 1.5, func, {name = name})
        o:AttachComponent(s)
        CSObjectMgr.AddSceneObject(o)
        return o, s
    end
    make(601, "none", "Prefabs/Avatars/None.prefab", function(t)
        Debug.Log("skin: called for " .. t.name)
        -- The rest is applied at once.
        SkinComponent.EnabledAsyncAssetLoad = false
    end)
    local b = make(602, "b", "Prefabs/Avatars/Hero.prefab", function(t) Debug.Log("skin: called for " .. t.name) end)
    local c, sc
    c, sc = make(603, "c", "Prefabs/Avatars/Hero.prefab", function(t)
        Debug.Log("skin: called for " .. t.name)
        sc:ChangeSkinCallback("Prefabs/Avatars/HeroFx.prefab", function(p)
            Debug.Log("skin: changed " .. p.n .. " children " .. c.Transform.childCount .. " scale " .. c.Transform.localScale.x)
            sc:GetController():SetAddColor(Color.New(0, 0.5, 0, 1))
        end, {n = 1})
    end)
    c.Active = true  -- shown: its stores are named as owner
    b:BeginQueueLoad()
)";

TEST(SkinCommand, SwitchesSwapsNearHidingAndTimelineSettersWorkFromAScript) {
    fs::path root = SkinContent("options", kOptions);
    std::vector<size_t> queued;
    int frame = 0;
    bool tinted = false, hidden = false, sharedUntouched = false, effectCopied = false, added = false;
    bool wholeTint = false, wholeAdd = false, ready = false, owner = false, lateIgnored = false;
    int parked = -1;
    // Fetched before the object is released, called after.
    std::function<void(int, engine::Color)> late;
    engine::Ref<engine::Material> lateMaterial;
    clientrun::RunResult run = clientrun::RunPacked(root, 27, [&] {
        queued.push_back(avatar::SkinComponent::QueuedCount());
        if (++frame == 26 && late && lateMaterial) {
            late(render::ShaderIDs::Tint, engine::Color(0, 1, 0, 1));
            lateIgnored = lateMaterial->GetColor(render::ShaderIDs::Tint) != engine::Color(0, 1, 0, 1);
        }
        if (frame != 24) return;
        parked = GameWorld::PooledAssets::ParkedCount("Prefabs/Avatars/Hero.prefab");
        GameWorld::BaseObject* obj = GameWorld::ObjectManager::Instance().GetObjectByGameID(603);
        engine::GameObject* c = obj ? obj->Graph() : nullptr;
        if (!c) return;
        // The effect player came over from the new root, set neither to disable nor destroy the
        // object when it stops, and to replay when the object is shown again.
        if (auto* fx = c->GetComponent<director::EffectPlayer>()) {
            effectCopied = fx->stopMethod == director::DirectorStopMethod::Nothing &&
                           fx->deactiveMethod == director::DirectorDeactiveMethod::Restart;
            // The copied store names the object after the swap: its "owner" holds nodes.
            auto v = std::dynamic_pointer_cast<CoreFoundation::NObject>(fx->GetVariable("owner"));
            owner = v && v->Value().get() == c;
        }
        ready = obj->GetComponent(GameWorld::ComponentType::SKIN)->IsReady();
        auto set = director::DirectorServices::Current().materials->SetColorFunc(c);
        engine::Transform* body = c->transform()->Find("Body");
        if (!set || !body) return;
        set(render::ShaderIDs::Tint, engine::Color(1, 0, 0, 1));
        auto* r = body->gameObject()->GetComponent<engine::Renderer>();
        tinted = r->material()->GetColor(render::ShaderIDs::Tint) == engine::Color(1, 0, 0, 1);
        // The template every copy shares.
        auto* shared = engine::Resources::Load<engine::Material>("Materials/Hero");
        sharedUntouched =
            shared && shared != r->material() && shared->GetColor(render::ShaderIDs::Tint) != engine::Color(1, 0, 0, 1);
        hidden = r->material()->IsKeywordEnabled("HIDE_ON");
        added = r->material()->GetColor(render::ShaderIDs::AddColor) == engine::Color(0, 0.5f, 0, 1);
        // The whole-object colours of the player colour clips.
        auto tint = director::DirectorServices::Current().materials->TintColorFunc(c);
        auto add = director::DirectorServices::Current().materials->AddColorFunc(c);
        if (tint && add) {
            tint(engine::Color(0, 0, 1, 1));
            add(engine::Color(0.25f, 0, 0, 1));
            wholeTint = r->material()->GetColor(render::ShaderIDs::Tint) == engine::Color(0, 0, 1, 1);
            wholeAdd = r->material()->GetColor(render::ShaderIDs::AddColor) == engine::Color(0.25f, 0, 0, 1);
        }
        // A node that is no world object has no setter.
        for (engine::GameObject* n : {body->gameObject(), static_cast<engine::GameObject*>(nullptr)}) {
            if (director::DirectorServices::Current().materials->SetColorFunc(n)) tinted = false;
            if (director::DirectorServices::Current().materials->TintColorFunc(n)) wholeTint = false;
            if (director::DirectorServices::Current().materials->AddColorFunc(n)) wholeAdd = false;
        }
        // The object goes; a setter handed out before finds no controller and writes nothing.
        late = set;
        lateMaterial = r->material();
        GameWorld::ObjectManager::Instance().Remove(obj);
    });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Count("skin: count 1"), 1);
    for (const char* n : {"none", "b", "c"}) EXPECT_EQ(run.Count(std::string("skin: called for ") + n), 1) << n;
    // The missing model took the first turn; its function switched queuing off and the rest went at once.
    auto first = std::find_if(queued.begin(), queued.end(), [](size_t q) { return q > 0; });
    ASSERT_NE(first, queued.end());
    EXPECT_EQ(*first, 3u);
    EXPECT_EQ(*(first + 1), 0u);
    EXPECT_EQ(run.Count("skin: changed 1 children 3 scale 1.5"), 1);
    // The previous model went back to the pool after the swap.
    EXPECT_EQ(parked, 1);
    EXPECT_TRUE(tinted);
    EXPECT_TRUE(sharedUntouched);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(effectCopied);
    EXPECT_TRUE(added);  // from the script, through GetController
    EXPECT_TRUE(wholeTint);
    EXPECT_TRUE(wholeAdd);
    EXPECT_TRUE(ready);
    EXPECT_TRUE(owner);
    EXPECT_TRUE(lateIgnored);
    fs::remove_all(root);
}

// A model drawn by GPU instancing: its root carries the instancing component, the main camera's
// node the core.
const char* kCrowdModel = R"({
  "format": "vantor-prefab", "version": 1, "name": "HeroCrowd",
  "objects": [
    {"id": 1, "name": "HeroCrowd", "components": [
      {"type": "RenderInstancing", "fields": {"meshRenderer": {"ref": 6}, "resHashCode": 44, "bounds": [0, 0, 0, 1, 1, 1]}}],
     "children": [
      {"id": 2, "name": "Bip001 Pelvis"},
      {"id": 5, "name": "Body", "components": [
        {"type": "MeshFilter", "fields": {"meshName": "Quad"}},
        {"id": 6, "type": "MeshRenderer", "fields": {"materialName": "Materials/Hero"}}]}]}
  ]
})";

const char* kCrowdScene = R"({
  "format": "vantor-scene", "version": 1, "name": "Game",
  "objects": [%APP%
    {"id": 3, "name": "Camera", "tag": "MainCamera", "components": [
      {"type": "Camera"},
      {"type": "CameraManager", "fields": {"mainCamera": true}},
      {"type": "RenderInstancingCore"}]}
  ]})";

// Two objects take the instanced model; the first one's function turns a keyword on.
const char* kInstanced = R"(
    WorldInterface = {}
    GameApp.EnterGame()
    SkinComponent.EnabledAsyncAssetLoad = false
    for i = 1, 2 do
        local o = CSObjectMgr.CreateSceneObject(700 + i, "npc")
        o:Initialize(700 + i, 0, "npc", "crowd" .. i, nil, nil)
        o.Position = Vector3.New(i - 1, 0, 6)
        o.Active = true
        local s
        s = SkinComponent.New(o, "Prefabs/Avatars/HeroCrowd.prefab", 1, function(t)
            Debug.Log("skin: crowd " .. t.id)
            if t.id == 1 then s:GetController():SetMaterialMacro("HIGHLIGHT_EDGE_ON", true) end
        end, {id = i})
        o:AttachComponent(s)
        CSObjectMgr.AddSceneObject(o)
        if i == 1 then o:BeginQueueLoad() end
    end
)";

// The instancing component comes over from the model root to the object's node, the core draws the
// object in place of its renderer, and the controller's settings go through the component.
TEST(SkinCommand, AnInstancedModelMovesItsInstancingComponentToTheObjectAndIsDrawnByTheCore) {
    fs::path root = SkinContent("instanced", kInstanced);
    std::string scene = kCrowdScene;
    scene.replace(scene.find("%APP%"), 5, clientrun::kAppNode);
    Write(root / "content/scenes/Game.scene.json", scene);
    Write(root / "content/Assets/Prefabs/Avatars/HeroCrowd.prefab", kCrowdModel);
    struct Seen {
        bool copied = false, registered = false, rootOut = false, rendererOff = false, instancedMaterial = false;
        bool tinted = false, keyword = false, uncounted = false;
    } seen[2];
    int frame = 0, instances = -1;
    clientrun::RunResult run = clientrun::RunPacked(root, 20, [&] {
        if (++frame != 18) return;
        render::RenderInstancingCore* core = render::RenderInstancingCore::Instance();
        if (!core) return;
        instances = 0;
        for (const engine::TraceRecord& r : engine::RenderDevice::trace().records())
            if (r.kind == engine::TraceKind::DrawMeshInstanced) instances += r.instanceCount;
        for (int i = 0; i < 2; ++i) {
            GameWorld::BaseObject* obj = GameWorld::ObjectManager::Instance().GetObjectByGameID(701 + i);
            engine::GameObject* node = obj ? obj->Graph() : nullptr;
            auto* skin =
                obj ? dynamic_cast<avatar::SkinComponent*>(obj->GetComponent(GameWorld::ComponentType::SKIN)) : nullptr;
            auto* ri = node ? node->GetComponent<render::RenderInstancing>() : nullptr;
            if (!ri || !skin || !skin->CurrSkinRoot()) continue;
            Seen& s = seen[i];
            s.copied = obj->RenderInstancing() == ri && ri->enabled();
            s.registered = core->renderInstances().count(ri) == 1;
            auto* rootRi = skin->CurrSkinRoot()->GetComponent<render::RenderInstancing>();
            s.rootOut = rootRi && core->renderInstances().count(rootRi) == 0;
            engine::Transform* body = node->transform()->Find("Body");
            auto* r = body ? body->gameObject()->GetComponent<engine::Renderer>() : nullptr;
            if (!r) continue;
            s.rendererOff = !r->enabled() && ri->renderer() == r;
            s.instancedMaterial = skin->Controller()->material() == r->material() && r->material()->enableInstancing;
            skin->Controller()->SetTintColor(engine::Color(1, 0, 0, 1));
            s.tinted = r->material()->GetColor(render::ShaderIDs::Tint) == engine::Color(1, 0, 0, 1);
            // The keyword went to the component (its code picks the draw group), not to the counts.
            const bool on = (ri->macroCode() & render::MacroCodes::HIGHLIGHTEDGE_ON) != 0;
            s.keyword = on == (i == 0) && r->material()->IsKeywordEnabled(render::MacroNames::HIGHLIGHTEDGE_ON) == on;
            s.uncounted = skin->Controller()->MacroCount(render::MacroNames::HIGHLIGHTEDGE_ON) == 0;
        }
    });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Count("skin: crowd 1"), 1);
    EXPECT_EQ(run.Count("skin: crowd 2"), 1);
    for (int i = 0; i < 2; ++i) {
        const Seen& s = seen[i];
        EXPECT_TRUE(s.copied) << i;
        EXPECT_TRUE(s.registered) << i;
        EXPECT_TRUE(s.rootOut) << i;
        EXPECT_TRUE(s.rendererOff) << i;
        EXPECT_TRUE(s.instancedMaterial) << i;
        EXPECT_TRUE(s.tinted) << i;
        EXPECT_TRUE(s.keyword) << i;
        EXPECT_TRUE(s.uncounted) << i;
    }
    EXPECT_EQ(instances, 2);  // both objects, in the frame's instanced draws
    fs::remove_all(root);
}

}  // namespace
