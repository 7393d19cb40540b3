#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace vantor::engine {
class Camera;
class Object;
}  // namespace vantor::engine

namespace vantor::avatar {

// The clip animation component on a camera's node, as the story camera plays clips on it.
class ICameraClips {
public:
    virtual ~ICameraClips() = default;
    using Done = std::function<void()>;
    virtual bool HasPlayer(engine::Camera* camera) = 0;
    // Adds the component with automatic play off.
    virtual void AddPlayer(engine::Camera* camera) = 0;
    virtual bool HasClip(engine::Camera* camera, const std::string& name) = 0;
    // Loads the clip asset at `path`; `loaded` gets it, or null when there is none.
    virtual void LoadClip(const std::string& path, std::function<void(engine::Object*)> loaded) = 0;
    virtual void AddClip(engine::Camera* camera, engine::Object* clip, const std::string& name) = 0;
    virtual void EnablePlayer(engine::Camera* camera) = 0;
    virtual bool IsPlaying(engine::Camera* camera) = 0;
    // Plays the clip at once, stopping the others (`queued` false), or after the playing ones.
    // `started` runs when the clip starts, `ended` when it ends or is stopped.
    virtual void Play(engine::Camera* camera, const std::string& name, bool queued, Done started, Done ended) = 0;
    virtual void StopAll(engine::Camera* camera) = 0;
};

// What the scene presets and the story camera ask of subsystems built later (not owned);
// the client installs them at start-up (services/GameServices).
struct SceneServices {
    ICameraClips* cameraClips = nullptr;

    // The name of the first service that is not installed, or empty.
    std::string_view Missing() const { return cameraClips ? std::string_view() : "camera clips"; }
    // Throws CoreFoundation::MissingServiceError naming the first missing service.
    void Require() const;
    static const SceneServices& Current() { return current_; }
    static void Install(const SceneServices& services) { current_ = services; }
    static void Clear() { current_ = {}; }

private:
    static SceneServices current_;
};
inline SceneServices SceneServices::current_;

}  // namespace vantor::avatar
