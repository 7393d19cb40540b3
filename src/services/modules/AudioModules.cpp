/*
 * Plays the scripts' sounds through three modules that share one state: spoken scene lines, music
 * and UI sounds. AudioManager::Init comes first, because the music source and the UI pool are
 * looked up below the root it creates, on first use. Clips are loaded by name and handed to a
 * completion that may run before the call returns or later, so completions read the state afresh.
 * A scene line also starts a timed routine that reports its end; stopping or replacing a line that
 * still sounds cancels that routine first.
 */
#include "services/modules/AudioModules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "assets/AssetManager.h"
#include "director/clips/PlayAudio.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Routine.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"
#include "framework/helpers/IOHelper.h"
#include "framework/helpers/UObjectHelper.h"
#include "framework/log/Log.h"
#include "ui/widgets/SmallWidgets.h"

namespace vantor::services {

using engine::AudioClip;
using engine::AudioSource;
using engine::Ref;

namespace {

using CoreFoundation::Log;

// A clip under the hash of its file name; the name itself is not kept. The UI list holds its cells
// in order of use, most recent first, and evicts from the back.
struct ClipCell {
    int32_t key = 0;
    Ref<AudioClip> clip;
};

struct AudioModulesState {
    // AudioManager
    Ref<engine::AudioMixer> mixer;
    Ref<AudioManagerScript> script;
    Ref<engine::GameObject> root;
    Ref<AudioSource> sceneSrc;
    // The line asked for last, empty after a stop. It is set before the load begins, so a
    // completion carrying another name knows that it is out of date. A line that ends on its own
    // leaves it in place.
    std::string currentSceneAudioName;
    engine::CallablePtr sceneAudioEndCallBack;
    engine::RoutineHandle sceneAudioPlayCoroutine;
    uint32_t routineGeneration = 0;  // which finish routine the handle names
    std::string whyMissing;  // what the last Init could not find
    // BGMAuido
    Ref<AudioSource> teller;
    std::vector<ClipCell> bgmCells;
    // UIAuido
    std::vector<ClipCell> uiCells;
    // Set as the last step of building the pool, so a live reference here means that tellQueue is
    // complete.
    Ref<engine::GameObject> uiRoot;
    std::vector<Ref<AudioSource>> tellQueue;

    void Clear() { sceneAudioEndCallBack = nullptr; }  // a script function: let go while Lua lives
};

engine::StateSlot<AudioModulesState> audioModulesState;
AudioModulesState& S() { return audioModulesState.Get("AudioModules"); }

[[noreturn]] void Missing(const std::string& what) {
    const std::string& why = S().whyMissing;
    throw InvalidOperationError("AudioManager: " + what +
                                (why.empty() ? " (AudioManager.Init has not run)" : " (" + why + ")"));
}

AudioSource* SceneSource() {
    AudioSource* a = S().sceneSrc.get();
    if (!a) Missing("no scene voice source");
    return a;
}

engine::AudioMixer* Mixer() {
    engine::AudioMixer* m = S().mixer.get();
    if (!m) Missing("no audio mixer");
    return m;
}

// The callback's own failure is logged where nothing script-side could catch it (an asset load's
// completion, the finish routine).
void Report(int flag, const std::string& name, bool logErrors) {
    // The copy keeps the function alive through the call, even if the script sets another callback
    // from inside it.
    engine::CallablePtr cb = S().sceneAudioEndCallBack;
    if (!cb) return;
    engine::Variant args[] = {engine::Variant(flag), engine::Variant(name)};
    std::vector<engine::Variant> results;
    // Without logging, a script error passes on to the caller, here a stop requested by a script.
    if (!logErrors) return cb->Invoke(args, results);
    try {
        cb->Invoke(args, results);
    } catch (const Error& e) {
        Log::Error(std::string("AudioManager: the scene audio callback failed: ") + e.what());
    }
}

// Loads name asynchronously and hands the clip (or null) on; at once when the load has finished.
void LoadClip(const std::string& name, std::function<void(AudioClip*)> done) {
    assets::AssetHandle::Ptr h = assets::AssetManager::LoadAsync<AudioClip>(name);
    // Without a handle, done runs outside the try below, so its errors reach LoadClip's caller
    // instead of the log.
    if (!h) return done(nullptr);
    // The lambda holds the handle so that the asset can still be read when the load completes
    // later. An asset of another type counts as a failed load and arrives as null.
    auto finish = [h, done = std::move(done)](CoreFoundation::YieldHandle*) {
        engine::Object* o = h->Asset();
        AudioClip* c = o && o->IsA(AudioClip::StaticType()) ? static_cast<AudioClip*>(o) : nullptr;
        try {
            done(c);
        } catch (const Error& e) {
            Log::Error(std::string("Audio: ") + e.what());
        }
    };
    if (h->IsCompleted()) finish(h.get());
    else h->Listen(std::move(finish));
}

// Finds the cell of that key; with `toFront` it moves to the front first.
ClipCell* FindCell(std::vector<ClipCell>& cells, int32_t key, bool toFront) {
    // The returned pointer leads into the vector and is good only until cells are added, removed
    // or moved.
    auto it = std::find_if(cells.begin(), cells.end(), [key](const ClipCell& c) { return c.key == key; });
    if (it == cells.end()) return nullptr;
    // Keys 1, 2, 3 with a hit on 3 become 3, 1, 2. The iterator must then be reset, because its
    // old position now holds another cell.
    if (toFront && it != cells.begin()) std::rotate(cells.begin(), it, it + 1), it = cells.begin();
    return &*it;
}

// A clip can be listed while its audio data is not loaded; PlayAudio then loads it again instead
// of playing it as it is.
bool Loaded(AudioClip* c) { return c && c->loadState() == engine::AudioDataLoadState::Loaded; }

// Waits out the clip's length, then reports flag 1. The name is taken by value because the
// coroutine outlives the caller's string.
engine::Routine FinishRoutine(float seconds, std::string name, uint32_t generation) {
    co_await engine::WaitForSeconds(seconds);
    AudioModulesState& s = S();
    // A line that ended on its own before a later one started may still finish: it forgets only
    // its own handle.
    if (s.routineGeneration == generation) s.sceneAudioPlayCoroutine = {};
    Report(1, name, true);
}

// Cancels the pending end report, so the line it belongs to does not send flag 1. The handle is
// cleared even when there is no scheduler to stop it on.
void StopFinishRoutine() {
    AudioModulesState& s = S();
    if (s.sceneAudioPlayCoroutine)
        if (engine::RoutineScheduler* r = engine::RoutineScheduler::TryMain()) r->Stop(s.sceneAudioPlayCoroutine);
    s.sceneAudioPlayCoroutine = {};
}

// Keeps the music source after the first lookup and searches again once the reference is empty, as
// after Init has reset the state. Looping is set here, so PlayMusic need not do it.
AudioSource* Teller() {
    AudioModulesState& s = S();
    if (AudioSource* t = s.teller.get()) return t;
    engine::GameObject* root = s.root.get();
    if (!root) Missing("no audio root for the music");
    engine::Transform* bgm = root->transform()->Find("BGM");
    AudioSource* t = bgm ? bgm->gameObject()->GetComponent<AudioSource>() : nullptr;
    if (!t) throw InvalidOperationError("BGMAuido: the audio root has no \"BGM\" child with an audio source");
    t->loop = true;
    s.teller = Ref<AudioSource>(t);
    return t;
}

void PlayMusic(AudioClip* clip) {
    if (!clip) return;
    AudioSource* t = Teller();
    // Asking for the music that is already playing leaves it running instead of starting it over.
    if (t->isPlaying() && t->clip.get() == clip) return;
    t->set_clip(clip);
    t->Play();
}

// The pool, built on first use and again once its node has gone.
std::vector<Ref<AudioSource>>& Queue() {
    AudioModulesState& s = S();
    if (s.uiRoot) return s.tellQueue;
    s.tellQueue.clear();
    engine::Transform* node = CoreFoundation::UObjectHelper::MakeChild("AudioRoot/UIAudio");
    if (!node || node->childCount() == 0)
        throw InvalidOperationError("UIAuido: \"AudioRoot/UIAudio\" has no child to copy the UI sources from");
    engine::GameObject* first = node->GetChild(0)->gameObject();
    // The copies go under the same node as the original, so the loop below gathers both: one child
    // gives seven candidates, the original and six copies. Children without an audio source are
    // passed over.
    for (int i = 0; i < UIAuido::kPoolCopies; ++i) engine::Instantiate(first, node);
    for (int i = 0; i < node->childCount(); ++i)
        if (AudioSource* a = node->GetChild(i)->gameObject()->GetComponent<AudioSource>()) s.tellQueue.emplace_back(a);
    if (s.tellQueue.empty())
        throw InvalidOperationError("UIAuido: the children of \"AudioRoot/UIAudio\" have no audio source");
    s.uiRoot = Ref<engine::GameObject>(node->gameObject());
    return s.tellQueue;
}

AudioSource* PickSource() {
    // Queue throws rather than return an empty pool, which the rotation and back() below rely on.
    std::vector<Ref<AudioSource>>& q = Queue();
    for (const Ref<AudioSource>& r : q)
        if (AudioSource* a = r.get(); a && !a->isPlaying()) return a;
    // All busy: the first one is cut and goes to the end.
    std::rotate(q.begin(), q.begin() + 1, q.end());
    // With A, B, C all busy, A is taken and the order becomes B, C, A, so the next cut falls on B.
    AudioSource* a = q.back().get();
    if (!a) throw InvalidOperationError("UIAuido: a UI audio source was destroyed");
    return a;
}

// Asked before a clip's data is unloaded, so that a sound still being heard keeps its data.
bool PlayingOnPool(const AudioClip* c) {
    for (const Ref<AudioSource>& r : S().tellQueue)
        if (AudioSource* a = r.get(); a && a->isPlaying() && a->clip.get() == c) return true;
    return false;
}

}  // namespace

VANTOR_STATE(kAudioModulesState, "AudioModules", audioModulesState);

// ---- AudioManager ----

void AudioManager::Init() {
    AudioModulesState& s = S();
    // Must come before the state is replaced below, which drops the handle needed to stop the
    // routine.
    StopFinishRoutine();
    // A new root replaces the old one at once, so the lookups below find the new one's nodes.
    if (engine::GameObject* old = s.root.get()) engine::DestroyImmediate(old);
    {
        // Assigning a fresh state empties the source references, the pool, the wanted line and the
        // last failure text in one go. What has to survive is moved over beforehand.
        AudioModulesState fresh;
        fresh.sceneAudioEndCallBack = std::move(s.sceneAudioEndCallBack);
        fresh.bgmCells = std::move(s.bgmCells);  // clips, not nodes: they stay listed
        fresh.uiCells = std::move(s.uiCells);
        s = std::move(fresh);
    }
    std::vector<std::string> missing;
    engine::GameObject* asset = assets::AssetManager::Load<engine::GameObject>(kRootAsset);
    if (asset) {
        auto* root = static_cast<engine::GameObject*>(engine::Instantiate(asset));
        // Queue finds its node by the path "AudioRoot/UIAudio" and not through s.root, so the
        // instance needs exactly this name.
        root->set_name("AudioRoot");
        s.root = Ref<engine::GameObject>(root);
        s.script = Ref<AudioManagerScript>(root->AddComponent<AudioManagerScript>());
        CoreFoundation::UObjectHelper::Persist(root);
    } else {
        missing.push_back(std::string("the audio root \"") + kRootAsset + "\"");
    }
    if (auto* m = assets::AssetManager::Load<engine::AudioMixer>(kMixerAsset)) {
        s.mixer = Ref<engine::AudioMixer>(m);
        if (AudioManagerScript* sc = s.script.get()) sc->audioMixer = s.mixer;
        if (engine::AudioMixerGroup* g = m->FindGroup("FightAudio")) director::PlayAudio::SetOutputAudioMixerGroup(g);
        else missing.push_back("the mixer group \"FightAudio\"");
    } else {
        missing.push_back(std::string("the audio mixer \"") + kMixerAsset + "\"");
    }
    // Installed even when the root or the mixer could not be loaded; a UI sound then fails only
    // when it is played.
    ui::UIAudioEx::SetPlayUIAudioAction([](AudioClip* c) { UIAuido::PlayClip(c); });
    if (engine::GameObject* root = s.root.get()) {
        engine::Transform* voice = root->transform()->Find("SceneVoice");
        AudioSource* a = voice ? voice->gameObject()->GetComponent<AudioSource>() : nullptr;
        if (a) s.sceneSrc = Ref<AudioSource>(a);
        else missing.push_back("the \"SceneVoice\" child with an audio source");
    }
    if (missing.empty()) return;
    std::string why = "missing ";
    for (size_t i = 0; i < missing.size(); ++i) why += (i ? ", " : "") + missing[i];
    // Stored before the throw so that Missing can repeat the list in later calls.
    s.whyMissing = why;
    throw InvalidOperationError("AudioManager.Init: " + why);
}

bool AudioManager::SetAudioGroupVolume(const std::string& key, float v) {
    // A value that is not finite counts as 0. The clamped volume maps linearly onto -80 to 0
    // decibels: 1 gives 0, 0.5 gives -40 and 0 gives -80.
    const float c = std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f);
    return Mixer()->SetFloat(key, (c - 1) * 80);
}

float AudioManager::GetAudioGroupVolume(const std::string& key) {
    float db = 0;
    // A key the mixer cannot read gives 0, the same as a group turned fully down. Otherwise the
    // mapping of SetAudioGroupVolume is undone without clamping: -40 gives 0.5, and +20 would give
    // 1.25.
    if (!Mixer()->GetFloat(key, db)) return 0;
    return 1 + db / 80;
}

void AudioManager::SetSceneAudioLuaCallBack(engine::CallablePtr callBack) {
    S().sceneAudioEndCallBack = std::move(callBack);
}

void AudioManager::PlaySceneAudio(const std::string& name) {
    // Called for its check alone: without a voice source the script gets an error now, whereas the
    // completion would just return silently.
    SceneSource();
    S().currentSceneAudioName = name;
    LoadClip(name, [name](AudioClip* clip) {
        AudioModulesState& s = S();
        if (!clip || name != s.currentSceneAudioName) return;  // a later line or a stop came meanwhile
        AudioSource* src = s.sceneSrc.get();
        AudioManagerScript* script = s.script.get();
        if (!src || !script) return;
        // The line being cut off gets no end report, neither 1 nor 2. Its routine is cancelled so
        // that its flag 1 cannot arrive during the new line.
        if (src->isPlaying()) StopFinishRoutine();
        src->set_clip(clip);
        src->loop = false;
        src->Play();
        Report(0, name, true);
        // With an inactive root no routine is started, and flag 0 is then not followed by flag 1.
        if (script->gameObject()->activeInHierarchy()) {
            // The first line gets 1, the next 2: a routine still carrying 1 when the counter
            // stands at 2 knows that the handle belongs to a later line.
            const uint32_t generation = ++s.routineGeneration;
            s.sceneAudioPlayCoroutine = script->StartCoroutine(FinishRoutine(clip->length(), name, generation));
        }
    });
}

void AudioManager::StopSceneAudio() {
    AudioModulesState& s = S();
    AudioSource* src = SceneSource();
    // Copied first, because the report below still needs the name. Clearing the original also
    // calls off a line whose clip is still loading, and that one sends no flag 2, since nothing
    // was playing.
    std::string name = s.currentSceneAudioName;
    s.currentSceneAudioName.clear();
    if (src->isPlaying()) {
        StopFinishRoutine();
        src->Stop();
        Report(2, name, false);
    }
    s.sceneAudioPlayCoroutine = {};
}

bool AudioManager::IsPlayingSceneAudio() { return SceneSource()->isPlaying(); }

engine::GameObject* AudioManager::GetAudioRoot() { return S().root.get(); }

void AudioManager::Register(engine::TypeRegistration& r) {
    r.AddAll<AudioManagerScript>();
    r.Library("AudioManagerProxy", [](engine::ClassBuilder<void>& b) {
        b.StaticMethod("Init", [] { Init(); })
            .StaticMethod("SetAudioGroupVolume",
                          [](const std::string& k, float v) { return SetAudioGroupVolume(k, v); })
            .StaticMethod("GetAudioGroupVolume", [](const std::string& k) { return GetAudioGroupVolume(k); })
            .StaticMethod("SetSceneAudioLuaCallBack",
                          [](engine::CallablePtr f) { SetSceneAudioLuaCallBack(std::move(f)); })
            .StaticMethod("PlaySceneAudio", [](const std::string& n) { PlaySceneAudio(n); })
            .StaticMethod("StopSceneAudio", [] { StopSceneAudio(); })
            .StaticMethod("IsPlayingSceneAudio", [] { return IsPlayingSceneAudio(); })
            .StaticMethod("GetAudioRoot", [] { return GetAudioRoot(); })
            .StaticMethod("PauseAllFightAudio", [] { director::PlayAudio::PauseAllAudio(); })
            .StaticMethod("ResumeAllFightAudio", [] { director::PlayAudio::ResumeAllAudio(); })
            .StaticMethod("StopAllFightAudio", [] { director::PlayAudio::StopAllAudio(); })
            .StaticMethod("EnableAllFightAudio", [](bool on) { director::PlayAudio::EnableAllAudio(on); });
    });
}

// ---- BGMAuido ----

void BGMManager::PlayBGaudio(const std::string& audioName) {
    Teller();  // no music source is an error now, not when the load completes
    AudioModulesState& s = S();
    ClipCell* cell = FindCell(s.bgmCells, CoreFoundation::IOHelper::FileNameHashCode(audioName), true);
    if (cell && Loaded(cell->clip.get())) return PlayMusic(cell->clip.get());
    LoadClip(audioName, [](AudioClip* c) { PlayMusic(c); });
}

void BGMManager::PlayOneShot(AudioClip* clip) {
    // Comes before the null test, so a root without a music source raises even for a null clip.
    AudioSource* t = Teller();
    if (clip) t->PlayOneShot(clip);
}

void BGMManager::Stop() { Teller()->Stop(); }

void BGMManager::Register(engine::TypeRegistration& r) {
    r.Library("BGMAuidoProxy", [](engine::ClassBuilder<void>& b) {
        b.StaticMethod("PlayBGaudio", [](const std::string& n) { PlayBGaudio(n); })
            .StaticMethod("PlayOneShot", [](AudioClip* c) { PlayOneShot(c); })
            .StaticMethod("Stop", [] { Stop(); });
    });
}

// ---- UIAuido ----

void UIAuido::PlayClip(AudioClip* clip) {
    // A null clip is dropped before a source is picked, so it cannot cut another sound short.
    if (!clip) return;
    AudioSource* a = PickSource();
    a->set_clip(clip);
    a->Play();
}

void UIAuido::PlayAudio(const std::string& audioName) {
    Queue();  // a root without "UIAudio" fails here, not in the load's completion
    const int32_t key = CoreFoundation::IOHelper::FileNameHashCode(audioName);
    ClipCell* cell = FindCell(S().uiCells, key, true);
    // The cell is used at once. The completion below captures the key instead, because the cells
    // may have moved by the time it runs.
    if (cell && Loaded(cell->clip.get())) return PlayClip(cell->clip.get());
    LoadClip(audioName, [key](AudioClip* clip) {
        if (!clip) return;
        std::vector<ClipCell>& cells = S().uiCells;
        // A clip listed already (its data unloaded meanwhile) gets its cell back at the front
        // rather than a second one, so evicting cannot unload a clip that is still listed.
        std::erase_if(cells, [key](const ClipCell& c) { return c.key == key; });
        cells.insert(cells.begin(), ClipCell{key, Ref<AudioClip>(clip)});
        // With six clips listed, a seventh makes the size 7 and the one at the back goes. Its cell
        // is removed before the search, so it does not count itself; the data is unloaded only if
        // no other key lists the same clip and no pool source is playing it.
        while (cells.size() > kMaxCachedClips) {
            AudioClip* old = cells.back().clip.get();
            cells.pop_back();
            const bool listed =
                std::any_of(cells.begin(), cells.end(), [old](const ClipCell& c) { return c.clip.get() == old; });
            if (old && !listed && !PlayingOnPool(old)) old->UnloadAudioData();
        }
        PlayClip(clip);
    });
}

void UIAuido::StopAudio(const std::string& audioName) {
    // The cell is not moved, since a stop is not a use. A clip already evicted is no longer found,
    // so its sound plays to its end.
    ClipCell* cell = FindCell(S().uiCells, CoreFoundation::IOHelper::FileNameHashCode(audioName), false);
    if (!cell) return;
    AudioClip* c = cell->clip.get();
    for (const Ref<AudioSource>& r : S().tellQueue)
        if (AudioSource* a = r.get(); a && a->isPlaying() && a->clip.get() == c) return a->Stop();
}

std::vector<AudioSource*> UIAuido::Pool() {
    std::vector<AudioSource*> out;
    // A destroyed source comes out as null, so positions still match the pool's order.
    for (const Ref<AudioSource>& r : S().tellQueue) out.push_back(r.get());
    return out;
}

std::vector<AudioClip*> UIAuido::CachedClips() {
    std::vector<AudioClip*> out;
    for (const ClipCell& c : S().uiCells) out.push_back(c.clip.get());
    return out;
}

void UIAuido::Register(engine::TypeRegistration& r) {
    r.Library("UIAuidoProxy", [](engine::ClassBuilder<void>& b) {
        b.StaticMethod("PlayAudio", [](const std::string& n) {
             PlayAudio(n);
         }).StaticMethod("StopAudio", [](const std::string& n) { StopAudio(n); });
    });
}

VANTOR_DEFINE_TYPE(AudioManagerScript, "AudioManagerScript")
void AudioManagerScript::Bind(engine::ClassBuilder<AudioManagerScript>& b) {
    b.Field("audioMixer", &AudioManagerScript::audioMixer);
}

}  // namespace vantor::services
