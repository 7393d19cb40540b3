// The headless audio and particle stand-ins: clips read from WAV bytes, sources on the unscaled
// clock, mixer files, and the deterministic particle model with its stop, clear and simulate.
#include <gtest/gtest.h>

#include <string>

#include "RenderTestSupport.h"
#include "SceneTestSupport.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Error.h"
#include "engine/player/Player.h"
#include "engine/render/ParticleSystem.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/video/VideoPlayer.h"

using namespace vantor::engine;
using vantor::ArgumentError;
using vantor::FormatError;

namespace {

// Gives the low byte first, as WAV files store numbers: 22050, or 0x5622, becomes 22 56 00 00. The
// brace list makes a string of exactly four characters, so zero bytes are kept where a C string
// would end at the first one.
std::string U32(uint32_t v) { return {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)}; }
std::string U16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }

// The chunk body is 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes, the size written in front of it. Bits per
// sample stay 16 whatever the tag, so a test sets the frame size through block alone.
std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t block) {
    return "fmt " + U32(16) + U16(tag) + U16(channels) + U32(rate) + U32(rate * block) + U16(block) + U16(16);
}
// The RIFF size counts what follows it, the four bytes of "WAVE" and the chunks, but not the eight
// bytes of its own header.
std::string Riff(const std::string& chunks) { return "RIFF" + U32(uint32_t(4 + chunks.size())) + "WAVE" + chunks; }
// Writes no pad byte, so the byte count should be even wherever another chunk follows.
std::string Data(uint32_t bytes) { return "data" + U32(bytes) + std::string(bytes, '\0'); }

// The span only borrows the string's bytes, which is enough for a temporary argument since that
// lives until the calling expression ends.
std::unique_ptr<AudioClip> Read(const std::string& b) {
    return AudioClip::FromWav("clip", std::span(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
}

// Drives whole player frames on a clock that moves only when a test calls Frame, so positions and
// particle counts can be worked out by hand.
class AudioParticles : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        clock = Time::UseManualClock();
        // Raises the limit on a frame's delta so that steps of up to a second reach scaled time
        // whole. The video test's step of 1.2 s goes beyond it, but runs on unscaled time, which
        // is not cut.
        Time::set_maximumDeltaTime(1.0f);
        SceneManager::CreateScene("Audio");
        // Runs one frame with no time passed, so the first frame that carries a delta is the
        // test's own.
        Frame(0);
    }
    // The clock belongs to Time and not to the fixture, so a fresh one replaces the clock this
    // test has moved.
    void TearDown() override { Time::UseManualClock(); }
    // The clock moves by dt, then a frame runs.
    void Frame(double dt) {
        // The clock must move before the frame runs, or dt would show up only in the next frame.
        clock->Advance(dt);
        player.RunFrame();
    }
    std::shared_ptr<ManualClock> clock;
    Player player;
};

}  // namespace

TEST(AudioClipFile, ReadsTheShapeOfPcmAndFloatFilesAndRejectsBrokenOnes) {
    // A "LIST" chunk before the format and an odd-sized one padded to even are skipped.
    auto c = Read(Riff("LIST" + U32(3) + "abc" + std::string(1, '\0') + Fmt(1, 2, 22050, 4) + Data(22050 * 4 * 2)));
    EXPECT_EQ(c->channels, 2);
    EXPECT_EQ(c->frequency, 22050);
    // 176400 data bytes at 4 bytes a frame make 44100 samples, counted once for both channels; at
    // 22050 a second that is 2 s.
    EXPECT_EQ(c->samples, 44100);
    EXPECT_FLOAT_EQ(c->length(), 2.0f);
    // 8000 bytes at 4 a frame are 2000 samples, or 0.25 s. The chunk still claims 16 bits, which
    // would give 0.5 s, so the length must not be worked out from the bits.
    EXPECT_FLOAT_EQ(Read(Riff(Fmt(3, 1, 8000, 4) + Data(8000)))->length(), 0.25f);

    const std::string broken[] = {
        "",
        "RIFF" + U32(4) + "AVI ",
        Riff(Fmt(1, 1, 8000, 2)),  // no data
        Riff(Data(4) + Fmt(1, 1, 8000, 2)),  // data before the format
        Riff(Fmt(2, 1, 8000, 2) + Data(4)),  // compressed
        Riff(Fmt(1, 0, 8000, 2) + Data(4)),  // no channels
        Riff(Fmt(1, 1, 0, 2) + Data(4)),  // no frequency
        Riff(Fmt(1, 1, 8000, 2) + "data" + U32(1000) + "ab"),  // data past the end
        Riff("fmt " + U32(8) + std::string(8, '\1')),  // short format chunk
    };
    // The message shows the size and not the content, which is binary.
    for (const std::string& b : broken) EXPECT_THROW(Read(b), FormatError) << b.size();
}

TEST(AudioMixerFile, NamesItsGroupsAndRejectsMalformedFiles) {
    auto m = AudioMixer::Parse(
        R"({"format": "vantor-mixer", "version": 1, "groups": ["Master", "Master/Fight", "Master/FightVoice"]})",
        "a.mixer");
    ASSERT_EQ(m->groupCount(), 3);
    // Matching looks for the text within the path, so both "Master/Fight" and "Master/FightVoice"
    // count, while FindGroup below must settle on the first of them.
    EXPECT_EQ(m->FindMatchingGroups("Fight").size(), 2u);
    EXPECT_EQ(m->FindGroup("Fight")->name(), "Master/Fight");
    EXPECT_EQ(m->FindGroup("Fight")->audioMixer(), m.get());
    EXPECT_EQ(m->FindGroup("Music"), nullptr);
    // The faults are a wrong version, an empty group name, a missing group list and a top level
    // that is not an object.
    for (const char* bad : {R"({"format": "vantor-mixer", "version": 2, "groups": []})",
                            R"({"format": "vantor-mixer", "version": 1, "groups": [""]})",
                            R"({"format": "vantor-mixer", "version": 1})", R"([1])"})
        EXPECT_THROW(AudioMixer::Parse(bad, "b.mixer"), FormatError) << bad;
}

TEST_F(AudioParticles, ASourceRunsOnUnscaledTimeTimesPitchEndsAtTheClipsEndOrLoops) {
    // The last two numbers are frequency and sample count, so this clip lasts 1 s. At pitch 2 a
    // source passes through it in half a second.
    AudioClip clip("beep", 1, 1000, 1000);
    GameObject* g = GameObject::Create("speaker");
    auto* once = g->AddComponent<AudioSource>();
    auto* looped = g->AddComponent<AudioSource>();
    for (AudioSource* s : {once, looped}) {
        s->set_clip(&clip);
        s->pitch = 2;
        s->Play();
    }
    looped->loop = true;
    Time::set_timeScale(0);  // a stopped game does not stop its sounds
    Frame(0.3);
    // 0.3 s at pitch 2 is 0.6 s into the clip, even with the time scale at 0.
    EXPECT_NEAR(once->time(), 0.6f, 1e-5);
    ASSERT_EQ(AudioSource::trace().size(), 2u);
    EXPECT_EQ(AudioSource::trace()[0].clip, "beep");
    once->Pause();
    Frame(0.1);
    EXPECT_NEAR(once->time(), 0.6f, 1e-5);
    EXPECT_EQ(AudioSource::trace().size(), 1u);  // paused: not heard
    // Going on from 0.6, the single play would reach 1.2 and so ends. The looped one was not
    // paused: 0.7 s at pitch 2 is 1.4, which wraps to 0.4.
    once->UnPause();
    Frame(0.3);
    EXPECT_FALSE(once->isPlaying());
    EXPECT_TRUE(looped->isPlaying());
    EXPECT_NEAR(looped->time(), 0.4f, 1e-5);  // 1.4 s into a 1 s clip
    // A position beyond the clip's 1 s is refused with an exception, not clamped or wrapped, even
    // on a looping source.
    EXPECT_THROW(looped->set_time(2), ArgumentError);
    g->SetActive(false);  // a disabled source stops
    EXPECT_FALSE(looped->isPlaying());
    Frame(0.1);
    EXPECT_TRUE(AudioSource::trace().empty());
    // Without a clip nothing plays; a destroyed source leaves the list.
    g->SetActive(true);
    auto* bare = g->AddComponent<AudioSource>();
    bare->Play();
    EXPECT_FALSE(bare->isPlaying());
    looped->Play();
    // The object and its three sources are gone after this, so only the static trace may be read.
    // It must be empty although looped was playing a moment before.
    DestroyImmediate(g);
    Frame(0.1);
    EXPECT_TRUE(AudioSource::trace().empty());
}

TEST(AudioMixerFile, ExposedParametersSetReadAndClearInDecibelsAndScaleTheGroupsBelowThem) {
    auto m = AudioMixer::Parse(R"({"format": "vantor-mixer", "version": 1,
        "groups": ["Master", "Master/BGM", "MasterX"],
        "parameters": [{"name": "MasterVolume", "group": "Master"}, {"name": "BGMVolume", "group": "Master/BGM", "value": -6}]})",
                               "a.mixer");
    float db = 1;
    ASSERT_TRUE(m->GetFloat("BGMVolume", db));
    EXPECT_FLOAT_EQ(db, -6);
    EXPECT_TRUE(m->SetFloat("MasterVolume", -20));
    // "Master" is above "Master/BGM", not above "MasterX".
    EXPECT_NEAR(m->FindGroup("Master/BGM")->gain(), 0.1f * 0.501187f, 1e-5);
    EXPECT_FLOAT_EQ(m->FindGroup("MasterX")->gain(), 1);
    EXPECT_TRUE(m->ClearFloat("MasterVolume"));
    EXPECT_TRUE(m->GetFloat("MasterVolume", db));
    // The file gives MasterVolume no value, so clearing it brings back 0 dB, which is a gain of 1.
    EXPECT_FLOAT_EQ(db, 0);
    // A name not exposed changes nothing and reads nothing.
    db = 7;
    EXPECT_FALSE(m->SetFloat("Nope", 0));
    EXPECT_FALSE(m->GetFloat("Nope", db));
    EXPECT_FALSE(m->ClearFloat("Nope"));
    // The 7 put in beforehand shows that a failed read leaves the caller's variable alone.
    EXPECT_EQ(db, 7);
    // A value that is not a number throws, whereas an unknown name only returns false.
    EXPECT_THROW(m->SetFloat("BGMVolume", std::nanf("")), ArgumentError);
    // Each row completes this text with one fault: an unknown group, an empty name, a value that
    // is not a number, a misspelt key, a name given twice, and something other than a list.
    const std::string head = R"({"format": "vantor-mixer", "version": 1, "groups": ["Master"], "parameters": )";
    for (const char* bad :
         {R"([{"name": "V", "group": "Music"}])", R"([{"name": "", "group": "Master"}])",
          R"([{"name": "V", "group": "Master", "value": "loud"}])", R"([{"name": "V", "group": "Master", "vlaue": 1}])",
          R"([{"name": "V", "group": "Master"}, {"name": "V", "group": "Master"}])", R"(3)"})
        EXPECT_THROW(AudioMixer::Parse(head + bad + "}", "b.mixer"), FormatError) << bad;
}

TEST_F(AudioParticles, OneShotsMuteAndGroupGainShowInTheTraceAndUnloadedDataFallsSilent) {
    auto mixer = AudioMixer::Parse(R"({"format": "vantor-mixer", "version": 1, "groups": ["Master"],
        "parameters": [{"name": "V", "group": "Master", "value": -20}]})",
                                   "m.mixer");
    // The clips last 2 s and 0.5 s, so the click runs out between the two frames below while the
    // music plays on.
    AudioClip music("music", 1, 1000, 2000), click("click", 1, 1000, 500);
    GameObject* g = GameObject::Create("speaker");
    auto* s = g->AddComponent<AudioSource>();
    s->set_clip(&music);
    s->volume = 0.5f;
    s->set_outputAudioMixerGroup(mixer->FindGroup("Master"));
    s->Play();
    // The one-shot gets a voice of its own beside the playing clip and does not replace it, so the
    // trace has two entries.
    s->PlayOneShot(&click, 0.5f);
    Frame(0.25);
    auto t = AudioSource::trace();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_FALSE(t[0].oneShot);
    // Volume 0.5 times the group's 0.1 (-20 dB) gives 0.05. The one-shot's own scale of 0.5 comes
    // on top of that, giving 0.025.
    EXPECT_NEAR(t[0].gain, 0.05f, 1e-6);
    EXPECT_TRUE(t[1].oneShot);
    EXPECT_EQ(t[1].clip, "click");
    EXPECT_NEAR(t[1].gain, 0.025f, 1e-6);
    s->mute = true;
    // At 0.55 s the click of 0.5 s is over. Muting only sets the gain to 0: the music stays in the
    // trace and its time goes on.
    Frame(0.3);  // the one-shot ended on its own; a muted voice is listed with no gain
    t = AudioSource::trace();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].gain, 0);
    // Unloading the data cuts the sound; playing again loads it back.
    music.UnloadAudioData();
    // The check comes after a frame has run, which is where a playing source finds its data gone.
    Frame(0.1);
    EXPECT_FALSE(s->isPlaying());
    s->Play();
    EXPECT_EQ(music.loadState(), AudioDataLoadState::Loaded);
    EXPECT_TRUE(s->isPlaying());
    // A one-shot alone keeps the source heard; Stop ends it too.
    s->Stop();
    s->PlayOneShot(&click);
    // isPlaying covers one-shots too, although the main clip was stopped just before.
    EXPECT_TRUE(s->isPlaying());
    s->Stop();
    Frame(0.1);
    EXPECT_TRUE(AudioSource::trace().empty());
}

TEST(VideoFile, ReadsItsHeaderAndRefusesAnythingElse) {
    // The text mixes a comment line and a Windows line ending into a good header, and neither may
    // upset the values.
    VideoHeader h = VideoHeader::Parse("vantor-video 1\n# a comment\nlength 2.5\r\nfps 24\nsize 320 180\n", "v.vvid");
    EXPECT_DOUBLE_EQ(h.length, 2.5);
    EXPECT_DOUBLE_EQ(h.frameRate, 24);
    EXPECT_EQ(h.width, 320);
    EXPECT_EQ(h.height, 180);
    // Each row pairs a bad text with part of the message it must cause, including the line at
    // fault. The length "nan" has its own row because comparisons with NaN are false, so a plain
    // test for zero or less would let it through. The 5000 '#' would be a mere comment but for the
    // size limit.
    const struct {
        std::string text, why;
    } bad[] = {
        {"", ":1: not a video file"},
        {"vantor-video 2\n", ":1: unsupported version"},
        {"vantor-video 1\nlength 1\nfps 30\n", "needs the lines"},
        {"vantor-video 1\nlength 0\nfps 30\nsize 1 1\n", ":2: length"},
        {"vantor-video 1\nlength nan\nfps 30\nsize 1 1\n", ":2: length"},
        {"vantor-video 1\nlength 1\nfps 30\nsize 0 1\n", ":4: a size"},
        {"vantor-video 1\nlength 1\nlength 2\n", ":3: \"length\" is given twice"},
        {"vantor-video 1\nframes 3\n", ":2: unknown line"},
        {"vantor-video 1\n" + std::string(5000, '#'), "at most 4096 bytes"},
    };
    for (const auto& b : bad) {
        try {
            VideoHeader::Parse(b.text, "v.vvid");
            // Reached only when Parse accepted the text. It records the failure without leaving
            // the loop, so the remaining rows still run.
            ADD_FAILURE() << b.why;
        } catch (const FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(b.why), std::string::npos) << e.what();
        }
    }
}

TEST_F(AudioParticles, AVideoPlayerAdvancesItsClockRecordsFramesPlaysTrackZeroAndRaisesItsEnd) {
    rendertest::TempDir dir;
    dir.Put("clip.vvid", "vantor-video 1\nlength 1\nfps 10\nsize 64 32\n");
    RenderTexture target(64, 32, 0);
    GameObject* g = GameObject::Create("screen");
    auto* sound = g->AddComponent<AudioSource>();
    auto* v = g->AddComponent<VideoPlayer>();
    v->url = (dir.dir / "clip.vvid").string();
    v->set_targetTexture(&target);
    v->SetTargetAudioSource(0, sound);
    int ends = 0;
    // Counts an end only when the event passes this very player, so a wrong argument shows up as a
    // missing count.
    v->loopPointReached.AddListener([&](VideoPlayer* p) { ends += p == v; });
    v->Play();
    Time::set_timeScale(0);  // unscaled, as the sound is
    Frame(0.55);
    ASSERT_EQ(VideoPlayer::trace().size(), 1u);
    // 0.55 s at 10 frames a second is 5.5, and the frame being shown is 5, counted from 0.
    EXPECT_EQ(VideoPlayer::trace()[0].frame, 5);
    EXPECT_EQ(VideoPlayer::trace()[0].textureId, target.GetInstanceID());
    ASSERT_NE(v->standInClip(), nullptr);
    EXPECT_FLOAT_EQ(v->standInClip()->length(), 1);
    ASSERT_EQ(AudioSource::trace().size(), 1u);
    EXPECT_EQ(AudioSource::trace()[0].clip, "clip (video sound)");
    v->Pause();
    Frame(1);
    EXPECT_NEAR(v->time(), 0.55, 1e-6);
    EXPECT_TRUE(AudioSource::trace().empty());  // the sound pauses with the picture
    v->Play();
    // 0.55 + 0.5 passes the 1 s end, so the event is raised once, and both the player and its
    // sound stop.
    Frame(0.5);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(v->isPlaying());
    EXPECT_TRUE(VideoPlayer::trace().empty());
    EXPECT_FALSE(sound->isPlaying());
    // Looping wraps and raises the end each time round.
    v->isLooping = true;
    // Stop takes the player back to 0, so the step of 1.2 s passes the end once and stands at 0.2.
    // The count goes from 1 to 2.
    v->Stop();
    v->Play();
    Frame(1.2);
    EXPECT_EQ(ends, 2);
    EXPECT_TRUE(v->isPlaying());
    EXPECT_NEAR(v->time(), 0.2, 1e-6);
    EXPECT_TRUE(sound->isPlaying());
    // A file that cannot be read plays nothing (logged).
    v->Stop();
    v->url = (dir.dir / "missing.vvid").string();
    v->Play();
    EXPECT_FALSE(v->isPlaying());
    // Track 0 is accepted above; the index 1 is refused with an exception.
    EXPECT_THROW(v->SetTargetAudioSource(1, sound), ArgumentError);
}

TEST_F(AudioParticles, ParticlesAreBornAtTheRateLiveTheirLifetimeAndStopOrClearWithTheirChildren) {
    GameObject* g = GameObject::Create("fx");
    auto* p = g->AddComponent<ParticleSystem>();
    // One birth every 0.1 s, the first at time 0, each living 0.5 s. The counts below follow from
    // these numbers.
    p->emissionRate = 10;
    p->startLifetime = 0.5f;
    p->duration = 1;
    p->loop = false;
    GameObject* sub = GameObject::Create("sub");
    // The child must hang under g before Play, which reaches the systems below its own object.
    sub->transform()->SetParent(g->transform(), false);
    auto* child = sub->AddComponent<ParticleSystem>();
    EXPECT_TRUE(p->isStopped());
    p->Play();
    EXPECT_TRUE(child->isPlaying());
    Frame(0.3);  // births at 0, 0.1, 0.2, 0.3
    EXPECT_EQ(p->particleCount(), 4);
    // A particle whose age has reached its lifetime is gone: the one born at 0.3 is exactly 0.5 s
    // old at 0.8 and no longer counts, which leaves five.
    Frame(0.5);  // at 0.8: births 0.4..0.8 live
    EXPECT_EQ(p->particleCount(), 5);
    EXPECT_NEAR(p->time(), 0.8f, 1e-5);
    ASSERT_EQ(ParticleSystem::trace().size(), 2u);
    EXPECT_EQ(ParticleSystem::trace()[0].particleCount, 5);
    // Nothing is born at 1.0 itself, as emission covers the time before the duration ends. The
    // particle of 0.7 is 0.5 s old now and gone.
    Frame(0.4);  // emission ended at 1 s (births up to 0.9): at 1.2 those of 0.8 and 0.9 live
    EXPECT_EQ(p->particleCount(), 2);
    Frame(0.3);
    EXPECT_EQ(p->particleCount(), 0);
    EXPECT_TRUE(p->isStopped());  // a system that does not loop stops by itself

    p->loop = true;
    p->Play(false);
    Frame(0.2);
    p->Stop();  // stops emitting: what lives runs out
    EXPECT_TRUE(p->isStopped());
    EXPECT_EQ(p->particleCount(), 3);
    // Births at 0, 0.1 and 0.2 were alive when emission stopped. At 0.5 s the first has reached
    // its lifetime, which leaves two.
    Frame(0.3);
    EXPECT_EQ(p->particleCount(), 2);
    p->Play();
    Frame(0.2);
    // False keeps the call to this one system, so the child still has its particles until the Stop
    // with true below clears both.
    p->Clear(false);
    EXPECT_EQ(p->particleCount(), 0);
    EXPECT_GT(child->particleCount(), 0);
    p->Stop(true, ParticleSystem::StopBehavior::StopEmittingAndClear);
    EXPECT_EQ(child->particleCount(), 0);
    Frame(0.1);
    EXPECT_TRUE(ParticleSystem::trace().empty());

    // Simulate holds the systems paused at the given time; speed scales the clock.
    p->Simulate(0.25f);
    EXPECT_TRUE(p->isPaused() && child->isPaused());
    // Births at 0, 0.1 and 0.2 come before 0.25, so three are alive. The full second that follows
    // changes nothing while the system is paused.
    EXPECT_EQ(p->particleCount(), 3);
    Frame(1);
    EXPECT_EQ(p->particleCount(), 3);
    p->Play();
    p->simulationSpeed = 0.5f;
    Frame(0.4);
    // Play goes on from the simulated 0.25, and 0.4 s at half speed adds 0.2.
    EXPECT_NEAR(p->time(), 0.45f, 1e-5);
    // Paused from stopped, then played: a fresh play.
    p->Stop(true, ParticleSystem::StopBehavior::StopEmittingAndClear);
    p->Pause();
    p->Play();
    // The speed of 0.5 is still set, so this frame brings the system to 0.1 and not to 0.2.
    Frame(0.2);
    EXPECT_EQ(p->particleCount(), 2);  // births at 0 and 0.1 at half speed
    // Degenerate settings emit nothing rather than fail.
    p->emissionRate = -1;
    // No frame has run since the count was 2, so the count is worked out from the current rate
    // when asked and is not a stored number.
    EXPECT_EQ(p->particleCount(), 0);
}
