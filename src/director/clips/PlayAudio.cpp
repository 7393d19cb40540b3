/*
 * Plays a clip on an audio source when the action triggers, and lets callers pause, resume, stop
 * or disable the sounds of these actions together. Each action enters its source in a shared list
 * at initialisation and takes it out at shutdown, and the class-wide controls walk that list. The
 * default mixer group and the enable switch are shared in the same way. Once optimised, an action
 * uses the source found by its last refresh.
 */
#include "director/clips/PlayAudio.h"

#include <algorithm>

#include "engine/core/RuntimeState.h"
#include "engine/scene/GameObject.h"

#include "director/DirectorAttributes.h"
#include "director/DirectorGroup.h"

namespace vantor::director {

namespace {

struct PlayAudioState {
    engine::Ref<engine::AudioMixerGroup> outputAudioMixerGroup;
    // One entry for each initialised action, so a source used by two actions appears twice, and an
    // action without a source adds an empty entry.
    std::vector<engine::Ref<engine::AudioSource>> allAudioSourceList;
    bool isEnableAllAudio = true;
};
engine::StateSlot<PlayAudioState> playAudioState;
PlayAudioState& PlayAudioS() { return playAudioState.Get("PlayAudio"); }

template <class F>
void ForEachListed(F&& f) {
    // A copy: a control may stop a source whose handlers start or end other actions.
    std::vector<engine::Ref<engine::AudioSource>> list = PlayAudioS().allAudioSourceList;
    // Each reference is read just before use, so a source destroyed by an earlier step of the loop
    // is skipped.
    for (const auto& r : list)
        if (engine::AudioSource* s = r.get()) f(*s);
}

}  // namespace

VANTOR_STATE(kPlayAudioState, "PlayAudio", playAudioState);

// Finding the source also sets its mixer group. A changed default group therefore reaches an
// optimised action's source at its next refresh, and otherwise at the next lookup.
engine::AudioSource* PlayAudio::Resolve() {
    if (engine::AudioSource* s = audioSource ? audioSource->To<engine::AudioSource>() : nullptr) {
        // The action's group when its variable holds an object (none unless that is a group),
        // else the class-wide default.
        engine::AudioMixerGroup* group = nullptr;
        if (audioMixerGroup && audioMixerGroup->Value()) group = audioMixerGroup->To<engine::AudioMixerGroup>();
        else group = PlayAudioS().outputAudioMixerGroup.get();
        s->set_outputAudioMixerGroup(group);
        return s;
    }
    // The node's own source keeps its group.
    return go ? go->GetComponent<engine::AudioSource>() : gameObject()->GetComponent<engine::AudioSource>();
}

engine::AudioSource* PlayAudio::GetAudioSource() {
    // A refresh has to bypass the cache, or OnRefresh would store the old source again. Outside a
    // refresh, a cached source that is gone gives null without a new search.
    if (Optimized() && !InRefreshing()) return audioSourceCache.get();
    return Resolve();
}

void PlayAudio::OnInitialize() {
    DirectorAction::OnInitialize();
    PlayAudioS().allAudioSourceList.emplace_back(GetAudioSource());
}

void PlayAudio::OnShutdown() {
    engine::AudioSource* s = GetAudioSource();
    // With no state there is no list to tidy, and the rest of the shutdown still runs.
    if (PlayAudioState* st = playAudioState.TryGet()) {
        auto& list = st->allAudioSourceList;
        // Its own entry: the source it resolves to, or (that being gone) an entry gone too.
        auto it = std::find_if(list.begin(), list.end(), [s](const auto& r) { return r.get() == s; });
        // Removes a single entry, so other actions on the same source stay listed: A, A, B becomes
        // A, B when one user of A shuts down.
        if (it != list.end()) list.erase(it);
    }
    DirectorAction::OnShutdown();
}

void PlayAudio::OnRefresh() {
    DirectorAction::OnRefresh();
    audioSourceCache = engine::Ref<engine::AudioSource>(GetAudioSource());
}

void PlayAudio::OnTrigger() {
    // A trigger while audio is disabled is dropped, not kept for later; enabling audio again does
    // not start it.
    if (!PlayAudioS().isEnableAllAudio) return;
    engine::AudioSource* s = GetAudioSource();
    if (!s) return;
    // Cuts off whatever the source is still playing, so of two actions sharing a source the later
    // trigger wins.
    s->Stop();
    const float p = pitch ? pitch->Value() : 1.0f;
    if (s->pitch != p) s->pitch = p;
    s->volume = volume;
    // An unset clip variable clears the source's clip, so the previous sound is not played again.
    s->set_clip(audioClip ? audioClip->To<engine::AudioClip>() : nullptr);
    s->Play();
}

void PlayAudio::OnStop() {
    // Without autoStop the sound may run on after the action has stopped.
    if (autoStop && autoStop->Value())
        if (engine::AudioSource* s = GetAudioSource()) s->Stop();
    DirectorAction::OnStop();
}

void PlayAudio::OnAsset(engine::Object* asset) {
    if (auto* clip = dynamic_cast<engine::AudioClip*>(asset)) {
        audioClip->set_Value(engine::ObjectRef(clip));
        engine::AudioSource* s = GetAudioSource();
        // The source is created on the action's own node when the lookup finds none.
        if (!s) s = gameObject()->AddComponent<engine::AudioSource>();
        s->set_clip(clip);
        s->volume = volume;
        // Keeps the source silent when its node wakes; the sound starts with the trigger.
        s->playOnAwake = false;
        // From here on Resolve finds the source through the variable, so it takes the action's or
        // the default mixer group, which the node's own source does not.
        audioSource->set_Value(engine::ObjectRef(s));
    }
    DirectorAction::OnAsset(asset);
}

engine::AudioMixerGroup* PlayAudio::OutputAudioMixerGroup() { return PlayAudioS().outputAudioMixerGroup.get(); }
void PlayAudio::SetOutputAudioMixerGroup(engine::AudioMixerGroup* group) {
    PlayAudioS().outputAudioMixerGroup = engine::Ref<engine::AudioMixerGroup>(group);
}
// Affects the sources as they are now. The enable switch is untouched, so an action triggered
// during the pause still plays.
void PlayAudio::PauseAllAudio() {
    ForEachListed([](engine::AudioSource& s) { s.Pause(); });
}
void PlayAudio::ResumeAllAudio() {
    ForEachListed([](engine::AudioSource& s) { s.UnPause(); });
}
void PlayAudio::StopAllAudio() {
    ForEachListed([](engine::AudioSource& s) { s.Stop(); });
}
void PlayAudio::EnableAllAudio(bool enable) {
    PlayAudioState& st = PlayAudioS();
    if (st.isEnableAllAudio == enable) return;
    st.isEnableAllAudio = enable;
    // Disabling also silences what is already playing, since the check in OnTrigger only holds
    // back new sounds.
    if (!enable) StopAllAudio();
}
bool PlayAudio::IsEnableAllAudio() { return PlayAudioS().isEnableAllAudio; }
// Counts entries, not distinct sources: repeated and empty ones are included.
int PlayAudio::ListedAudioSourceCount() { return int(PlayAudioS().allAudioSourceList.size()); }

VANTOR_DEFINE_TYPE(AudioTrack, "AudioTrack")
void AudioTrack::Bind(engine::ClassBuilder<AudioTrack>& b) {
    b.AddAttribute(std::make_shared<DirectorContainerAttribute>(
        "Audio Track", std::vector<const engine::TypeInfo*>{&DirectorGlobalGroup::StaticType()}));
}

VANTOR_DEFINE_TYPE(PlayAudio, "PlayAudio")
void PlayAudio::Bind(engine::ClassBuilder<PlayAudio>& b) {
    using P = PlayAudio;
    b.AddAttribute(std::make_shared<DirectorGraphAttribute>(
        "Audio/Play Audio", std::vector<const engine::TypeInfo*>{&AudioTrack::StaticType()}));
    b.Field("autoStop", &P::autoStop)
        .Field("pitch", &P::pitch)
        .Field("volume", &P::volume)
        .Field("audioSource", &P::audioSource)
        .Field("audioClip", &P::audioClip)
        .Field("audioMixerGroup", &P::audioMixerGroup)
        .Method("GetAudioSource", &P::GetAudioSource)
        .StaticProperty<engine::AudioMixerGroup*>("outputAudioMixerGroup", &P::OutputAudioMixerGroup,
                                                  &P::SetOutputAudioMixerGroup)
        .StaticMethod("SetOutputAudioMixerGroup", &P::SetOutputAudioMixerGroup)
        .StaticMethod("PauseAllAudio", &P::PauseAllAudio)
        .StaticMethod("ResumeAllAudio", &P::ResumeAllAudio)
        .StaticMethod("StopAllAudio", &P::StopAllAudio)
        .StaticMethod("EnableAllAudio", &P::EnableAllAudio)
        .StaticMethod("IsEnableAllAudio", &P::IsEnableAllAudio);
}

}  // namespace vantor::director
