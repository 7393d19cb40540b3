#include "engine/video/VideoPlayer.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Console.h"

namespace vantor::engine {

namespace {

struct VideoState {
    std::vector<VideoPlayer*> playing;  // players with a started play, paused ones included
    std::vector<Ref<VideoPlayer>> ended;  // scratch: players whose end is raised after the step
    // Grows but never shrinks: only the first traceSize records belong to the latest step, and the
    // rest wait for reuse with their string storage.
    std::vector<VideoTraceRecord> trace;
    size_t traceSize = 0;
    // The exact-length copy that trace() hands out.
    std::vector<VideoTraceRecord> view;
};

StateSlot<VideoState> videoState;
VideoState& VideoS() { return videoState.Get("Video"); }

constexpr int kStandInRate = 8000;  // the stand-in clip's sample rate: only its length matters

[[noreturn]] void Bad(const std::string& file, int line, const std::string& why) {
    throw FormatError(file + ":" + std::to_string(line) + ": " + why);
}

// Splits at runs of spaces and tabs; a blank line gives an empty list. The words are views into
// the line, so they must not outlive the text.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// The whole word must parse, so "25x" fails. The lower bound is excluded and the upper included:
// with 0 and 1000, 0 is refused and 1000 passes. The message prints the bounds as ints, so pass
// whole numbers.
double Number(std::string_view w, const std::string& file, int line, double lo, double hi, const char* what) {
    double v = 0;
    auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (ec != std::errc() || p != w.data() + w.size() || !std::isfinite(v) || !(v > lo) || v > hi)
        Bad(file, line,
            std::string(what) + " must be a number above " + std::to_string(int(lo)) + " and at most " +
                std::to_string(int(hi)));
    return v;
}

int Size(std::string_view w, const std::string& file, int line) {
    int v = 0;
    auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    // The end check refuses "640.5", where parsing stops at the point; a number too big for an int
    // sets ec.
    if (ec != std::errc() || p != w.data() + w.size() || v < 1 || v > 16384)
        Bad(file, line, "a size is a whole number 1..16384");
    return v;
}

}  // namespace

VANTOR_STATE(kVideoState, "Video", videoState);

// The first line that is neither blank nor a # comment must name the format and version. After it,
// length, fps and size must each come exactly once, in any order. Errors carry the file and line
// number.
VideoHeader VideoHeader::Parse(std::string_view text, const std::string& file) {
    if (text.size() > kMaxFileSize) Bad(file, 1, "a video file is a header of at most 4096 bytes");
    VideoHeader h;
    bool sawFormat = false, sawLength = false, sawFps = false, sawSize = false;
    int lineNo = 0;
    size_t at = 0;
    // With <=, a text ending in a line break gives one last empty line, which is skipped: for a
    // size of 2, at goes 0, 2, 3 and the loop ends. An empty text also gets one pass and then
    // fails the format check below.
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // Accepts files with CRLF line ends, which Read passes on unchanged because it opens them
        // in binary mode.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++lineNo;
        at = end + 1;
        std::vector<std::string_view> w = Words(line);
        if (w.empty() || w[0].starts_with('#')) continue;
        if (!sawFormat) {
            if (w.size() != 2 || w[0] != "vantor-video")
                Bad(file, lineNo, "not a video file (first line \"vantor-video 1\")");
            if (w[1] != "1") Bad(file, lineNo, "unsupported version (this build reads 1)");
            sawFormat = true;
            continue;
        }
        // Called before the value is parsed, so a repeated key is reported as such even when its
        // second value is bad.
        auto once = [&](bool& seen) {
            if (seen) Bad(file, lineNo, "\"" + std::string(w[0]) + "\" is given twice");
            seen = true;
        };
        if (w[0] == "length" && w.size() == 2) {
            once(sawLength);
            h.length = Number(w[1], file, lineNo, 0, 86400, "length (seconds)");
        } else if (w[0] == "fps" && w.size() == 2) {
            once(sawFps);
            h.frameRate = Number(w[1], file, lineNo, 0, 1000, "fps");
        } else if (w[0] == "size" && w.size() == 3) {
            once(sawSize);
            h.width = Size(w[1], file, lineNo);
            h.height = Size(w[2], file, lineNo);
        } else {
            // A known key with the wrong number of words, such as "size 640", ends here too.
            Bad(file, lineNo, "unknown line \"" + std::string(line) + "\" (length S, fps F or size W H)");
        }
    }
    if (!sawFormat) Bad(file, 1, "not a video file (first line \"vantor-video 1\")");
    // Reported at the last line, since the missing key has no line of its own.
    if (!sawLength || !sawFps || !sawSize) Bad(file, lineNo, "needs the lines length, fps and size");
    return h;
}

VideoHeader VideoHeader::Read(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) throw Error("cannot read the video file '" + path + "': " + ec.message());
    // Tested before the buffer is allocated, so a huge file is refused without being loaded.
    if (size > kMaxFileSize) Bad(path, 1, "a video file is a header of at most 4096 bytes");
    std::ifstream in(path, std::ios::binary);
    std::string text(size, '\0');
    // A short read also fails, for instance when the file shrank after its size was taken.
    if (!in || !in.read(text.data(), std::streamsize(size))) throw Error("cannot read the video file '" + path + "'");
    return Parse(text, path);
}

// The shared list does not own its players; one left in it would be a dangling pointer at the next
// AdvanceAll.
VideoPlayer::~VideoPlayer() { Delist(); }

// slot_ is the player's index in the shared list, or negative while it is not listed, which makes
// repeated calls harmless.
void VideoPlayer::Enlist() {
    if (slot_ >= 0) return;
    VideoState& s = VideoS();
    slot_ = int(s.playing.size());
    s.playing.push_back(this);
}

void VideoPlayer::Delist() {
    if (slot_ < 0) return;
    if (VideoState* s = videoState.TryGet()) {
        // Erasing keeps the order, which is also the order of trace records and end events. Later
        // players move down one: taking B out of A, B, C changes C's slot from 2 to 1.
        s->playing.erase(s->playing.begin() + slot_);
        for (size_t i = size_t(slot_); i < s->playing.size(); ++i) s->playing[i]->slot_ = int(i);
    }
    slot_ = -1;
}

// Keeps the open header and the time while url is unchanged. A new url starts again from 0, and
// after a failed read header_ stays empty, so the next Play tries the file again.
bool VideoPlayer::Open() {
    if (header_ && openUrl_ == url) return true;
    header_.reset();
    clip_.reset();
    time_ = 0;
    try {
        header_ = VideoHeader::Read(url);
    } catch (const Error& e) {
        Console::Error(std::string("VideoPlayer: ") + e.what());
        return false;
    }
    openUrl_ = url;
    const std::string stem = std::filesystem::path(url).stem().string();
    // Rounded up, so even a tiny length gives a sample: 2.5 s gives 20000, 0.0001 s gives 1. The
    // longest length Parse accepts, 86400 s, gives 691200000, which still fits an int.
    clip_ = std::make_unique<AudioClip>(stem + " (video sound)", 2, kStandInRate,
                                        int(std::ceil(header_->length * kStandInRate)));
    return true;
}

AudioSource* VideoPlayer::TrackSource() const {
    if (audioOutputMode != VideoAudioOutputMode::AudioSource || !track0Enabled_) return nullptr;
    return track0_.get();
}

void VideoPlayer::Play() {
    if (url.empty() || !isActiveAndEnabled()) return;
    if (!Open()) return;
    // Read before the flags change; playing_ stays true through a pause, so both together mean a
    // paused play.
    const bool resume = playing_ && paused_;
    playing_ = true;
    paused_ = false;
    Enlist();
    if (AudioSource* a = TrackSource()) {
        // Open may have made a new clip for a changed url, or the source may have been given
        // another one; then the sound starts afresh instead of being unpaused.
        if (resume && a->clip.get() == clip_.get()) {
            a->UnPause();
        } else {
            a->set_clip(clip_.get());
            a->loop = isLooping;
            a->Play();
            // Brings a sound that starts late, such as on a source attached during a pause, to the
            // picture's time.
            if (time_ > 0 && time_ <= clip_->length()) a->set_time(float(time_));
        }
    }
}

// The player stays listed, and Advance skips it while paused. The source is paused only if it
// still holds this player's clip, so other sounds put on it play on.
void VideoPlayer::Pause() {
    if (!playing_) return;
    paused_ = true;
    if (AudioSource* a = TrackSource(); a && a->clip.get() == clip_.get()) a->Pause();
}

void VideoPlayer::Stop() {
    // Uses track0_ rather than TrackSource, so the sound stops even if the track was disabled or
    // the output mode changed after Play. Testing clip_ first keeps a source without a clip from
    // matching a null one.
    if (AudioSource* a = track0_.get(); a && clip_ && a->clip.get() == clip_.get()) a->Stop();
    playing_ = paused_ = false;
    time_ = 0;
    // Dropping the header makes the next Play read the file again.
    header_.reset();
    openUrl_.clear();
    Delist();
}

void VideoPlayer::set_time(double t) {
    // Written as !(t >= 0) so that NaN is refused as well.
    if (!(t >= 0) || t > length()) throw ArgumentError("VideoPlayer.time: outside 0..length");
    time_ = t;
}

int64_t VideoPlayer::frame() const {
    if (!header_) return -1;
    // Rounds down: 1.5 s at 25 frames per second is 37.5, so frame 37. Without an open file the
    // answer is -1.
    return int64_t(std::floor(time_ * header_->frameRate));
}

void VideoPlayer::SetTargetAudioSource(uint16_t track, AudioSource* source) {
    if (track != 0) throw ArgumentError("VideoPlayer.SetTargetAudioSource: only track 0 exists");
    track0_ = Ref<AudioSource>(source);
}

AudioSource* VideoPlayer::GetTargetAudioSource(uint16_t track) const { return track == 0 ? track0_.get() : nullptr; }

void VideoPlayer::EnableAudioTrack(uint16_t track, bool enabled) {
    if (track != 0) throw ArgumentError("VideoPlayer.EnableAudioTrack: only track 0 exists");
    track0Enabled_ = enabled;
}

bool VideoPlayer::IsAudioTrackEnabled(uint16_t track) const { return track == 0 && track0Enabled_; }

// Runs at each enable, not just the first; as OnDisable stops the player, it then starts from 0.
void VideoPlayer::OnEnable() {
    if (playOnAwake && !url.empty()) Play();
}

void VideoPlayer::OnDisable() { Stop(); }

void VideoPlayer::Advance(float dt) {
    if (!playing_ || paused_ || !header_) return;
    // The stand-in sound is as long as the picture: looping, it wraps with it in the audio step.
    if (AudioSource* a = TrackSource(); a && a->clip.get() == clip_.get()) a->loop = isLooping;
    time_ += dt;
    if (time_ < header_->length) return;
    // Only marked here; AdvanceAll raises the event after all players have moved.
    ended_ = true;
    if (isLooping && header_->length > 0) {
        // Keeps the overshoot, so loops do not drift: with a length of 2 s, a time of 6.2 becomes
        // 0.2. A step spanning several loops still raises one end event.
        time_ = std::fmod(time_, header_->length);
    } else {
        time_ = header_->length;
        // Makes AdvanceAll take the player off the list in the same step.
        playing_ = false;
        if (AudioSource* a = TrackSource(); a && a->clip.get() == clip_.get()) a->Stop();
    }
}

void VideoPlayer::AdvanceAll(float dt) {
    VideoState& s = VideoS();
    s.ended.clear();
    for (size_t i = 0; i < s.playing.size();) {
        VideoPlayer* p = s.playing[i];
        p->Advance(dt);
        if (p->ended_) {
            p->ended_ = false;
            s.ended.emplace_back(p);
        }
        // Delist moves the next player into slot i, so the index advances only when this one
        // stays.
        if (p->playing_) ++i;
        else p->Delist();
    }
    // The trace is rewritten each step. Players that finished without looping are already off the
    // list and leave no record.
    s.traceSize = 0;
    for (VideoPlayer* p : s.playing) {
        if (!p->isPlaying()) continue;
        // Adds a record only when more players are playing than in any step before.
        if (s.traceSize == s.trace.size()) s.trace.emplace_back();
        VideoTraceRecord& r = s.trace[s.traceSize++];
        r.playerId = p->GetInstanceID();
        r.url = p->openUrl_;
        RenderTexture* t = p->renderMode == VideoRenderMode::RenderTexture ? p->targetTexture.get() : nullptr;
        r.textureId = t ? t->GetInstanceID() : 0;
        r.frame = p->frame();
        r.time = p->time_;
    }
    // Listeners may destroy players or start others: raised once every player has moved.
    for (size_t i = 0; i < s.ended.size(); ++i)
        if (VideoPlayer* p = s.ended[i].get()) p->loopPointReached.Invoke(p);
    s.ended.clear();
}

// Gives the records of the latest AdvanceAll. The list is shared, and the next call overwrites it.
const std::vector<VideoTraceRecord>& VideoPlayer::trace() {
    VideoState& s = VideoS();
    s.view.assign(s.trace.begin(), s.trace.begin() + std::ptrdiff_t(s.traceSize));
    return s.view;
}

VANTOR_DEFINE_TYPE(VideoPlayer, "VideoPlayer")
void VideoPlayer::Bind(ClassBuilder<VideoPlayer>& b) {
    // Properties bound with a getter alone, such as frame and length, give scripts no setter.
    // Setting time from a script goes through set_time and its range check.
    b.Field("url", &VideoPlayer::url)
        .Field("playOnAwake", &VideoPlayer::playOnAwake)
        .Field("isLooping", &VideoPlayer::isLooping)
        .Field("renderMode", &VideoPlayer::renderMode)
        .Field("audioOutputMode", &VideoPlayer::audioOutputMode)
        .Property("targetTexture", &VideoPlayer::get_targetTexture, &VideoPlayer::set_targetTexture)
        .Method("Play", &VideoPlayer::Play)
        .Method("Pause", &VideoPlayer::Pause)
        .Method("Stop", &VideoPlayer::Stop)
        .Property("isPlaying", &VideoPlayer::isPlaying)
        .Property("isPaused", &VideoPlayer::isPaused)
        .Property("isPrepared", &VideoPlayer::isPrepared)
        .Property("time", &VideoPlayer::time, &VideoPlayer::set_time)
        .Property("length", &VideoPlayer::length)
        .Property("frameRate", &VideoPlayer::frameRate)
        .Property("width", &VideoPlayer::width)
        .Property("height", &VideoPlayer::height)
        .Property("frame", &VideoPlayer::frame)
        .Method("SetTargetAudioSource", &VideoPlayer::SetTargetAudioSource)
        .Method("GetTargetAudioSource", &VideoPlayer::GetTargetAudioSource)
        .Method("EnableAudioTrack", &VideoPlayer::EnableAudioTrack)
        .Method("IsAudioTrackEnabled", &VideoPlayer::IsAudioTrackEnabled)
        .Event(
            "loopPointReached", [](VideoPlayer& p, const CallablePtr& f) { p.loopPointReached.AddScript(f); },
            [](VideoPlayer& p, const CallablePtr& f) { p.loopPointReached.RemoveScript(f); });
}

}  // namespace vantor::engine
