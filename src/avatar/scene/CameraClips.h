#pragma once
#include <memory>
#include <string>
#include <vector>

#include "avatar/scene/SceneServices.h"
#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"

namespace vantor::engine {
class Animation;
class AnimationState;
}  // namespace vantor::engine

namespace vantor::avatar {

// Beside a camera's clip component: the plays the story camera asked for, each with its callbacks.
// After the frame's poses it starts queued plays that began and ends the plays whose clip stopped,
// each callback once.
class CameraClipWatch final : public engine::Behaviour {
    VANTOR_OBJECT(CameraClipWatch, engine::Behaviour)
public:
    // `started` false: the clip waits in the component's queue.
    void Watch(const std::shared_ptr<engine::AnimationState>& state, bool started, ICameraClips::Done onStart,
               ICameraClips::Done onEnd);
    // Ends every play watched (they were stopped).
    void EndAll();
    void Poll();
    size_t Watched() const { return plays_.size(); }

protected:
    void LateUpdate() override { Poll(); }

private:
    struct PlayRecord {
        std::weak_ptr<engine::AnimationState> state;
        bool started = false;
        ICameraClips::Done onStart, onEnd;
    };
    std::vector<PlayRecord> plays_;
};

// The story camera's clips on the camera node's engine clip component.
class CameraClips final : public ICameraClips {
public:
    bool HasPlayer(engine::Camera* camera) override;
    void AddPlayer(engine::Camera* camera) override;
    bool HasClip(engine::Camera* camera, const std::string& name) override;
    void LoadClip(const std::string& path, std::function<void(engine::Object*)> loaded) override;
    void AddClip(engine::Camera* camera, engine::Object* clip, const std::string& name) override;
    void EnablePlayer(engine::Camera* camera) override;
    bool IsPlaying(engine::Camera* camera) override;
    void Play(engine::Camera* camera, const std::string& name, bool queued, Done started, Done ended) override;
    void StopAll(engine::Camera* camera) override;
};

}  // namespace vantor::avatar
