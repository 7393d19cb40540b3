// The client command on packed content: a script plays the demo's actor effect timeline on a
// skinned world object. The tint, the dissolve and the ghost shadow reach the object's skin
// controller through the material fetchers start-up installs, and all is neutral again at the end.
#include "ClientRunSupport.h"

#include "avatar/skin/SkinController.h"
#include "director/DirectorPlayer.h"
#include "director/DirectorServices.h"
#include "engine/render/Material.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "render/PostProcessCore.h"
#include "render/PostProcessEffects.h"
#include "render/ShaderIDs.h"
#include "world/BaseObject.h"
#include "world/ObjectManager.h"
#include "world/WorldPeers.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;

// The timeline plays on the first object; when it ends it plays again on the second, which the
// script releases mid-clip.
const char* kActorFxMain = R"(
    WorldInterface = {}
    local step, removeAt, finished, playStep, startAt = 0, nil, 0, nil, nil
    local p
    function WorldInterface.OnUpdate()
        step = step + 1
        -- The host pauses the ghost-shadow effect for three frames of the first pass.
        if playStep and step == playStep + 5 then
            PostProcessCore.Instance:PausedEffect(ePostProcessEffect.GlostShadow, true)
        elseif playStep and step == playStep + 8 then
            PostProcessCore.Instance:PausedEffect(ePostProcessEffect.GlostShadow, false)
        end
        if startAt and step == startAt then
            p:Play()
            if not playStep then playStep = step end
            Debug.Log("fx: playing " .. tostring(p.IsPlaying))
        end
        if removeAt and step == removeAt then
            CSObjectMgr.RemoveSceneObjectByGameID(702)
            Debug.Log("fx: released mid-clip " .. tostring(p.IsPlaying))
        end
    end
    GameApp.EnterGame()
    local objs = {}
    local function make(id, onSkin)
        local o = CSObjectMgr.CreateSceneObject(id, "npc")
        o:Initialize(id, 0, "npc", "hero" .. id, nil, nil)
        o:AttachComponent(SkinComponent.New(o, "Prefabs/Avatars/Hero.prefab", 1, onSkin, {}))
        CSObjectMgr.AddSceneObject(o)
        objs[id] = o
        return o
    end
    make(701, function(t)
        p = GameObject.Find("ActorFx"):GetComponent("DirectorPlayer")
        p:GetVariable("target"):SetValue(objs[701].Graph)
        p.Finished:Add(function(who)
            finished = finished + 1
            Debug.Log("fx: finished " .. finished)
            if finished == 1 then
                p:GetVariable("target"):SetValue(objs[702].Graph)
                startAt = step + 3
                removeAt = startAt + 10
            end
        end)
        -- Played a little later, so the frames before show the object as it was.
        startAt = step + 3
    end)
    make(702, function(t) end)
    objs[701]:BeginQueueLoad()
)";

// The probe handed to RunPacked looks at the running client and notes what it sees in the flags
// below; the expectations are read after the run. The first pass shows the effects on object 701
// and, through the parent link, on 702. The second shows that releasing the target mid-clip leaves
// nothing behind.
TEST(ActorFxCommand, ATimelineFromLuaTintsDissolvesAndGhostsASkinnedWorldObjectAndLeavesItNeutral) {
    // The process id keeps runs side by side apart, and the folder is removed first in case an
    // earlier process had the same id.
    fs::path root = fs::temp_directory_path() / ("vantor-actorfx-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    fs::path demo = fs::path(VANTOR_SOURCE_DIR) / "content/demo";
    // The ActorFx root has to be in the scene because the script and the probe both look it up by
    // name. The camera carries the GlostShadow effect that the script pauses and resumes.
    const std::string scene = R"({"format": "vantor-scene", "version": 1, "name": "Game", "objects": [
)" + std::string(clientrun::kAppNode) +
                              R"(
    {"id": 3, "name": "Camera", "tag": "MainCamera", "components": [
      {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}},
      {"type": "PostProcessCore", "fields": {"effects": ["GlostShadow"]}}]},
)" + clientrun::PrefabRoot(clientrun::ReadDemo("Assets/Prefabs/Timelines/ActorFx.prefab")) +
                              "]}";
    clientrun::Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    clientrun::Write(content / "scenes/Game.scene.json", scene);
    clientrun::Write(content / "Lua/Main.lua", kActorFxMain);
    for (const char* f : {"Assets/Prefabs/Avatars/Hero.prefab", "Resources/Materials/Hero.mat",
                          "Resources/Shaders/Actor/GhostShadow.shader"}) {
        // copy_file does not create missing parent folders.
        fs::create_directories((content / f).parent_path());
        fs::copy_file(demo / f, content / f);
    }

    bool tinted = false, dissolving = false, ghostDrawn = false, ghostWithMatrix = false;
    int maxGlow = 0, pausedFrames = 0, pausedDraws = 0;
    // -1 means that no idle frame has been sampled yet. The count taken then is what the end of
    // the run is compared with.
    int64_t meshesAtStart = -1, meshesPeak = 0;
    // Several end values start as something other than the expected result, such as the keyword on
    // and the glow count at -1, so a sample that was missed cannot pass for a neutral end.
    engine::Color endTint, endAdd{1, 1, 1, 1};
    bool endKeyword = true, sawEnd = false;
    int endGlow = -1;
    int64_t endMeshes = -1;
    // The second object's controller is made a child of the first's (as equipment is): the first
    // pass's values reach it too.
    auto controllerOf = [](int id) -> avatar::SkinController* {
        // An object that is missing, has no skin or has another kind of controller gives null. The
        // probe relies on this before the objects exist and again after 702 is released.
        GameWorld::BaseObject* o = GameWorld::ObjectManager::Instance().GetObjectByGameID(id);
        auto* skin =
            o ? dynamic_cast<GameWorld::ISkinComponent*>(o->GetComponent(GameWorld::ComponentType::SKIN)) : nullptr;
        return skin ? dynamic_cast<avatar::SkinController*>(skin->GetController()) : nullptr;
    };
    bool linked = false, firstDone = false, childTinted = false, childDissolving = false;
    bool childEndNeutral = false, lateCalled = false, lateWrote = false;
    std::function<void(engine::Color)> lateTint;  // fetched while the second object lives
    // Holds the material past its object, so that its colour can still be read after the release.
    engine::Ref<engine::Material> lateMaterial;
    clientrun::RunResult run = clientrun::RunPacked(root, 240, [&] {
        avatar::SkinController* parent = controllerOf(701);
        avatar::SkinController* child = controllerOf(702);
        // Linking waits until both controllers have a material, and is done once. Without the link
        // during the first pass, childTinted and childDissolving would stay false.
        if (!linked && parent && child && parent->material() && child->material()) {
            child->SetParent(parent);
            linked = true;
        }
        if (child && child->material() && !lateTint) {
            GameWorld::BaseObject* second = GameWorld::ObjectManager::Instance().GetObjectByGameID(702);
            lateTint = director::DirectorServices::Current().materials->TintColorFunc(second->Graph());
            lateMaterial = engine::Ref<engine::Material>(child->material());
        }
        // lateTint is fetched while 702 lives, so a null child here means released, not merely
        // still to be created.
        if (lateTint && !child && !lateCalled) {
            // Released: the setter kept past its object reaches nothing.
            lateTint(engine::Color(0, 1, 0, 1));
            lateCalled = true;
            // Green is neither the red that the clip is checked for nor the neutral white, so it
            // tells this write from those.
            lateWrote = lateMaterial && lateMaterial->GetColor(render::ShaderIDs::Tint) == engine::Color(0, 1, 0, 1);
        }
        GameWorld::BaseObject* obj = GameWorld::ObjectManager::Instance().GetObjectByGameID(701);
        engine::GameObject* g = obj ? obj->Graph() : nullptr;
        engine::Transform* body = g ? g->transform()->Find("Body") : nullptr;
        auto* r = body ? body->gameObject()->GetComponent<engine::Renderer>() : nullptr;
        engine::GameObject* fx = engine::GameObject::Find("ActorFx");
        auto* p = fx ? fx->GetComponent<director::DirectorPlayer>() : nullptr;
        const int64_t meshes = engine::RenderDevice::counters().meshesLive();
        // The body's renderer and the player may not be there in the first frames. The linking and
        // the late setter above do not need them, so they come before this exit.
        if (!r || !p) return;
        // The baseline is taken once, from the first frame with a loaded body and an idle player.
        // The script puts off Play for three steps so that such a frame exists.
        if (!p->IsPlaying() && meshesAtStart < 0) meshesAtStart = meshes;
        engine::Material* m = r->material();
        maxGlow = std::max(maxGlow, render::ScreenGlow::RefCount());
        meshesPeak = std::max(meshesPeak, meshes);
        // Limited to the first pass: in the second, 702 is itself the target and its values would
        // say nothing about the parent link.
        if (p->IsPlaying() && !firstDone && child && child->material()) {
            childTinted |= child->material()->GetColor(render::ShaderIDs::Tint) == engine::Color(1, 0, 0, 1);
            childDissolving |= child->material()->IsKeywordEnabled("DISSOLVE_ON");
        }
        // tinted tells the end of the pass from the idle frames before it. The child is checked in
        // this one frame, because the second pass targets it and then releases it.
        if (!p->IsPlaying() && tinted && !firstDone) {
            firstDone = true;
            childEndNeutral = child && child->material() &&
                              child->material()->GetColor(render::ShaderIDs::Tint) == engine::Color(1, 1, 1, 1) &&
                              !child->material()->IsKeywordEnabled("DISSOLVE_ON");
        }
        if (p->IsPlaying()) {
            tinted |= m->GetColor(render::ShaderIDs::Tint) == engine::Color(1, 0, 0, 1);
            dissolving |=
                m->IsKeywordEnabled("DISSOLVE_ON") && m->GetFloat(render::ShaderIDs::DissolveTimeScale) > 0.25f;
            render::PostProcessCore* host = render::PostProcessCore::Instance();
            const bool paused = host && host->IsEffectPaused(render::ePostProcessEffect::GlostShadow);
            // The bool adds 1 for a paused frame. The script pauses the effect at the fifth step
            // after the first play and resumes it at the eighth.
            pausedFrames += paused;
            for (const engine::TraceRecord& rec : engine::RenderDevice::trace().records()) {
                // The trace can hold other draws, so ghost shadows are picked out by record kind
                // and shader name.
                if (rec.kind != engine::TraceKind::DrawMesh || !rec.shader ||
                    rec.shader->name() != "Game/Actor/GhostShadow")
                    continue;
                ghostDrawn = true;
                pausedDraws += paused;
                // r is 701's renderer in both passes, so a match in a single frame has to be
                // enough.
                ghostWithMatrix |= rec.matrix == r->transform()->localToWorldMatrix();
            }
        } else if (meshesAtStart >= 0 && tinted) {
            // Overwritten in every idle frame after the tint was seen, between the passes as well,
            // so what remains at the end is the last such frame.
            sawEnd = true;
            endTint = m->GetColor(render::ShaderIDs::Tint);
            endAdd = m->GetColor(render::ShaderIDs::AddColor);
            endKeyword = m->IsKeywordEnabled("DISSOLVE_ON");
            endGlow = render::ScreenGlow::RefCount();
            endMeshes = meshes;
        }
    });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Count("fx: playing true"), 2);
    EXPECT_EQ(run.Count("fx: finished 1"), 1);
    // Released mid-clip: the clips' setters found no controller and wrote nothing; the timeline
    // ended as usual and let go of its glow references and baked meshes.
    EXPECT_EQ(run.Count("fx: released mid-clip true"), 1);
    EXPECT_EQ(run.Count("fx: finished 2"), 1);
    EXPECT_TRUE(tinted);
    EXPECT_TRUE(dissolving);
    EXPECT_TRUE(ghostDrawn);
    EXPECT_TRUE(ghostWithMatrix);
    EXPECT_TRUE(linked);
    EXPECT_TRUE(childTinted);
    EXPECT_TRUE(childDissolving);
    EXPECT_TRUE(childEndNeutral);
    EXPECT_TRUE(lateCalled);
    EXPECT_FALSE(lateWrote);
    // Without a paused frame, the zero draws in the next check would prove nothing.
    EXPECT_GT(pausedFrames, 0);
    EXPECT_EQ(pausedDraws, 0);
    EXPECT_EQ(maxGlow, 2);  // the dissolve's and the ghost shadow's
    // The live count has to rise above the baseline first, or its return to the baseline below
    // would prove nothing.
    EXPECT_GT(meshesPeak, meshesAtStart);
    // Stops here if no end was sampled, since the values below would then still be their starting
    // ones.
    ASSERT_TRUE(sawEnd);
    EXPECT_EQ(endTint, engine::Color(1, 1, 1, 1));
    EXPECT_EQ(endAdd, engine::Color(0, 0, 0, 1));
    EXPECT_FALSE(endKeyword);
    EXPECT_EQ(endGlow, 0);
    EXPECT_EQ(endMeshes, meshesAtStart);
    // "rror" matches "Error" and "error" alike. The second text fails the test even in a message
    // without that word.
    for (auto& e : run.log)
        if (e.message.find("rror") != std::string::npos ||
            e.message.find("timeline material fetchers") != std::string::npos)
            ADD_FAILURE() << e.message;
    fs::remove_all(root);
}

}  // namespace
