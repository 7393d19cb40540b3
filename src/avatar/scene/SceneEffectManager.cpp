/*
 * Keeps scene presets by group and id and applies one of them at a time. Presets register as their
 * scenes load; a caller selects a group and then applies an id from it. Applying either runs the
 * preset's three steps at once or starts a routine that spreads them over its interim time. The
 * registry, the selection, the current preset and the running routine sit in one shared state. A
 * new request stops the running blend first, so two blends do not write the same render settings.
 */
#include "avatar/scene/SceneEffectManager.h"

#include <map>
#include <memory>

#include "avatar/scene/SceneEffectInfo.h"
#include "engine/core/Ref.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Shader.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"
#include "framework/boot/App.h"
#include "framework/boot/Launcher.h"
#include "framework/log/Log.h"

namespace vantor::avatar {

using CoreFoundation::Log;

namespace {

// Presets by their full id: no two ids share a slot. A group map is shared, so a selection
// taken before Reset stays usable after it.
using GroupMap = std::map<std::string, engine::Ref<SceneEffectInfo>, std::less<>>;

// The maps hold presets by reference handles that read as null once the preset is gone, so entries
// can outlive their scene and are tested at each use.
struct SceneEffectState {
    std::map<int32_t, std::shared_ptr<GroupMap>> effectGroupDict;
    std::shared_ptr<GroupMap> currentGroup;
    int32_t currentGroupID = 0;
    engine::RoutineHandle blendRoutine;
    bool blending = false;  // blendRoutine is running
    engine::Ref<SceneEffectInfo> current;
    bool isApplying = false;
    bool shutdownHooked = false;
    // The routine is stopped only while a launcher exists. The shutdownHooked flag is kept, so the
    // handler is not added a second time.
    void Clear() {
        if (blending && CoreFoundation::Launcher::Instance()) CoreFoundation::App::StopCoroutine(blendRoutine);
        blending = false;
        current = nullptr;
        currentGroup.reset();
        effectGroupDict.clear();
    }
};
engine::StateSlot<SceneEffectState> sceneEffectState;
SceneEffectState& EffectsS() { return sceneEffectState.Get("SceneEffects"); }

void HookShutdown() {
    SceneEffectState& s = EffectsS();
    if (s.shutdownHooked) return;
    s.shutdownHooked = true;
    // The keyword is global shader state, so it is switched off at shutdown rather than left on by
    // the last preset.
    CoreFoundation::App::Shuttingdown() += [] { engine::Shader::DisableKeyword("AMBIENT_COLOR"); };
}

void StopBlend() {
    SceneEffectState& s = EffectsS();
    if (s.blending) CoreFoundation::App::StopCoroutine(s.blendRoutine);
    s.blending = false;
    s.blendRoutine = {};
}

// The parameters are taken by value because the routine outlives the call that starts it. The
// interim time must be above zero: with zero the loop would be skipped and Applying would not run.
engine::Routine Blend(engine::Ref<SceneEffectInfo> info, std::function<void()> done) {
    EffectsS().isApplying = true;
    info->PreAplly();
    const float T = info->InterimTime();
    float t = 0;
    while (t < T) {
        t += engine::Time::deltaTime();
        // The last step may overshoot, and Applying clamps it: with T = 1 and frames of 0.4 the
        // progress is 0.4, 0.8, then 1.2 taken as 1, so the blend ends exactly on its targets.
        info->Applying(t / T);
        co_await engine::Next();
        if (!info) {  // its scene went away mid-blend
            SceneEffectState& s = EffectsS();
            s.isApplying = false;
            s.blending = false;
            co_return;
        }
    }
    info->EndApply();
    SceneEffectState& s = EffectsS();
    s.isApplying = false;
    // Cleared before the completion runs: an ApplyEffect from it must not stop this routine.
    s.blending = false;
    s.blendRoutine = {};
    if (done) done();
}

}  // namespace

VANTOR_STATE(kSceneEffectState, "SceneEffects", sceneEffectState);

bool SceneEffectManager::ReisterEffect(SceneEffectInfo* info) {
    if (!info) return false;
    HookShutdown();
    std::shared_ptr<GroupMap>& group = EffectsS().effectGroupDict[info->Group()];
    if (!group) group = std::make_shared<GroupMap>();
    auto it = group->find(info->ID());
    // An id is refused while its preset is alive, even if the same preset registers again. An
    // entry whose preset is gone is overwritten, so a scene can be unloaded and loaded again.
    if (it != group->end() && it->second) {
        Log::ErrorFormat("ID is already exists:{0}", info->ID());
        return false;
    }
    (*group)[info->ID()] = info;
    return true;
}

// Presets registered after this go into new maps. A group selected earlier still points to its old
// map and does not see them until it is selected again.
void SceneEffectManager::Reset() { EffectsS().effectGroupDict.clear(); }

// An unknown group leaves nothing selected, and ApplyEffect then refuses. A group must therefore
// have a registered preset before it is selected.
void SceneEffectManager::SetCurrentGroup(int32_t group) {
    SceneEffectState& s = EffectsS();
    s.currentGroupID = group;
    auto it = s.effectGroupDict.find(group);
    s.currentGroup = it != s.effectGroupDict.end() ? it->second : nullptr;
}

// True means the preset was applied or its blend has begun, not that the blend is over. Without an
// interim time, applyComplete runs before this returns.
bool SceneEffectManager::ApplyEffect(const std::string& effectID, bool ignoreTime,
                                     std::function<void()> applyComplete) {
    HookShutdown();
    SceneEffectState& s = EffectsS();
    if (!s.currentGroup) {
        Log::Warning("Must set current effect group, before apply effect");
        return false;
    }
    SceneEffectInfo* info = nullptr;
    if (auto it = s.currentGroup->find(effectID); it != s.currentGroup->end()) info = it->second.get();
    if (!info) {  // never registered, or its scene has been unloaded
        Log::WarningFormat("Can't find effect id '{0}' in group:{1}", effectID, s.currentGroupID);
        return false;
    }
    // Stopped after the lookups, so a request that fails leaves a running blend untouched.
    StopBlend();
    // A stopped routine does not reach EndApply, so isApplying is still set and the old preset
    // still holds the camera's smoothing off. It must give it back before the new PreAplly saves
    // the mode.
    if (s.isApplying)
        if (SceneEffectInfo* previous = s.current.get()) previous->ResetCamera();
    s.current = info;
    if (!ignoreTime && info->InterimTime() > 0) {
        // Set before the start, so that a routine which clears the flag during the call is not
        // overruled.
        s.blending = true;
        engine::RoutineHandle h = CoreFoundation::App::StartCoroutine(Blend(info, std::move(applyComplete)));
        if (!h) {  // no launcher to run it: nothing blends (App has logged why)
            s.blending = s.isApplying = false;
            return false;
        }
        // A blend that has already cleared the flag leaves no handle worth keeping.
        if (s.blending) s.blendRoutine = h;
        return true;
    }
    s.isApplying = false;
    info->PreAplly();
    info->Applying(1);
    info->EndApply();
    if (applyComplete) applyComplete();
    return true;
}

void SceneEffectManager::ClearEffect() {
    engine::RenderSettings::set_fog(false);
    StopBlend();
    SceneEffectState& s = EffectsS();
    // A blend cut short is taken straight to its end values, and EndApply gives the camera its
    // smoothing back. The blend's completion callback is not called.
    if (SceneEffectInfo* info = s.current.get()) {
        info->Applying(1);
        info->EndApply();
    }
    s.current = nullptr;
}

SceneEffectInfo* SceneEffectManager::GetEffectInfoByID(const std::string& id, int32_t groupID) {
    SceneEffectState& s = EffectsS();
    // Uses find, as indexing would add a group with a null map. Maps found here are not null,
    // because ReisterEffect fills a new slot at once.
    auto g = s.effectGroupDict.find(groupID);
    if (g == s.effectGroupDict.end()) return nullptr;
    auto it = g->second->find(id);
    return it != g->second->end() ? it->second.get() : nullptr;
}

bool SceneEffectManager::IsApplying() { return EffectsS().isApplying; }
SceneEffectInfo* SceneEffectManager::Current() { return EffectsS().current.get(); }

}  // namespace vantor::avatar
