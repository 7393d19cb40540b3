// The audio, particle, trail, line and sheet clips on timelines loaded from prefab text: what each
// does to the engine's headless sources, systems and renderers, the class-wide audio controls,
// and the glow and refraction references particles hold.
#include "ItemsFixture.h"

#include "director/DirectorGroup.h"
#include "director/clips/PlayAudio.h"
#include "director/clips/PlayParticle.h"
#include "director/clips/TextureSheet.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "render/PostProcessEffects.h"

namespace directortest {
namespace {

// Runs PlayAudio in its two setups: an action beside its own AudioSource, and one that is pointed
// at a source elsewhere. The checks read the sources themselves and the trace of what sounded in
// the frame.
class AudioClips : public ItemsFixture {
protected:
    // At pitch 2 it is over after two seconds, while at pitch 1 it runs for all four, so a test
    // can catch the moment when just one of the two sources has ended.
    engine::AudioClip clip{"hit", 2, 1000, 4000};  // four seconds
    engine::AudioMixer mixer{"Main", {"Master", "FightAudio", "Voice"}};

    // "own" plays on its node's source; "shared" on the speaker's source (node 40).
    DirectorPlayer* Make(const std::string& sharedFields = "") {
        // sharedFields is pasted in front of another field, so text passed here must end with a
        // comma.
        TimelineText t;
        t.globalItems = R"(
        {"name": "own", "components": [{"type": "AudioSource", "fields": {"playOnAwake": false}},
          {"type": "PlayAudio", "fields": {"firetime": 0.5, "volume": 0.5, "pitch": {"sValue": {"value": 2}}}}]},
        {"name": "shared", "components": [{"type": "PlayAudio", "fields": {"firetime": 0.5, )" +
                        sharedFields + R"("audioSource": {"value": {"ref": 41}}}}]})";
        t.nodes = R"({"id": 40, "name": "Speaker", "components": [{"id": 41, "type": "AudioSource"}]})";
        DirectorPlayer* p = Load(t);
        std::vector<PlayAudio*> actions;
        p->gameObject()->GetComponentsInChildren(true, actions);
        // The clip is an object of this fixture and has no id in the prefab text, so it is
        // assigned after loading, to inactive actions too.
        for (PlayAudio* a : actions) a->audioClip->set_Value(engine::ObjectRef(&clip));
        return p;
    }
    engine::AudioSource* Own() { return Node("Global/Track/own")->GetComponent<engine::AudioSource>(); }
    engine::AudioSource* Speaker() { return Node("Speaker")->GetComponent<engine::AudioSource>(); }
    // "source group volume pitch" for each source in the frame's audio trace.
    Lines Trace() {
        Lines out;
        for (const auto& r : engine::AudioSource::trace())
            out.push_back(r.clip + " " + (r.group.empty() ? "-" : r.group) + " " +
                          std::to_string(r.volume).substr(0, 4) + " " + std::to_string(r.pitch).substr(0, 4));
        return out;
    }
};

TEST_F(AudioClips, ASourceOfItsOwnKeepsItsGroupAGivenSourceTakesTheDefaultAndAutoStopEndsItAtStop) {
    // The default group is class-wide and is set before the timeline loads. The name is matched in
    // part: "Fight" finds "FightAudio".
    PlayAudio::SetOutputAudioMixerGroup(mixer.FindGroup("Fight"));
    DirectorPlayer* p = Make(R"("autoStop": {"value": true}, )");
    // Given to the source directly, so the trace shows whether the action leaves its own source's
    // group alone.
    Own()->set_outputAudioMixerGroup(mixer.FindGroup("Voice"));
    EXPECT_EQ(PlayAudio::ListedAudioSourceCount(), 2);
    PlayTo(p, 0.25f);
    EXPECT_TRUE(Trace().empty());
    JumpTo(p, 0.75f);
    EXPECT_EQ(Trace(), (Lines{"hit Voice 0.50 2.00", "hit FightAudio 1.00 1.00"}));
    EXPECT_TRUE(Own()->isPlaying() && Speaker()->isPlaying());
    // Unscaled time × pitch: a slowed game does not slow the sound; the pitched one ends first.
    engine::Time::set_timeScale(0.1f);
    // The length passed to a frame reaches the sound in the frame after it, which is why the times
    // are read between the two calls.
    Frame(0.2);
    const float s0 = Speaker()->time(), o0 = Own()->time();
    Frame(0);  // this frame's step is 0.2 s
    EXPECT_NEAR(Speaker()->time() - s0, 0.2f, 1e-4);
    // 0.2 s × pitch 2 = 0.4 s. If the time scale of 0.1 applied, it would be 0.04 s.
    EXPECT_NEAR(Own()->time() - o0, 0.4f, 1e-4);
    // Two more seconds take the source at pitch 2 past the clip's four seconds, while the speaker
    // is only a little over half way.
    Frame(2);
    Frame(0);
    EXPECT_FALSE(Own()->isPlaying());
    EXPECT_TRUE(Speaker()->isPlaying());
    EXPECT_EQ(Trace(), Lines{"hit FightAudio 1.00 1.00"});
    // The speaker still has sound left here, so it is autoStop that silences it and not the end of
    // the clip.
    p->Stop();
    EXPECT_FALSE(Speaker()->isPlaying());
}

// Pausing keeps the sources resumable, while switching off stops them and also mutes triggers that
// fire later. The timeline itself runs on in both cases.
TEST_F(AudioClips, TheClassWideSwitchPausesResumesStopsAndKeepsLaterTriggersSilent) {
    DirectorPlayer* p = Make();
    PlayTo(p, 0.75f);
    EXPECT_EQ(Trace().size(), 2u);
    PlayAudio::PauseAllAudio();
    Frame(0);
    EXPECT_TRUE(Trace().empty());
    EXPECT_FALSE(Own()->isPlaying());
    PlayAudio::ResumeAllAudio();
    Frame(0);
    EXPECT_EQ(Trace().size(), 2u);

    PlayAudio::EnableAllAudio(false);
    EXPECT_FALSE(PlayAudio::IsEnableAllAudio());
    EXPECT_FALSE(Own()->isPlaying() || Speaker()->isPlaying());
    JumpTo(p, 0.25f);  // back past the trigger, then forward again: silent while switched off
    JumpTo(p, 0.75f);
    EXPECT_TRUE(Trace().empty());
    // After switching on, the trigger at 0.5 s is crossed once more, and both sources sound again.
    PlayAudio::EnableAllAudio(true);
    JumpTo(p, 0.25f);
    JumpTo(p, 0.75f);
    EXPECT_EQ(Trace().size(), 2u);
}

// The class-wide list can outlive the sources it names, so each control has to check an entry
// before using it.
TEST_F(AudioClips, ADestroyedSourceIsSkippedAndTheListEmptiesWhenItsActionsShutDown) {
    DirectorPlayer* p = Make();
    PlayTo(p, 0.75f);
    engine::DestroyImmediate(Speaker());
    PlayAudio::PauseAllAudio();
    PlayAudio::StopAllAudio();  // the gone source is skipped
    EXPECT_FALSE(Own()->isPlaying());
    // The entry of the destroyed source remains. Entries leave the list when the actions shut
    // down, which happens here as the player's object is destroyed.
    EXPECT_EQ(PlayAudio::ListedAudioSourceCount(), 2);
    engine::DestroyImmediate(p->gameObject());
    EXPECT_EQ(PlayAudio::ListedAudioSourceCount(), 0);
}

// The item is loaded with no source given. ApplyAsset puts one on its node, hands it the clip and
// the action's volume, and points the action's audioSource variable at it.
TEST_F(AudioClips, AnAssetGivesTheActionASourceThatDoesNotPlayOnWake) {
    TimelineText t;
    t.globalItems = Item("bare", "PlayAudio", R"("firetime": 0.5, "volume": 0.25)");
    DirectorPlayer* p = Load(t);
    auto* a = Node("Global/Track/bare")->GetComponent<PlayAudio>();
    a->ApplyAsset(&clip);
    engine::AudioSource* s = a->gameObject()->GetComponent<engine::AudioSource>();
    ASSERT_NE(s, nullptr);
    // With playOnAwake on, the new source could sound as soon as it wakes instead of at the
    // firetime.
    EXPECT_FALSE(s->playOnAwake);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->get_clip(), &clip);
    EXPECT_EQ(s->volume, 0.25f);
    EXPECT_EQ(a->audioSource->Value().get(), s);
    p->Refresh();  // the optimised action resolves its source at refresh
    PlayTo(p, 0.75f);
    EXPECT_TRUE(s->isPlaying());
}

// Drives a parent and a child particle system from one clip, so the tests can tell what reaches
// the whole effect from what stays on its root.
class ParticleClips : public ItemsFixture {
protected:
    // A particle clip over 0.5..1.5 on the particle node "Fx" (node 50, a child system on 52).
    DirectorPlayer* Make(const std::string& fields) {
        // The caller's fields come last in the object, after a comma, so they must not be empty
        // and must not end with a comma.
        TimelineText t;
        t.globalItems = Item("fx", "PlayParticle",
                             R"("firetime": 0.5, "duration": 1, "restore": true,
                                "particle": {"ref": 51}, )" +
                                 fields);
        t.nodes =
            R"({"id": 50, "name": "Fx", "components": [{"id": 51, "type": "ParticleSystem", "fields": {"duration": 2}}],
                      "children": [{"id": 52, "name": "Sub", "components": [{"type": "ParticleSystem"}]}]},
                     {"id": 60, "name": "Hand", "transform": {"id": 61}})";
        return Load(t);
    }
    engine::ParticleSystem* Fx() { return Node("Fx")->GetComponent<engine::ParticleSystem>(); }
    engine::ParticleSystem* Sub() { return Node("Fx/Sub")->GetComponent<engine::ParticleSystem>(); }
};

TEST_F(ParticleClips, AFollowingParticleMovesToItsBindEveryStayAndTheTimeScaleReachesItsChildren) {
    DirectorPlayer* p = Make(R"("followBindObject": true, "bindObject": {"value": {"ref": 61}})");
    // Set before the clip is entered, so the speed has to be picked up on entry and passed down to
    // the child system.
    DirectorPlayer::SetGlobalTimeScale(0.5f);
    EXPECT_TRUE(Fx()->isPaused());
    Node("Hand")->transform()->set_position(engine::Vector3(1, 2, 3));
    PlayTo(p, 0.75f);
    EXPECT_TRUE(Fx()->isPlaying());
    EXPECT_EQ(Fx()->transform()->position(), engine::Vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(Fx()->playbackSpeed(), 0.5f);
    EXPECT_FLOAT_EQ(Sub()->playbackSpeed(), 0.5f);
    // Moved while the clip is already running: matching the new place at 1.0 s proves that the
    // position is copied on each stay and not just on entry.
    Node("Hand")->transform()->set_position(engine::Vector3(4, 0, 0));
    JumpTo(p, 1.0f);
    EXPECT_EQ(Fx()->transform()->position(), engine::Vector3(4, 0, 0));
    // The frame trace lists both systems while they play; restore stops and clears them.
    EXPECT_EQ(engine::ParticleSystem::trace().size(), 2u);
    // The clip ends at 1.5 s. Because restore is set, the particles are cleared too and do not
    // fade out by themselves.
    JumpTo(p, 1.75f);
    EXPECT_TRUE(Fx()->isStopped());
    EXPECT_EQ(Fx()->particleCount(), 0);
    Frame(0);
    EXPECT_TRUE(engine::ParticleSystem::trace().empty());
}

TEST_F(ParticleClips, AFollowingParticleWhoseBindNeverResolvesNeverPlays) {
    // Linked to a player variable that stays empty: it keeps waiting and never plays.
    DirectorPlayer* p = Make(R"("followBindObject": true, "bindObject": {"id": 7, "database": {"ref": 2}})");
    PlayTo(p, 0.75f);
    JumpTo(p, 1.0f);
    EXPECT_FALSE(Fx()->isPlaying());
    // A count of 0 is stricter than not playing now: it rules out a start that was stopped again
    // while the bind was missing.
    EXPECT_EQ(Fx()->playCount(), 0);
}

// The two screen effects count their users, so each clip may add at most one reference however
// often it is entered, and must give it back on exit or stop.
TEST_F(ParticleClips, RefractionAndGlowAreHeldOnceHoweverOftenEnteredAndReleasedAtExitAndStop) {
    DirectorPlayer* p = Make(R"("isRefractParticle": true, "isGlowParticle": true)");
    auto* clip = Node("Global/Track/fx")->GetComponent<PlayParticle>();
    PlayTo(p, 0.75f);
    // If this call took a second reference, the single exit below would leave the count at 1 and
    // the effect would stay on.
    clip->OnEnter();  // entered again without an exit
    EXPECT_EQ(render::ScreenRefract::RefCount(), 1);
    EXPECT_EQ(render::ScreenGlow::RefCount(), 1);
    JumpTo(p, 1.75f);
    EXPECT_EQ(render::ScreenRefract::RefCount(), 0);
    EXPECT_EQ(render::ScreenGlow::RefCount(), 0);
    JumpTo(p, 1.0f);  // reverse enter takes them again
    EXPECT_EQ(render::ScreenGlow::RefCount(), 1);
    // Stopped inside the span, with no exit crossed, so Stop itself has to release both.
    p->Stop();
    EXPECT_EQ(render::ScreenRefract::RefCount(), 0);
    EXPECT_EQ(render::ScreenGlow::RefCount(), 0);
}

TEST_F(ParticleClips, PreviewSimulatesToTheSelfTimeAndPreloadHalfTheDuration) {
    DirectorPlayer* p = Make(R"("followBindObject": false)");
    Fx()->loop = false;
    p->Preload();
    // Half of the particle system's own 2 s, not of the clip's 1 s.
    EXPECT_FLOAT_EQ(Fx()->time(), 1.0f);
    p->SetPreviewMode(true);
    PlayTo(p, 0.75f);
    // In preview the system does not run by itself. It is paused and simulated to the clip's own
    // time, so 0.75 s on the timeline is 0.75 − 0.5 = 0.25 s here.
    EXPECT_TRUE(Fx()->isPaused());
    // With a random seed the particles would differ each time the same moment is simulated.
    EXPECT_FALSE(Fx()->useAutoRandomSeed);
    EXPECT_NEAR(Fx()->time(), 0.25f, 1e-5);
    JumpTo(p, 1.25f);
    EXPECT_NEAR(Fx()->time(), 0.75f, 1e-5);
}

// Follows a trail and a line renderer through one timeline: the trail is cleared at 0.5 s and
// again on Stop, and the line is drawn between two nodes from 0 to 1 s.
TEST_F(ItemsFixture, TrailsAreClearedOnTriggerAndStopAndTheLineFollowsItsEnds) {
    TimelineText t;
    t.globalItems = Item("clear", "ClearTrailRenderer", R"("firetime": 0.5, "trailRenderer0": {"ref": 51})");
    t.actorItems = Item("line", "LineRendererController", R"("firetime": 0, "duration": 1, "restore": true,
        "origin": {"value": {"ref": 60}}, "target": {"value": {"ref": 61}})");
    t.nodes =
        R"({"id": 50, "name": "Blade", "components": [{"id": 51, "type": "TrailRenderer", "fields": {"minVertexDistance": 0}}]},
                 {"id": 60, "name": "From"}, {"id": 62, "name": "To", "transform": {"id": 61}},
                 {"id": 70, "name": "Beam", "components": [{"type": "LineRenderer"}]})";
    t.actorAgent = R"({"uObject": {"ref": 70}})";
    DirectorPlayer* p = Load(t);
    auto* line = Node("Beam")->GetComponent<engine::LineRenderer>();
    auto* trail = Node("Blade")->GetComponent<engine::TrailRenderer>();
    Node("To")->transform()->set_position(engine::Vector3(0, 5, 0));
    // Each frame samples the moving node once. With minVertexDistance at 0 both places are kept,
    // so there is a trail to clear.
    for (float x : {1.0f, 2.0f}) {
        Node("Blade")->transform()->set_position(engine::Vector3(x, 0, 0));
        Frame();
    }
    EXPECT_EQ(trail->positionCount(), 2);
    PlayTo(p, 0.25f);
    // The line has one point for each end, and point 1 is the target, at the place given to "To"
    // before playing.
    EXPECT_EQ(line->positionCount(), 2);
    EXPECT_EQ(line->GetPosition(1), engine::Vector3(0, 5, 0));
    EXPECT_GE(trail->positionCount(), 1);
    JumpTo(p, 0.75f);
    // Cleared by the trigger; the frame's sample after it is the node's place now.
    EXPECT_EQ(trail->positionCount(), 1);
    // A trigger clears once and does not hold the trail empty: the next move adds a second point.
    Node("Blade")->transform()->set_position(engine::Vector3(3, 0, 0));
    Frame();
    EXPECT_EQ(trail->positionCount(), 2);
    JumpTo(p, 1.5f);
    EXPECT_EQ(line->positionCount(), 0);  // restored
    p->Stop();
    // No frame runs between Stop and this check, so no new sample has been added and the count is
    // 0.
    EXPECT_EQ(trail->positionCount(), 0);
}

// One texture-sheet clip over 0..2 on a renderer target; `Frame` answers the frame its block shows.
class SheetClips : public ItemsFixture {
protected:
    engine::MeshRenderer* renderer = nullptr;
    // Shown uses these to turn an offset back into a frame number, so they have to match the
    // tilesX and tilesY of the sheet under test.
    int rows = 4, cols = 4;
    DirectorPlayer* Make(const std::string& fields) {
        TimelineText t;
        // Longer than the clip's 2 s, so the clip ends before the timeline does.
        t.duration = 3;
        t.actorItems = Item("sheet", "TextureSheet", R"("firetime": 0, "duration": 2, )" + fields);
        t.nodes = R"({"id": 70, "name": "Sheet", "components": [{"type": "MeshRenderer"}]})";
        t.actorAgent = R"({"uObject": {"ref": 70}})";
        DirectorPlayer* p = Load(t);
        renderer = Node("Sheet")->GetComponent<engine::MeshRenderer>();
        return p;
    }
    // The clip writes to the renderer's property block and not to its material, so the result is
    // read from there. Before the first write the vector is all zero.
    engine::Vector4 ST() {
        engine::MaterialPropertyBlock b;
        renderer->GetPropertyBlock(b);
        return b.GetVector(engine::Shader::PropertyToID("_MainTex_ST"));
    }
    // The frame the block shows, -1 for none yet.
    int Shown() {
        engine::Vector4 st = ST();
        // A sheet that has been drawn has a scale of 1 / columns, never 0, so a zero scale means
        // that nothing was written.
        if (st.x == 0) return -1;
        // Offsets count from the bottom of the texture and frames from the top row, so the row is
        // flipped. For z = 0.25 and w = 0.5 on a 4 × 4 sheet, the column is 1 and the row is 3 − 2
        // = 1, which is frame 5. Rounding absorbs float error.
        const int col = int(std::lround(st.z * cols)), row = rows - 1 - int(std::lround(st.w * rows));
        return row * cols + col;
    }
};

TEST_F(SheetClips, ADefaultSheetShowsFrameFiveAtNinetyMilliseconds) {
    DirectorPlayer* p = Make(R"("tilesX": {"value": 4}, "tilesY": {"value": 4}, "endFrame": {"value": 15})");
    PlayTo(p, 0.09f);
    // At the default 60 frames a second, 0.09 × 60 = 5.4, which is frame 5: column 1 in the second
    // row from the top.
    EXPECT_EQ(ST(), engine::Vector4(0.25f, 0.25f, 0.25f, 0.5f));
}

TEST_F(SheetClips, EachModeStepsThroughItsFrames) {
    struct Case {
        const char* fields;
        std::vector<int> frames;  // at 1/60 s steps from 0.001 s
    };
    // The end frame is included, except in a random pick. PingPong does not repeat its end frames:
    // 0 to 3 has a cycle of six steps. Random shows frame 0 until its first interval has passed,
    // and a range of one frame still gives that frame.
    const Case cases[] = {
        {R"("playMode": "PingPong", "endFrame": {"value": 3})", {0, 1, 2, 3, 2, 1, 0, 1}},
        {R"("playMode": "Default", "startFrame": {"value": 2}, "endFrame": {"value": 4})", {2, 3, 4, 2, 3}},
        {R"("playMode": "Inverse", "endFrame": {"value": 3})", {3, 2, 1, 0, 3}},
        {R"("playMode": "PingPong", "startFrame": {"value": 6}, "endFrame": {"value": 6})", {6, 6, 6}},
        {R"("playMode": "Select", "selectFrame": {"value": 9})", {9, 9}},
        // a frame outside the sheet, fps 0, an inverted range, no rows: the frame before stays
        {R"("playMode": "Select", "selectFrame": {"value": 16})", {-1, -1}},
        {R"("fps": {"sValue": {"value": 0}}, "endFrame": {"value": 3})", {-1, -1}},
        {R"("fps": {"sValue": {"value": -5}}, "endFrame": {"value": 3})", {-1, -1}},
        {R"("startFrame": {"value": 3}, "endFrame": {"value": 1})", {-1, -1}},
        {R"("tilesX": {"value": 0}, "endFrame": {"value": 3})", {-1, -1}},
        {R"("tilesY": {"value": -1}, "playMode": "Select")", {-1, -1}},
        {R"("playMode": "Random", "startFrame": {"value": 5}, "endFrame": {"value": 5})", {0, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        // The cases with a bad tilesX or tilesY repeat a key already given here, and count on the
        // later value being the one that is read.
        DirectorPlayer* p = Make(std::string(R"("tilesX": {"value": 4}, "tilesY": {"value": 4}, )") + c.fields);
        p->Play();
        std::vector<int> shown;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            // The extra millisecond puts each sample just inside its frame. Exactly on i / 60,
            // float rounding could give the frame before.
            JumpTo(p, 0.001f + float(i) / 60.0f);
            shown.push_back(Shown());
        }
        EXPECT_EQ(shown, c.frames);
        // The next case needs a new renderer with an empty block; a frame left by this one would
        // hide the cases that expect -1.
        engine::DestroyImmediate(p->gameObject());
    }
}

TEST_F(SheetClips, RandomPicksAtItsIntervalOnceRandomKeepsOnePickAndCurveCountsFromFrameZero) {
    DirectorPlayer* p =
        Make(R"("tilesX": {"value": 4}, "tilesY": {"value": 4}, "playMode": "Random", "fps": {"sValue": {"value": 10}},
                                "startFrame": {"value": 4}, "endFrame": {"value": 8})");
    auto* sheet = Node("Actors/ActorTrack/sheet")->GetComponent<TextureSheet>();
    p->Play();
    // 10 frames a second means a pick every 0.1 s, and only 0.06 s have passed.
    JumpTo(p, 0.06f);
    EXPECT_EQ(Shown(), 0);  // no pick yet: the frame it holds
    // The first step lands on 0.12 s, past the first interval, so from here on a picked frame must
    // be showing.
    for (int i = 2; i <= 6; ++i) {
        JumpTo(p, 0.06f * float(i));
        EXPECT_GE(Shown(), 4);
        EXPECT_LT(Shown(), 8);  // end excluded
    }
    EXPECT_EQ(sheet->elapseCount, 3);  // one pick per 0.1 s moved (0.36 s)
    engine::DestroyImmediate(p->gameObject());

    p = Make(
        R"("tilesX": {"value": 4}, "tilesY": {"value": 4}, "playMode": "OnceRandom", "startFrame": {"value": 10}, "endFrame": {"value": 14})");
    p->Play();
    JumpTo(p, 0.1f);
    // No exact frame can be expected from a random pick, so the test checks the range and then
    // that 0.6 s later the same frame is still there.
    const int first = Shown();
    EXPECT_TRUE(first >= 10 && first < 14) << first;
    JumpTo(p, 0.7f);
    EXPECT_EQ(Shown(), first);
    engine::DestroyImmediate(p->gameObject());

    // The curve climbs evenly from 0 to 1 over 2 s, so it is at 0.5 after one second. Start and
    // end give the number of frames, 11 − 8 + 1 = 4, but the start is not added to the result: the
    // frame is 2 and not 10.
    p = Make(
        R"("tilesX": {"value": 4}, "tilesY": {"value": 4}, "playMode": "Curve", "startFrame": {"value": 8}, "endFrame": {"value": 11},
                "curve": {"keys": [[0, 0, 0.5, 0.5], [2, 1, 0.5, 0.5]]})");
    p->Play();
    JumpTo(p, 1.0f);
    EXPECT_EQ(Shown(), 2);  // ⌊4 × 0.5⌋, counted from frame 0
}

}  // namespace
}  // namespace directortest
