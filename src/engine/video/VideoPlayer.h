#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Ref.h"
#include "engine/render/RenderTexture.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/UIEvent.h"

namespace vantor::engine {

// What a video file says about itself. Nothing is decoded: a video file is this header alone
// (docs/content-format.md, "Video files"):
//     vantor-video 1
//     length 12.5
//     fps 30
//     size 1280 720
struct VideoHeader {
    static constexpr size_t kMaxFileSize = 4096;
    double length = 0;  // seconds, 0 < length <= 86400
    double frameRate = 0;  // 0 < fps <= 1000
    int width = 0, height = 0;  // 1..16384

    // FormatError "<file>:<line>: <reason>" for anything else.
    static VideoHeader Parse(std::string_view text, const std::string& fileName);
    // The header of the file at path; FormatError for a bad or oversized file, IOError when it
    // cannot be read.
    static VideoHeader Read(const std::string& path);
};

enum class VideoRenderMode {
    CameraFarPlane = 0,
    CameraNearPlane = 1,
    RenderTexture = 2,
    MaterialOverride = 3,
    APIOnly = 4
};
enum class VideoAudioOutputMode { None = 0, AudioSource = 1, Direct = 2, APIOnly = 3 };

// One player heard and seen at the end of a frame's video step.
struct VideoTraceRecord {
    int playerId = 0;
    std::string url;
    int textureId = 0;  // the target texture's instance id, 0 for none
    int64_t frame = 0;  // the frame index that would be on the target texture
    double time = 0;
};

// A video player stood in by a clock: playing advances the time by the frame's unscaled delta,
// the frame index (time × frame rate) is recorded on the target texture in the video trace, and a
// stand-in clip of the video's length plays on the audio source of track 0. At the end the
// player raises `loopPointReached`, then wraps (looping) or stops.
class VideoPlayer final : public Behaviour {
    VANTOR_OBJECT(VideoPlayer, Behaviour)
public:
    std::string url;  // a file path
    bool playOnAwake = true;
    bool isLooping = false;
    VideoRenderMode renderMode = VideoRenderMode::RenderTexture;
    VideoAudioOutputMode audioOutputMode = VideoAudioOutputMode::AudioSource;
    Ref<RenderTexture> targetTexture;
    UIEvent<VideoPlayer*> loopPointReached;

    ~VideoPlayer() override;

    RenderTexture* get_targetTexture() const { return targetTexture.get(); }
    void set_targetTexture(RenderTexture* t) { targetTexture = Ref<RenderTexture>(t); }

    // Opens the file at `url` (when not open yet) and plays from where it is; a file that cannot
    // be read is logged and nothing plays. Nothing for an empty url or a disabled player.
    void Play();
    void Pause();
    // Back to the start, the file closed.
    void Stop();
    bool isPlaying() const { return playing_ && !paused_; }
    bool isPaused() const { return paused_; }
    bool isPrepared() const { return header_.has_value(); }
    double time() const { return time_; }
    void set_time(double t);
    double length() const { return header_ ? header_->length : 0; }
    double frameRate() const { return header_ ? header_->frameRate : 0; }
    int width() const { return header_ ? header_->width : 0; }
    int height() const { return header_ ? header_->height : 0; }
    int64_t frame() const;

    // Only track 0 exists.
    void SetTargetAudioSource(uint16_t track, AudioSource* source);
    AudioSource* GetTargetAudioSource(uint16_t track) const;
    void EnableAudioTrack(uint16_t track, bool enabled);
    bool IsAudioTrackEnabled(uint16_t track) const;
    // The clip the stand-in plays on track 0 (null before the file is open).
    AudioClip* standInClip() const { return clip_.get(); }

    // The frame's video step (before the audio step): every playing player moves on by
    // `unscaledDelta`; end events are raised after every player has moved.
    static void AdvanceAll(float unscaledDelta);
    static const std::vector<VideoTraceRecord>& trace();

    void OnEnable() override;
    void OnDisable() override;

private:
    bool Open();
    void Advance(float dt);
    AudioSource* TrackSource() const;
    void Enlist();
    void Delist();

    std::optional<VideoHeader> header_;
    std::string openUrl_;
    std::unique_ptr<AudioClip> clip_;
    Ref<AudioSource> track0_;
    bool track0Enabled_ = true;
    bool playing_ = false;
    bool paused_ = false;
    bool ended_ = false;  // reached its end this step
    double time_ = 0;
    int slot_ = -1;
};

}  // namespace vantor::engine

VANTOR_ENUM_TYPE(vantor::engine::VideoRenderMode, "VideoRenderMode",
                 {{"CameraFarPlane", vantor::engine::VideoRenderMode::CameraFarPlane},
                  {"CameraNearPlane", vantor::engine::VideoRenderMode::CameraNearPlane},
                  {"RenderTexture", vantor::engine::VideoRenderMode::RenderTexture},
                  {"MaterialOverride", vantor::engine::VideoRenderMode::MaterialOverride},
                  {"APIOnly", vantor::engine::VideoRenderMode::APIOnly}})
VANTOR_ENUM_TYPE(vantor::engine::VideoAudioOutputMode, "VideoAudioOutputMode",
                 {{"None", vantor::engine::VideoAudioOutputMode::None},
                  {"AudioSource", vantor::engine::VideoAudioOutputMode::AudioSource},
                  {"Direct", vantor::engine::VideoAudioOutputMode::Direct},
                  {"APIOnly", vantor::engine::VideoAudioOutputMode::APIOnly}})
