// The client command on packed content: a script plays a timeline prefab that starts a sound on
// an audio source and a particle system. The run's audio trace and the particle frame trace show
// both while the player runs, on the mixer group start-up made the default, and neither after
// the script stops it; the glow reference the particle held is released.
#include "ClientRunSupport.h"

#include "director/DirectorPlayer.h"
#include "director/clips/PlayAudio.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/GameObject.h"
#include "render/PostProcessEffects.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;

// The root is inactive, so nothing in it wakes until the script turns it on. The "hit" clip names
// no sound itself: it asks entry 1 of the player's data source (component 502), which starts out
// bound to object -1 and is filled in by the script under the name "sound". Ids begin at 501 to
// stay clear of the scene's own, which run from 1 to 11.
const char* kFxTimeline = R"({"format": "vantor-prefab", "version": 1, "name": "Fx", "objects": [
    {"id": 501, "name": "FxTimeline", "active": false, "components": [
      {"id": 502, "type": "DirectorPlayer", "fields": {
        "autoPlay": false, "duration": 3, "stopMethod": "Nothing",
        "dataSource": {"uniqueIndex": 1, "namedInfoList": [{"id": 1, "name": "sound"}], "objectList": [{"id": -1}]}}}],
     "children": [
      {"id": 503, "name": "Global", "components": [{"type": "DirectorGlobalGroup"}], "children": [
        {"id": 504, "name": "Audio", "components": [{"type": "AudioTrack"}], "children": [
          {"id": 505, "name": "hit", "components": [{"type": "PlayAudio", "fields": {
            "firetime": 0, "volume": 0.5, "autoStop": {"value": true},
            "audioSource": {"value": {"ref": 511}}, "audioClip": {"id": 1, "database": {"ref": 502}}}}]}]},
        {"id": 506, "name": "Particles", "components": [{"type": "ParticleTrack"}], "children": [
          {"id": 507, "name": "sparks", "components": [{"type": "PlayParticle", "fields": {
            "firetime": 0, "duration": 3, "restore": true, "isGlowParticle": true, "particle": {"ref": 521}}}]}]}]},
      {"id": 510, "name": "Speaker", "components": [
        {"id": 511, "type": "AudioSource", "fields": {"clipName": "Audio/Hit", "playOnAwake": false}}]},
      {"id": 520, "name": "Sparks", "components": [
        {"id": 521, "type": "ParticleSystem", "fields": {"emissionRate": 20, "startLifetime": 1}}]}]}]})";

// Steps count updates. Step 3 activates the timeline before looking up its parts, binds the
// speaker's own clip to "sound", and only then plays, so the binding is there when the clip fires
// at time 0. Step 20 logs the state before Stop and again right after it; the test matches these
// lines word for word. WorldInterface has to be complete before EnterGame is called on the last
// line.
const char* kFxMain = R"(
    WorldInterface = {}
    local step, p = 0, nil
    function WorldInterface.OnUpdate()
        step = step + 1
        if step == 3 then
            -- Woken after start-up set the default group, as a timeline loaded in play is.
            local fx = GameObject.Find("Timelines").transform:Find("FxTimeline").gameObject
            fx:SetActive(true)
            p = fx:GetComponent("DirectorPlayer")
            local speaker = GameObject.Find("Speaker"):GetComponent("AudioSource")
            Debug.Log("fx: clip " .. speaker.clip.name)
            p:GetVariable("sound"):SetValue(speaker.clip)
            p:Play()
        elseif step == 20 then
            local speaker = GameObject.Find("Speaker"):GetComponent("AudioSource")
            local sparks = GameObject.Find("Sparks"):GetComponent("ParticleSystem")
            Debug.Log("fx: running " .. tostring(speaker.isPlaying) .. " " .. tostring(sparks.isPlaying) .. " " ..
                      tostring(sparks.particleCount > 0))
            p:Stop()
            Debug.Log("fx: stopped " .. tostring(speaker.isPlaying) .. " " .. tostring(sparks.isStopped))
        end
    end
    GameApp.EnterGame()
)";

// A RIFF/WAVE file of `seconds` of 16-bit mono silence at 8 kHz.
std::string Wav(int seconds) {
    std::string b;
    auto u32 = [&](uint32_t v) {
        // Low byte first, as RIFF requires: 8000 (0x1F40) is written as 40 1F 00 00, whatever the
        // byte order of the host.
        for (int i = 0; i < 4; ++i) b.push_back(char(v >> (8 * i) & 0xFF));
    };
    auto u16 = [&](uint16_t v) {
        b.push_back(char(v & 0xFF));
        b.push_back(char(v >> 8));
    };
    // Two bytes per sample, so the test's 3 seconds come to 48000 bytes.
    const uint32_t data = uint32_t(seconds) * 8000 * 2;
    b += "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36, plus the samples.
    u32(36 + data);
    b += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    // Bytes per second, which must agree with the rate and sample size around it: 8000 samples of
    // 2 bytes.
    u32(16000);
    u16(2);
    u16(16);
    b += "data";
    u32(data);
    b.append(data, '\0');
    return b;
}

TEST(AvClipsCommand, ATimelineFromLuaPlaysASoundOnAMixerGroupAndAParticleSystemUntilItsStop) {
    // The process id keeps test processes running at the same time out of each other's
    // directories.
    fs::path root = fs::temp_directory_path() / ("vantor-avclips-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path content = root / "content";
    // The app node's text already ends in a comma, so the camera object can follow it directly.
    // PrefabRoot strips the prefab's wrapper, leaving the bare FxTimeline object as the child of
    // "Timelines".
    const std::string scene = R"({"format": "vantor-scene", "version": 1, "name": "Game", "objects": [
)" + std::string(clientrun::kAppNode) +
                              R"(
    {"id": 3, "name": "Camera", "tag": "MainCamera", "components": [
      {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]},
    {"id": 4, "name": "Timelines", "children": [
)" + clientrun::PrefabRoot(kFxTimeline) +
                              "]}]}";
    // The whole content tree must be on disk before RunPacked, which packs it before starting the
    // client.
    clientrun::Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    clientrun::Write(content / "scenes/Game.scene.json", scene);
    clientrun::Write(content / "Lua/Main.lua", kFxMain);
    clientrun::Write(content / "Resources/Audio/Hit.wav", Wav(3));
    clientrun::Write(
        content / "Resources/Audio/Main.mixer",
        R"({"format": "vantor-mixer", "version": 1, "groups": ["Master", "Master/FightAudio", "Master/Voice"]})");

    // The glow count after the stop starts at -1, so a run in which the player never stopped
    // cannot pass for one that released its reference.
    int framesWithBoth = 0, framesAfterWithEither = 0, maxGlow = 0, endGlow = -1;
    bool grouped = false, stopped = false, defaultSet = false, clipShape = false;
    clientrun::RunResult run = clientrun::RunPacked(root, 150, [&] {
        // Tried again after each frame until the mixer loads, then left alone. It has to succeed
        // before the script wakes the timeline at step 3.
        if (!defaultSet) {
            // What the audio module does at start-up.
            if (auto* mixer = engine::Resources::Load<engine::AudioMixer>("Audio/Main")) {
                director::PlayAudio::SetOutputAudioMixerGroup(mixer->FindGroup("FightAudio"));
                defaultSet = true;
            }
        }
        engine::GameObject* fx = engine::GameObject::Find("Timelines/FxTimeline");
        auto* p = fx ? fx->GetComponent<director::DirectorPlayer>() : nullptr;
        if (!p) return;
        const auto& sounds = engine::AudioSource::trace();
        const auto& systems = engine::ParticleSystem::trace();
        // Sampled whether or not the player runs. The peak is expected to be exactly 1, so a
        // reference taken again on each frame would show up here.
        maxGlow = std::max(maxGlow, render::ScreenGlow::RefCount());
        if (p->IsPlaying()) {
            if (!sounds.empty() && !systems.empty()) ++framesWithBoth;
            // Clip, group and volume must match on one and the same trace entry, and one such
            // entry in the run is enough. The volume is the timeline clip's 0.5, which a float
            // holds exactly, so == is fine.
            for (const auto& s : sounds)
                grouped |= s.clip == "Hit" && s.group == "Master/FightAudio" && s.volume == 0.5f;
            if (auto* src = fx->transform()->Find("Speaker")->gameObject()->GetComponent<engine::AudioSource>();
                src && src->get_clip())
                clipShape = src->get_clip()->channels == 1 && src->get_clip()->frequency == 8000 &&
                            std::abs(src->get_clip()->length() - 3.0f) < 1e-5f;
        } else if (framesWithBoth > 0) {
            // Reached only once both effects have been seen together, so the idle frames before
            // Play do not count as stopped.
            stopped = true;
            framesAfterWithEither += !sounds.empty() || !systems.empty();
            // Overwritten on each stopped frame, so the value checked is that of the last one.
            endGlow = render::ScreenGlow::RefCount();
        }
    });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Count("fx: clip Hit"), 1);
    EXPECT_EQ(run.Count("fx: running true true true"), 1);
    EXPECT_EQ(run.Count("fx: stopped false true"), 1);
    // Play and Stop lie 17 updates apart; the bound of 10 leaves room for the effects to show up a
    // little late.
    EXPECT_GT(framesWithBoth, 10);
    EXPECT_TRUE(grouped);
    EXPECT_TRUE(clipShape);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(framesAfterWithEither, 0);
    EXPECT_EQ(maxGlow, 1);
    EXPECT_EQ(endGlow, 0);
    // "rror" finds both "Error" and "error". ADD_FAILURE does not end the test, so each offending
    // line is reported.
    for (auto& e : run.log)
        if (e.message.find("rror") != std::string::npos) ADD_FAILURE() << e.message;
    fs::remove_all(root);
}

}  // namespace
