#pragma once
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/Callable.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"
#include "engine/render/RenderTexture.h"
#include "engine/scene/Behaviour.h"
#include "engine/script/LuaState.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/video/VideoPlayer.h"

namespace vantor::ui {

// Plays a video file onto a raw image through a render texture, its sound on an audio source,
// with an optional replay button (child "BtnReplay") shown when the video ends and a script
// callback told of the end. The file is found in the downloaded-bundle folder first (when
// `loadABFromExt`), else in the streaming folder.
class UIVideoImage final : public engine::Behaviour {
    VANTOR_OBJECT(UIVideoImage, engine::Behaviour)
public:
    engine::Ref<engine::VideoPlayer> videoPlayer;
    engine::Ref<engine::AudioSource> audioSource;
    engine::Ref<engine::RawImage> image;
    engine::Ref<engine::RenderTexture> renderTexture;  // set on the component, or taken at start
    engine::Ref<engine::Button> buttonReplay;

    ~UIVideoImage() override;

    // Class-wide, read and written by the scripts (and the bundle loader's folder switch).
    static bool loadABFromExt();
    static void set_loadABFromExt(bool on);
    static const std::string& AssetBundleExtDir();
    static void set_AssetBundleExtDir(std::string dir);

    // The file a video name resolves to; "" (logged) for a name that leaves its folder.
    static std::string GetVideoPath(const std::string& name);

    void Load(const std::string& name, bool play);
    void Play();
    void Pause(bool pause);
    void Stop();
    void SetOnEndCallback(engine::CallablePtr callback, engine::LuaTablePtr param);
    bool IsLooping() const { return videoPlayer && videoPlayer->isLooping; }
    void set_IsLooping(bool on) {
        if (videoPlayer) videoPlayer->isLooping = on;
    }
    bool IsPlaying() const { return videoPlayer && videoPlayer->isPlaying(); }
    void ShowReplayButton(bool show);

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void SetUp();
    void OnVideoEnd();
    bool HasSource() const { return videoPlayer && !videoPlayer->url.empty(); }

    engine::CallablePtr onEnd_;
    engine::LuaTablePtr onEndParam_;
    engine::Ref<engine::VideoPlayer> listened_;
    int endToken_ = 0;
    int replayToken_ = 0;
    engine::RenderTexture* taken_ = nullptr;  // from the pipeline's pool, given back on destroy
};

// Turns a model about its own up axis while the pointer drags over the component: one degree per
// pixel, dragging left turns it positively.
class UIRotateModel final : public engine::Behaviour, public engine::IDragHandler {
    VANTOR_OBJECT(UIRotateModel, engine::Behaviour)
public:
    engine::Vector3 originEulerAngle;

    engine::Transform* ModelTrans() const { return modelTrans_.get(); }
    // Stores the model and, when there is one, puts it at `originEulerAngle`.
    void set_ModelTrans(engine::Transform* t);
    void OnDrag(engine::PointerEventData& e) override;

private:
    engine::Ref<engine::Transform> modelTrans_;
};

}  // namespace vantor::ui
