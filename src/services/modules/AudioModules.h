#pragma once
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Callable.h"
#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"

namespace vantor::engine {
class TypeRegistration;
}

namespace vantor::services {

// The component on the audio root: holds the mixer and runs the scene voice's finish routine.
class AudioManagerScript final : public engine::Behaviour {
    VANTOR_OBJECT(AudioManagerScript, engine::Behaviour)
public:
    engine::Ref<engine::AudioMixer> audioMixer;
};

// The scripts' `AudioManager`: the persistent audio root made from the root asset, the mixer's
// group volumes, the scene voice (one spoken line at a time, reported to a script function as
// flag 0 started, 1 finished, 2 stopped) and the timeline's combat sounds.
struct AudioManager {
    static constexpr const char* kRootAsset = "Music/AudioSource/M_A_Game_AudioSource.prefab";
    static constexpr const char* kMixerAsset = "Music/AudioSource/M_A_AudioMixer.mixer";

    // Makes a new root (destroying the one before), holds the mixer, routes the timeline's sounds
    // to the mixer's "FightAudio" group and installs the UI-sound player. It goes as far as it
    // can; then InvalidOperationError naming every missing piece (root asset, mixer, group,
    // "SceneVoice"), and the functions needing one raise the same way.
    static void Init();
    static bool SetAudioGroupVolume(const std::string& key, float v);
    static float GetAudioGroupVolume(const std::string& key);
    static void SetSceneAudioLuaCallBack(engine::CallablePtr callBack);
    static void PlaySceneAudio(const std::string& name);
    static void StopSceneAudio();
    static bool IsPlayingSceneAudio();
    static engine::GameObject* GetAudioRoot();

    static void Register(engine::TypeRegistration& r);
};

// The scripts' `BGMAuido`: looping music and one-shots on the root's "BGM" source.
struct BGMManager {
    static void PlayBGaudio(const std::string& audioName);
    static void PlayOneShot(engine::AudioClip* clip);
    static void Stop();
    static void Register(engine::TypeRegistration& r);
};

// The scripts' `UIAuido`: UI sounds on a pool of sources under "AudioRoot/UIAudio", with the six
// most recently used clips kept (the oldest evicted clip unloads its audio data).
struct UIAuido {
    static constexpr size_t kMaxCachedClips = 6;
    static constexpr int kPoolCopies = 6;

    static void PlayAudio(const std::string& audioName);
    static void StopAudio(const std::string& audioName);
    // Picks a source (the first one idle, else the first one, which goes to the end) and plays.
    static void PlayClip(engine::AudioClip* clip);
    // For tests: the pool in its order, and the listed clips, most recent first.
    static std::vector<engine::AudioSource*> Pool();
    static std::vector<engine::AudioClip*> CachedClips();
    static void Register(engine::TypeRegistration& r);
};

}  // namespace vantor::services
