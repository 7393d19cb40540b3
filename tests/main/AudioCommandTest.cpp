// The client command on packed content with the demo's audio root and mixer: start-up makes the
// persistent audio root; scripts set group volumes, play scene lines (only the latest request
// plays, a stop cancels a line still loading), loop music, fire UI sounds over the pool with its
// clip list of six, build the root again, and play a video image to its end callback. Without the
// audio assets start-up goes on and the audio functions raise script errors.
#include "ClientRunSupport.h"

#include "support/TestTypes.h"

#include <set>

#include "engine/audio/AudioSource.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/video/VideoPlayer.h"
#include "services/modules/AudioModules.h"

using namespace vantor;
namespace fs = std::filesystem;

namespace {

using clientrun::Write;

// A mono 8 kHz PCM file of that many seconds.
std::string Wav(double seconds) {
    // RIFF numbers are little-endian, so the bytes are put out lowest first whatever the machine's
    // own order is.
    auto u32 = [](uint32_t v) {
        return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)};
    };
    auto u16 = [](uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    // The cast cuts to whole samples before doubling, so the byte count stays even: 0.5 seconds is
    // 4000 samples, or 8000 bytes.
    const uint32_t bytes = uint32_t(seconds * 8000) * 2;
    // In order: a 16-byte body, format 1 for PCM, one channel, 8000 samples a second, 16000 bytes
    // a second, 2 bytes per sample frame, 16 bits per sample. Changing the rate or the sample size
    // means changing the byte rate and the data size too.
    std::string fmt = "fmt " + u32(16) + u16(1) + u16(1) + u32(8000) + u32(16000) + u16(2) + u16(16);
    std::string data = "data" + u32(bytes) + std::string(bytes, '\0');
    // The RIFF size leaves out its own 8-byte header: for half a second it is 4 for "WAVE", 24 for
    // the format chunk and 8008 for the data chunk, 8036 in all.
    return "RIFF" + u32(uint32_t(4 + fmt.size() + data.size())) + "WAVE" + fmt + data;
}

// Both tests use this scene. The nodes written here include no audio root, so the one that the
// first script finds is not placed by them; the script reaches the video image by the path
// Canvas/Video.
const std::string kAudioScene = R"({
  "format": "vantor-scene", "version": 1, "name": "Game",
  "objects": [
)" + std::string(clientrun::kAppNode) +
                                R"(
    {"id": 4, "name": "Camera", "tag": "MainCamera", "components": [
      {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]},
    {"id": 20, "name": "Canvas", "transform": {"type": "RectTransform"}, "components": [{"type": "Canvas"}],
     "children": [
      {"name": "Video", "transform": {"type": "RectTransform", "fields": {"sizeDelta": [320, 180]}},
       "components": [{"type": "UIVideoImage"}],
       "children": [{"name": "BtnReplay", "transform": {"type": "RectTransform"}, "components": [{"type": "Image"}, {"type": "Button"}]}]}]}
  ]})";

// The code outside OnUpdate runs once, before EnterGame; the rest is timed by step. The cases
// compare exact numbers, so their order in the chain does not matter, but a second case with the
// same step would never run. pool() lists the UI sources in child order, with "-" for a silent
// one. At step 50 ui1 to ui6 take sources 1 to 6, ui1 again takes the seventh, and ui2 again finds
// none free and cuts the first, so the list starts with ui2 twice.
const char* kAudioMain = R"(
    WorldInterface = {}
    local function log(s) Debug.Log("au: " .. s) end
    local function pool()
        local node = GameObject.Find("AudioRoot/UIAudio").transform
        local names = {}
        for i = 0, node.childCount - 1 do
            local a = node:GetChild(i).gameObject:GetComponent("AudioSource")
            names[#names + 1] = a.isPlaying and a.clip.name or "-"
        end
        return node.childCount .. " " .. table.concat(names, ",")
    end
    local function music() return AudioManager.GetAudioRoot().transform:Find("BGM").gameObject:GetComponent("AudioSource") end
    local function mixer() return AudioManager.GetAudioRoot():GetComponent("AudioManagerScript").audioMixer end

    local root = AudioManager.GetAudioRoot()
    log("root " .. root.name .. " in " .. root.scene.name .. " " .. tostring(GameObject.Find("AudioRoot") == root))
    log("set " .. tostring(AudioManager.SetAudioGroupVolume("BGMVolume", 0.25)) .. " " ..
        AudioManager.GetAudioGroupVolume("BGMVolume") .. " " .. mixer():GetFloat("BGMVolume"))
    AudioManager.SetAudioGroupVolume("UIVolume", 2)
    log("clamped " .. AudioManager.GetAudioGroupVolume("UIVolume") .. " " .. mixer():GetFloat("UIVolume"))
    log("unknown " .. tostring(AudioManager.SetAudioGroupVolume("Nope", 1)) .. " " .. AudioManager.GetAudioGroupVolume("Nope"))
    local started = 0
    AudioManager.SetSceneAudioLuaCallBack(function(flag, name)
        log("voice " .. flag .. " " .. name)
        if flag == 0 then started = Time.time end
        if flag == 1 then log(string.format("finished after %.1f s", Time.time - started)) end
    end)

    local cut, evicted, reloaded, oldRoot
    local video = GameObject.Find("Canvas/Video"):GetComponent("UIVideoImage")
    local step = 0
    function WorldInterface.OnUpdate()
        step = step + 1
        if step == 1 then
            AudioManager.PlaySceneAudio("Sounds/voice1.wav")
            AudioManager.PlaySceneAudio("Sounds/voice2.wav")  -- only this one plays
            BGMAuido.PlayBGaudio("Sounds/music.wav")
            for i = 1, 6 do UIAuido.PlayAudio("Sounds/ui" .. i .. ".wav") end
            video:SetOnEndCallback(function(t) log("video end " .. t.tag); error("boom") end, {tag = "x"})
            video:Load("Video/intro.vvid", true)
        elseif step == 3 then
            local m = music()
            log("music " .. tostring(m.isPlaying) .. " " .. tostring(m.loop) .. " " .. m.clip.name)
            log("scene playing " .. tostring(AudioManager.IsPlayingSceneAudio()) .. " video " .. tostring(video.IsPlaying))
            BGMAuido.PlayOneShot(AudioClip.Create("shot", 8000, 1, 8000))  -- once, over the music
        elseif step == 40 then
            AudioManager.PlaySceneAudio("Sounds/voice3.wav")
            AudioManager.StopSceneAudio()  -- nothing plays: no report, and voice3 never starts
        elseif step == 42 then
            AudioManager.PlaySceneAudio("Sounds/voice4.wav")  -- still to load
            AudioManager.PlaySceneAudio("Sounds/voice2.wav")  -- loaded before: the later request wins
        elseif step == 45 then
            log("scene playing " .. tostring(AudioManager.IsPlayingSceneAudio()))
            AudioManager.StopSceneAudio()
        elseif step == 50 then
            for i = 1, 6 do UIAuido.PlayAudio("Sounds/ui" .. i .. ".wav") end
            UIAuido.PlayAudio("Sounds/ui1.wav")
            UIAuido.PlayAudio("Sounds/ui2.wav")  -- the eighth: cuts the first source
            log("pool " .. pool())
            local node = GameObject.Find("AudioRoot/UIAudio").transform
            evicted = node:GetChild(2).gameObject:GetComponent("AudioSource").clip  -- ui3, least recently used
            reloaded = node:GetChild(6).gameObject:GetComponent("AudioSource").clip  -- ui1
        elseif step == 65 then
            UIAuido.PlayAudio("Sounds/ui7.wav")  -- the seventh distinct clip
        elseif step == 70 then
            log("evicted " .. evicted.name .. " " .. tostring(evicted.loadState == AudioDataLoadState.Unloaded) ..
                " kept " .. tostring(reloaded.loadState == AudioDataLoadState.Loaded))
            reloaded:UnloadAudioData()
            UIAuido.PlayAudio("Sounds/ui1.wav")  -- listed, data gone: loaded again in its own cell
        elseif step == 75 then
            UIAuido.StopAudio("Sounds/ui1.wav")
            log("stopped " .. pool())
            oldRoot = AudioManager.GetAudioRoot()
            AudioManager.Init()  -- a new root; the music source and the pool are looked up again
            log("again " .. tostring(oldRoot ~= AudioManager.GetAudioRoot()) .. " " .. tostring(AudioManager.GetAudioRoot() ~= nil))
            BGMAuido.PlayBGaudio("Sounds/music.wav")
            UIAuido.PlayAudio("Sounds/ui2.wav")
        elseif step == 79 then
            log("steps " .. step)
        elseif step == 76 then
            log("new pool " .. pool() .. " music " .. tostring(music().isPlaying))
            BGMAuido.Stop()
            log("music stopped " .. tostring(music().isPlaying))
        end
    end
    GameApp.EnterGame()
)";

// Only clears and returns the path; it does not create the directory. The process id keeps test
// processes running at the same time apart.
fs::path Root(const char* name) {
    fs::path root = fs::temp_directory_path() / (std::string(name) + std::to_string(::getpid()));
    fs::remove_all(root);
    return root;
}

// The script logs what it can see from Lua, while the callback samples the audio and video traces,
// the scene roots and the UI clip list, which are read from the C++ side.
TEST(AudioCommand, StartUpMakesTheAudioRootAndScriptsDriveVolumesVoicesMusicUISoundsAndAVideo) {
    fs::path root = Root("vantor-audio-cmd-");
    fs::path content = root / "content";
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    Write(content / "scenes/Game.scene.json", kAudioScene);
    Write(content / "Lua/Main.lua", kAudioMain);
    // The demo's own prefab and mixer are used because the script relies on names inside them: the
    // UIAudio and BGM nodes and the BGMVolume and UIVolume parameters.
    for (const char* f : {"M_A_Game_AudioSource.prefab", "M_A_AudioMixer.mixer"})
        Write(content / "Assets/Music/AudioSource" / f,
              clientrun::ReadDemo(std::string("Assets/Music/AudioSource/") + f));
    // The lengths matter: voice1 is twice as long as voice2, so the 0.5 seconds measured later
    // cannot come from the wrong line.
    Write(content / "Assets/Sounds/voice1.wav", Wav(1));
    Write(content / "Assets/Sounds/voice2.wav", Wav(0.5));
    Write(content / "Assets/Sounds/voice3.wav", Wav(0.5));
    Write(content / "Assets/Sounds/voice4.wav", Wav(0.5));
    Write(content / "Assets/Sounds/music.wav", Wav(2));
    // Seven clips are one more than the list of six holds, which forces one eviction.
    for (int i = 1; i <= 7; ++i) Write(content / ("Assets/Sounds/ui" + std::to_string(i) + ".wav"), Wav(0.2));
    // At 25 frames a second, 0.4 seconds make 10 frames, short enough to reach the end callback
    // early in the run.
    Write(content / "Video/intro.vvid", "vantor-video 1\nlength 0.4\nfps 25\nsize 320 180\n");

    // These flags are only ever raised, so one sighting in any call of the callback is enough.
    bool heardMusic = false, heardUi = false, sawVideoFrame = false, heardShotOverMusic = false;
    int mostRoots = 0;  // "AudioRoot" nodes alive at once
    std::vector<std::string> cached;
    clientrun::RunResult run = clientrun::RunPacked(root, 700, [&] {
        const auto& trace = engine::AudioSource::trace();
        for (const engine::AudioTraceRecord& r : trace) {
            // A one-shot plays beside the source's own clip. To prove that it did not replace the
            // music, the same trace must also hold a record of music.wav from the same source that
            // is not a one-shot.
            if (r.oneShot && r.clip == "shot")
                for (const engine::AudioTraceRecord& m : trace)
                    heardShotOverMusic |= m.source == r.source && !m.oneShot && m.clip == "music.wav";
            heardMusic |= r.clip.find("music") != std::string::npos;
            heardUi |= r.clip.find("ui") != std::string::npos;
        }
        // Frame 0 is not enough: a later frame shows that the video advanced, and a texture id
        // other than 0 that there was a picture to show.
        for (const engine::VideoTraceRecord& r : engine::VideoPlayer::trace())
            sawVideoFrame |= r.frame > 0 && r.textureId != 0;
        int roots = 0;
        std::vector<engine::GameObject*> nodes;
        // Goes through every loaded scene, because the audio root lives in Persist and not in the
        // scene that the test wrote.
        for (int i = 0; i < engine::SceneManager::sceneCount(); ++i) {
            engine::SceneManager::GetSceneAt(i)->GetRootGameObjects(nodes);
            for (engine::GameObject* g : nodes) roots += g->name() == "AudioRoot";
        }
        // Keeps the highest count, so two roots side by side after the second Init would be
        // noticed even if one of them went away later.
        mostRoots = std::max(mostRoots, roots);
        // Rebuilt on each call, so after the run it holds the list as last seen. A null entry
        // becomes "gone", which keeps the size right but makes the comparison of names fail.
        cached.clear();
        for (engine::AudioClip* c : services::UIAuido::CachedClips()) cached.push_back(c ? c->name() : "gone");
    });
    EXPECT_EQ(run.code, 0) << run.err;
    std::string aulines;
    for (auto& e : run.log) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (e.message.rfind("au: ", 0) == 0) aulines += e.message + "\n";
        // An exception in the log fails the test, so the error that the script raises on purpose
        // in the video callback has to be logged under another type.
        if (e.type == engine::LogType::Exception) ADD_FAILURE() << e.message;
    }
    // Adds the script's lines to each failure reported from here on, which shows how far the
    // script got.
    SCOPED_TRACE(aulines);

    EXPECT_EQ(run.Count("au: root AudioRoot in Persist true"), 1);
    EXPECT_EQ(run.Count("AudioManager.Init: missing"), 0);
    // -60 dB for 0.25, read back; 2 is 0 dB; an unknown parameter changes nothing.
    EXPECT_EQ(run.Count("au: set true 0.25 -60"), 1);
    // The scale is not the usual 20 * log10(volume), which would put 0.25 at about -12 dB rather
    // than the -60 dB checked above.
    EXPECT_EQ(run.Count("au: clamped 1 0"), 1);
    EXPECT_EQ(run.Count("au: unknown false 0"), 1);
    // Two quick lines: only the second plays, and finishes after its length.
    EXPECT_EQ(run.Count("au: voice 0 Sounds/voice1.wav"), 0);
    // It starts at step 1 and again at step 42. Only the first start runs to its end and reports
    // 1; the second is stopped at step 45 and reports 2.
    EXPECT_EQ(run.Count("au: voice 0 Sounds/voice2.wav"), 2);
    EXPECT_EQ(run.Count("au: voice 1 Sounds/voice2.wav"), 1);
    // Measured between the reports 0 and 1 and rounded to a tenth of a second, which leaves room
    // for the length of a frame.
    EXPECT_EQ(run.Count("au: finished after 0.5 s"), 1);  // the clip's length, in game time
    // A stop while loading: nothing reported, the line never starts; the later request wins
    // over a line still loading, and stopping it reports 2.
    EXPECT_EQ(run.Count("Sounds/voice3.wav"), 0);
    // The search is for the path alone, so a message of any kind that names the line would fail
    // this, not only a start report.
    EXPECT_EQ(run.Count("Sounds/voice4.wav"), 0);
    // Asked at steps 3 and 45, both times while voice2 is playing.
    EXPECT_EQ(run.Count("au: scene playing true"), 2);
    EXPECT_EQ(run.Count("au: voice 2 Sounds/voice2.wav"), 1);
    EXPECT_EQ(run.Count("au: music true true music.wav"), 1);
    // Eight sounds over seven sources: the eighth cut the first source.
    EXPECT_EQ(run.Count("au: pool 7 ui2.wav,ui2.wav,ui3.wav,ui4.wav,ui5.wav,ui6.wav,ui1.wav"), 1);
    // The seventh distinct clip evicted the least recently used one and unloaded its data; a
    // listed clip loaded again kept one cell.
    EXPECT_EQ(run.Count("au: evicted ui3.wav true kept true"), 1);
    // The size is checked first because the set below would hide a clip listed twice.
    ASSERT_EQ(cached.size(), 6u);
    // By step 65 the clip unused for longest is ui3, since ui1 and ui2 were played again after it,
    // so ui7 takes its place. A set is compared because the order of the list is not part of the
    // check.
    EXPECT_EQ(std::set<std::string>(cached.begin(), cached.end()),
              (std::set<std::string>{"ui1.wav", "ui2.wav", "ui4.wav", "ui5.wav", "ui6.wav", "ui7.wav"}));
    // The script stopped only ui1; the other sources had already run out by themselves.
    EXPECT_EQ(run.Count("au: stopped 7 -,-,-,-,-,-,-"), 1);
    // A second Init made a new root whose music source and pool were found again.
    EXPECT_EQ(run.Count("au: again true true"), 1);
    EXPECT_EQ(mostRoots, 1);
    // Logged one step after the second Init. The new pool has its seven sources again and ui2 sits
    // on the first, so neither the sounds nor the music went to a source of the old root.
    EXPECT_EQ(run.Count("au: new pool 7 ui2.wav,-,-,-,-,-,- music true"), 1);
    EXPECT_EQ(run.Count("au: music stopped false"), 1);
    EXPECT_TRUE(heardMusic);
    EXPECT_TRUE(heardShotOverMusic);
    EXPECT_TRUE(heardUi);
    // The video reached its end callback with its table; the callback's error was caught.
    EXPECT_TRUE(sawVideoFrame);
    EXPECT_EQ(run.Count("au: video end x"), 1);
    // The callback logs its tag before it raises the error, so the line above and this one
    // together show that it ran once and that its error went no further.
    EXPECT_EQ(run.Count("UIVideoImage: the end callback failed"), 1);
    fs::remove_all(root);
}

// Uses the same scene but packs neither the prefab nor the mixer, so each audio function has to
// fail on its own while the client still ends with code 0.
TEST(AudioCommand, WithoutTheAudioAssetsStartUpGoesOnAndTheAudioFunctionsRaiseScriptErrors) {
    fs::path root = Root("vantor-audio-missing-");
    fs::path content = root / "content";
    Write(content / "settings.json", R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    Write(content / "scenes/Game.scene.json", kAudioScene);
    // Each call goes through pcall, because an error that got out would end the script before
    // EnterGame. The error text is logged, so the checks below can look for the reason as well as
    // the result.
    Write(content / "Lua/Main.lua", R"(
        local function try(name, f)
            local ok, err = pcall(f)
            Debug.Log("au: " .. name .. " " .. tostring(ok) .. " " .. tostring(err))
        end
        try("volume", function() return AudioManager.SetAudioGroupVolume("BGMVolume", 1) end)
        try("voice", function() AudioManager.PlaySceneAudio("Sounds/x.wav") end)
        try("music", function() BGMAuido.PlayBGaudio("Sounds/x.wav") end)
        try("ui", function() UIAuido.PlayAudio("Sounds/x.wav") end)
        Debug.Log("au: root " .. tostring(AudioManager.GetAudioRoot()))
        GameApp.EnterGame()
    )");
    // The content has to be packed before the client starts. No callback is needed here, since
    // everything checked is in the log.
    clientrun::PackContent(root, false);
    clientrun::RunResult run = clientrun::RunClient(root, 30);
    EXPECT_EQ(run.code, 0) << run.err;
    // Both missing assets are named in a single message, so one start shows everything that has to
    // be supplied.
    EXPECT_EQ(run.Count("AudioManager.Init: missing the audio root \"Music/AudioSource/M_A_Game_AudioSource.prefab\", "
                        "the audio mixer \"Music/AudioSource/M_A_AudioMixer.mixer\""),
              1);
    EXPECT_EQ(run.Count("au: volume false"), 1);
    // The script error repeats the reason from start-up in its brackets, so it can be understood
    // without the earlier log line.
    EXPECT_EQ(run.Count("AudioManager: no audio mixer (missing the audio root"), 1);
    EXPECT_EQ(run.Count("au: voice false"), 1);
    EXPECT_EQ(run.Count("AudioManager: no scene voice source"), 1);
    EXPECT_EQ(run.Count("au: music false"), 1);
    EXPECT_EQ(run.Count("au: ui false"), 1);
    EXPECT_EQ(run.Count("has no child to copy the UI sources from"), 1);
    // Asking for the root gives nil rather than an error, so a script can use it to test whether
    // audio is there.
    EXPECT_EQ(run.Count("au: root nil"), 1);
    fs::remove_all(root);
}

}  // namespace
