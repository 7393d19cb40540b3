#pragma once
#include <memory>
#include <vector>

#include "director/DirectorAction.h"
#include "director/DirectorTrack.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Ref.h"
#include "variables/NBool.h"
#include "variables/NObject.h"
#include "variables/NSFloat.h"

namespace vantor::director {

// A plain track for sound actions.
class AudioTrack final : public DirectorTrack {
    VANTOR_OBJECT(AudioTrack, DirectorTrack)
};

// Starts a sound on an audio source when triggered. Every action keeps its source in one
// process-wide list (weak handles: a destroyed source is skipped), which the class-wide controls
// pause, resume, stop and switch off for the audio module.
class PlayAudio final : public DirectorAction {
    VANTOR_OBJECT(PlayAudio, DirectorAction)
public:
    std::shared_ptr<CoreFoundation::NBool> autoStop = std::make_shared<CoreFoundation::NBool>(false);
    std::shared_ptr<CoreFoundation::NSFloat> pitch = std::make_shared<CoreFoundation::NSFloat>(1.0f);
    float volume = 1;
    std::shared_ptr<CoreFoundation::NObject> audioSource = std::make_shared<CoreFoundation::NObject>();
    std::shared_ptr<CoreFoundation::NObject> audioClip = std::make_shared<CoreFoundation::NObject>();
    std::shared_ptr<CoreFoundation::NObject> audioMixerGroup = std::make_shared<CoreFoundation::NObject>();
    engine::Ref<engine::AudioSource> audioSourceCache;  // run state

    // The source to play on (see the cases in the .cpp); null when there is none.
    engine::AudioSource* GetAudioSource();

    void OnInitialize() override;
    void OnShutdown() override;
    void OnRefresh() override;
    void OnTrigger() override;
    void OnStop() override;
    void OnAsset(engine::Object* dependentObject) override;

    // Class-wide controls (main thread).
    static engine::AudioMixerGroup* OutputAudioMixerGroup();
    static void SetOutputAudioMixerGroup(engine::AudioMixerGroup* group);
    static void PauseAllAudio();
    static void ResumeAllAudio();
    static void StopAllAudio();
    static void EnableAllAudio(bool enable);
    static bool IsEnableAllAudio();
    // Entries of the list, destroyed sources included until their action shuts down.
    static int ListedAudioSourceCount();

private:
    engine::AudioSource* Resolve();
};

}  // namespace vantor::director
