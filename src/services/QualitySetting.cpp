/*
 * Applies one quality level to the render scale, bloom, swaying bones and tagged scene objects,
 * and stores it as a preference. Init takes the stored level or, failing that, rates the device,
 * and passes the result to SetQuality, which drives the separate steps. A scene-load handler
 * repeats the scene step for each newly loaded scene, and the camera manager calls SetRender so
 * that the UI camera shows the main camera's texture. All of this shares one QualityState, whose
 * Clear undoes the outside registrations. Script modules for quality, chat checks and screen
 * capture close the code.
 */
#include "services/QualitySetting.h"

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "assets/CameraManager.h"
#include "assets/SceneManager.h"
#include "engine/core/Error.h"
#include "engine/core/Ref.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/RenderTexture.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/SystemInfo.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/script/LuaRef.h"
#include "framework/log/Log.h"
#include "render/RenderPipelineCore.h"
#include "render/bones/DynamicBone.h"
#include "services/modules/UtilProxy.h"
#include "world/BaseObject.h"
#include "world/ObjectManager.h"

namespace vantor::services {

using CoreFoundation::Log;
using engine::GameObject;

namespace {

using Nodes = std::vector<engine::Ref<GameObject>>;

struct QualityState {
    engine::CommandBuffer buff;  // the blit onto the UI camera
    engine::Ref<engine::Camera> buffCamera;  // where buff is attached, if anywhere
    int quality = int(Quality::Middle);
    int boneRule = int(Quality::High);  // every chain runs until a level is applied
    engine::Ref<GameWorld::BaseObject> localPlayer;
    // Unset means not searched yet, while an empty list means the search found nothing; the
    // difference spares scenes without tagged objects a repeated search.
    std::optional<Nodes> highQualityObjs, middleQualityObjs;
    bool subscribed = false;
    bool loggedNoCameraManager = false, loggedNoUICamera = false;

    void Clear();
};
engine::StateSlot<QualityState> qualityState;

QualityState& S() { return qualityState.Get("QualitySetting"); }

// The lists name the previous scene's objects, so they are dropped before the level is applied;
// otherwise SetSceneQuality would reuse them and miss the new scene's objects.
void SceneInit(assets::Scene*) {
    QualityState& s = S();
    s.highQualityObjs.reset();
    s.middleQualityObjs.reset();
    QualitySetting::SetSceneQuality(s.quality);
}

void QualityState::Clear() {
    // The camera was given a pointer to buff, which is part of this state, so it has to be
    // detached before the state goes away.
    if (engine::Camera* c = buffCamera.get()) c->RemoveCommandBuffer(engine::CameraEvent::BeforeForwardOpaque, &buff);
    buffCamera = nullptr;
    if (subscribed) assets::SceneManager::Loaded().Remove(&SceneInit);
    subscribed = false;
    // The handler is taken off only if it is still SetRender; one installed by someone else since
    // then stays.
    if (assets::CameraManager* m = assets::CameraManager::Main())
        if (m->TargetChange == CoreFoundation::Delegate<void(engine::RenderTexture*)>(&QualitySetting::SetRender))
            m->TargetChange = nullptr;
}

Nodes Find(std::string_view tag) {
    std::vector<GameObject*> found;
    GameObject::FindGameObjectsWithTag(tag, found);
    return Nodes(found.begin(), found.end());
}

void Show(const std::optional<Nodes>& nodes, bool on) {
    if (!nodes) return;
    // The references may outlive their objects, so those destroyed since the search are skipped.
    for (const engine::Ref<GameObject>& g : *nodes)
        if (GameObject* go = g.get()) go->SetActive(on);
}

// The local player while the kept object lives and still holds the registry's local id; else
// looked up again, so a pooled object reused for someone else is never taken for the player.
GameWorld::BaseObject* LocalPlayer() {
    if (!GameWorld::ObjectManager::HasInstance()) return nullptr;
    GameWorld::ObjectManager& om = GameWorld::ObjectManager::Instance();
    QualityState& s = S();
    GameWorld::BaseObject* kept = s.localPlayer.get();
    // Id 0 stands for no local player. If the kept object has id 7 and the registry now says 9,
    // object 9 is looked up and kept instead, or null if there is none.
    if (kept && !kept->RemoveFlag && om.LocalPlayerID != 0 && kept->ObjectGuid == om.LocalPlayerID) return kept;
    GameWorld::BaseObject* found = om.LocalPlayerID != 0 ? om.GetObjectByGameID(om.LocalPlayerID) : nullptr;
    s.localPlayer = found;
    return found;
}

void ApplyResolution(int q) {
    assets::CameraManager* m = assets::CameraManager::Main();
    if (!m) {
        // Warns once per state, not at each change of level. SetQuality carries on regardless, so
        // the other steps still run and the level is still stored.
        if (!std::exchange(S().loggedNoCameraManager, true))
            Log::Warning("QualitySetting: no main camera manager, the render scale is left as it is");
        return;
    }
    if (q == int(Quality::Low)) m->SetRenderSetting(true, 0.6f);
    else if (q == int(Quality::Middle)) m->SetRenderSetting(true, 0.8f);
    else m->SetRenderSetting(false, 1.0f);
    m->TargetChange = &QualitySetting::SetRender;  // one handler: set, never added twice
}

void ApplyBloom(int q) {
    assets::CameraManager* m = assets::CameraManager::Main();
    // Silent because SetQuality runs ApplyResolution first, and that has already reported the
    // missing manager.
    if (!m) return;
    if (assets::ImageEffect* bloom = m->GetImageEffect("Bloom"))
        bloom->Refresh(0, q == int(Quality::High) ? 1.f : -1.f);
}

}  // namespace

VANTOR_STATE(kQualitySettingState, "QualitySetting", qualityState);

int SettingRating::GetDeviceAssessment() {
    int m = MemonyAssessment(), c = CPUAssessment(), g = GPUAssessment();
    // The weakest part decides: memory 2, processor 1 and graphics 2 rate the device 1.
    return std::min(m, std::min(c, g));
}

int AndroidRating::MemonyAssessment() {
    int mb = engine::SystemInfo::systemMemorySize();
    // Both 1800 and 4000 fall in the middle band: 1799 rates 0, 4000 rates 1 and 4001 rates 2.
    return mb < 1800 ? 0 : mb <= 4000 ? 1 : 2;
}

int AndroidRating::CPUAssessment() {
    int f = engine::SystemInfo::processorFrequency(), n = engine::SystemInfo::processorCount();
    if (f < 1800) return 0;
    // Between 1800 and 1999 the core count decides: 1900 with 4 cores rates 0, with 8 cores 1.
    // From 2000 up it no longer matters, and 2300 rates 2.
    if (f < 2000 && n < 8) return 0;
    return f < 2300 ? 1 : 2;
}

// Rates by the first number in the model name: "iPhone4,1" gives 4 and level 0, "iPhone5,2" gives
// 5 and level 1, "iPhone10,3" gives 10 and level 2. Digits after the comma are not read.
int IOSRating::LevelOf(std::string_view model) {
    size_t i = 0;
    while (i < model.size() && !std::isdigit((unsigned char)model[i])) ++i;
    // A name without digits gets the top level.
    if (i == model.size()) return 2;
    long long k = 0;
    for (; i < model.size() && std::isdigit((unsigned char)model[i]); ++i) {
        k = k * 10 + (model[i] - '0');
        // Stopping here also keeps k from overflowing on a very long run of digits.
        if (k > 1000000) break;  // any long run is a new device
    }
    return k < 5 ? 0 : k == 5 ? 1 : 2;
}

int IOSRating::Level() const { return LevelOf(engine::SystemInfo::deviceModel()); }

void QualitySetting::Init() {
    QualityState& s = S();
    // The flag keeps a second Init from adding the handler twice, and tells Clear whether there is
    // one to remove.
    if (!s.subscribed) {
        assets::SceneManager::Loaded().Add(&SceneInit);
        s.subscribed = true;
    }
    // SetQuality writes the preference, so the device is rated only while no level is stored;
    // after that the stored level wins, even if it came from a rating.
    if (engine::PlayerPrefs::HasKey(kPreference)) SetQuality(QualitySettingValue());
    else SetQuality(GetRating()->GetDeviceAssessment());
}

int QualitySetting::CurrentQuality() { return S().quality; }

std::unique_ptr<SettingRating> QualitySetting::GetRating() {
    // Each call makes a new rating that the caller owns; platforms other than these two use the
    // base class's own values.
    switch (engine::Application::platform()) {
        case engine::RuntimePlatform::Android: return std::make_unique<AndroidRating>();
        case engine::RuntimePlatform::IPhonePlayer: return std::make_unique<IOSRating>();
        default: return std::make_unique<SettingRating>();
    }
}

int QualitySetting::QualitySettingValue() { return engine::PlayerPrefs::GetInt(kPreference); }
void QualitySetting::SetQualitySettingValue(int q) { engine::PlayerPrefs::SetInt(kPreference, q); }

void QualitySetting::SetQuality(int q) {
    ApplyResolution(q);
    SetDynamicBoneQuality(q);
    SetSceneQuality(q);
    ApplyBloom(q);
    // Recorded after the steps have run; SceneInit reads this value when the next scene loads.
    S().quality = q;
    SetQualitySettingValue(q);
}

// Sets the rule without touching the overall level, so bones can differ from it until the next
// SetQuality overwrites the rule.
void QualitySetting::SetDynamicBoneQuality(int q) { S().boneRule = q; }

// Low stops every chain and Middle keeps only the local player's; any other value lets all of them
// run.
bool QualitySetting::BoneActive(render::DynamicBone& bone) {
    int rule = S().boneRule;
    if (rule == int(Quality::Low)) return false;
    if (rule != int(Quality::Middle)) return true;
    GameWorld::BaseObject* player = LocalPlayer();
    GameObject* graph = player ? player->Graph() : nullptr;
    engine::Transform* parent = bone.transform()->parent();
    // Only a direct child of the player's graph node counts; a bone deeper in the hierarchy is
    // inactive at Middle, as is every bone while there is no player.
    return graph && parent && parent == graph->transform();
}

void QualitySetting::SetSceneQuality(int q) {
    QualityState& s = S();
    if (q == int(Quality::Middle)) {
        if (!s.highQualityObjs) s.highQualityObjs = Find("HighQuality");
        Show(s.highQualityObjs, false);
        // Has an effect only if an earlier Low collected the middle objects; if not, nothing here
        // has hidden them and there is nothing to bring back.
        Show(s.middleQualityObjs, true);
    } else if (q == int(Quality::Low)) {
        if (!s.middleQualityObjs) s.middleQualityObjs = Find("MiddleQuality");
        if (!s.highQualityObjs) s.highQualityObjs = Find("HighQuality");
        Show(s.middleQualityObjs, false);
        Show(s.highQualityObjs, false);
    } else {
        // No search is needed: a list that was never filled means this code has hidden nothing in
        // the scene.
        Show(s.highQualityObjs, true);
        Show(s.middleQualityObjs, true);
    }
}

// Called by the camera manager with the texture the main camera draws into, or null when there is
// none. The texture is copied to the UI camera's target before its opaque pass, so the interface
// is drawn over it.
void QualitySetting::SetRender(engine::RenderTexture* rt) {
    QualityState& s = S();
    engine::Camera* ui = UtilProxy::UICamera();
    if (!ui) {
        if (!std::exchange(s.loggedNoUICamera, true))
            Log::Warning("QualitySetting: no UI camera, the main camera's texture is not shown");
        return;
    }
    if (!rt) {
        ui->RemoveCommandBuffer(engine::CameraEvent::BeforeForwardOpaque, &s.buff);
        s.buffCamera = nullptr;
        // With no texture to copy, the UI camera clears depth alone, which keeps the picture
        // already beneath it.
        ui->clearFlags = engine::CameraClearFlags::Depth;
        return;
    }
    // The same buffer is recorded anew each time; without the clear, blits from earlier textures
    // would pile up in it.
    s.buff.Clear();
    s.buff.Blit(engine::RenderTargetIdentifier(rt), engine::RenderTargetIdentifier::CameraTarget());
    // The UI camera may have been replaced since the last call, and the former one must not go on
    // running this buffer.
    if (engine::Camera* old = s.buffCamera.get(); old && old != ui)
        old->RemoveCommandBuffer(engine::CameraEvent::BeforeForwardOpaque, &s.buff);
    ui->AddCommandBuffer(engine::CameraEvent::BeforeForwardOpaque, &s.buff);
    s.buffCamera = ui;
    ui->clearFlags = engine::CameraClearFlags::SolidColor;
}

// ---- script modules ----

namespace {

constexpr const char* kQualityName = "GameWorld.Luas.Proxies.QualitySettingProxy";
constexpr const char* kChatName = "GameWorld.Luas.Proxies.ChatProxy";
constexpr const char* kCaptureName = "GameWorld.Luas.Proxies.CaptureScreen";

// Checks its arguments and changes nothing: both tables must be there, the item needs a transform,
// and each content entry must be a table.
void AnalySis(const engine::LuaTablePtr& countent, const engine::LuaTablePtr& item) {
    if (!countent || !item) throw ArgumentError(std::string("invalid arguments to method: ") + kChatName + ".AnalySis");
    engine::Variant t = item->RawGet("transform");
    engine::Object* o = t.AsObject();
    if (!o || !o->IsA<engine::Transform>())
        throw ArgumentError("Chat.AnalySis: the item's \"transform\" is not a transform");
    // The cell's text is looked up as the analysis will need it; nothing reads it yet.
    (void)static_cast<engine::Transform*>(o)->Find("imgTxtBack/chatText");
    size_t n = countent->Length();
    // Lua sequences start at 1, so the number in the error is the script's own index.
    for (size_t i = 1; i <= n; ++i)
        if (!countent->TableAt(int64_t(i)))
            throw ArgumentError("Chat.AnalySis: content entry " + std::to_string(i) + " is not a table");
}

void Capture(engine::CallablePtr callback) {
    // Leaves before anything is captured, because without a callback nobody would receive the
    // texture to release it.
    if (!callback) return;
    render::RenderPipelineCore* p = render::RenderPipelineCore::Instance();
    if (!p) {
        Log::Warning("CaptureScreen.Capture: no render pipeline, nothing is captured");
        return;
    }
    // The lambda holds its own reference to the callback, so the callback is still there whenever
    // the pipeline delivers the texture.
    p->CaptureScreen([callback](engine::RenderTexture* rt) {
        engine::Variant args[] = {engine::Variant(static_cast<const engine::Object*>(rt))};
        std::vector<engine::Variant> results;
        try {
            callback->Invoke(args, results);
        } catch (const std::exception& e) {
            // Protected: the texture stays the script's (it may have kept it before failing).
            Log::Error(std::string("CaptureScreen.Capture: the callback failed: ") + e.what());
        }
    });
}

// The counterpart of Capture: the script returns the texture here when it is done. Null, or no
// pipeline, does nothing.
void Release(engine::RenderTexture* rt) {
    if (!rt) return;
    if (render::RenderPipelineCore* p = render::RenderPipelineCore::Instance()) p->ReleaseCaptureTexture(rt);
}

}  // namespace

void QualityModules::Register(engine::TypeRegistration& r) {
    r.Library("QualitySettingProxy", [](engine::ClassBuilder<void>& b) {
        b.ScriptName(kQualityName)
            .StaticMethod("SetQuality",
                          [](int q) {
                              // Returns the level before the call and skips all work if it is
                              // unchanged: at level 1, SetQuality(2) returns 1, and repeating it
                              // returns 2 without applying anything.
                              int before = QualitySetting::CurrentQuality();
                              if (q != before) QualitySetting::SetQuality(q);
                              return before;
                          })
            .StaticMethod("GetQuality", [] { return QualitySetting::CurrentQuality(); })
            .StaticMethod("SetDynamicBoneQuality",
                          [](int q) {
                              // The value returned is the overall level, which this call does not
                              // change, not the bone rule just set.
                              QualitySetting::SetDynamicBoneQuality(q);
                              return QualitySetting::CurrentQuality();
                          })
            .StaticMethod("SetGetMemonyQuality", [] { return QualitySetting::GetRating()->MemonyAssessment(); });
    });
    r.Library("ChatProxy",
              [](engine::ClassBuilder<void>& b) { b.ScriptName(kChatName).StaticMethod("AnalySis", &AnalySis); });
    r.Library("CaptureScreenProxy", [](engine::ClassBuilder<void>& b) {
        b.ScriptName(kCaptureName).StaticMethod("Capture", &Capture).StaticMethod("Release", &Release);
    });
}

}  // namespace vantor::services
