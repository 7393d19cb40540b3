/*
 * Resolves a video name to a file, plays it into a render texture shown on a raw image, and
 * reports the end to a script. Awake and Start gather the player, audio source, image and replay
 * button; Start also takes the texture and adds the listeners, which OnDestroy removes. Load sets
 * the player's url, and Play does not start the player while that url is empty. The folder
 * settings are shared by the instances through one state slot. A second, independent class turns a
 * model by dragging.
 */
#include "ui/widgets/UIVideoImage.h"

#include <optional>
#include <vector>

#include "engine/assets/RelativePath.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Application.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/script/LuaRef.h"
#include "engine/ui/RectTransform.h"
#include "framework/helpers/IOHelper.h"
#include "framework/log/Log.h"
#include "render/RenderPipelineCore.h"

namespace vantor::ui {

namespace {

struct VideoImageState {
    bool loadABFromExt = true;
    std::string extDir;  // "" until set or first needed
};

engine::StateSlot<VideoImageState> videoImageState;
VideoImageState& VS() { return videoImageState.Get("UIVideoImage"); }

using CoreFoundation::IOHelper;
using CoreFoundation::Log;

}  // namespace

VANTOR_STATE(kVideoImageState, "UIVideoImage", videoImageState);

bool UIVideoImage::loadABFromExt() { return VS().loadABFromExt; }
void UIVideoImage::set_loadABFromExt(bool on) { VS().loadABFromExt = on; }
const std::string& UIVideoImage::AssetBundleExtDir() { return VS().extDir; }
void UIVideoImage::set_AssetBundleExtDir(std::string dir) { VS().extDir = std::move(dir); }

// In the editor "intro.mp4" gives "Assets/Libraries/intro.mp4", whatever the folder settings.
// Elsewhere the external folder wins if it holds the file, and the streaming folder is the
// fallback. The editor and streaming paths are returned without checking that the file exists.
std::string UIVideoImage::GetVideoPath(const std::string& name) {
    // A name is a path inside the chosen folder: one that climbs out, or is rooted, reads nothing.
    std::optional<std::string> rel = engine::NormalizeRelativePath(name);
    if (!rel || rel->empty()) {
        Log::Error("UIVideoImage: the video name '" + name + "' leaves its folder; nothing is loaded");
        return {};
    }
    if (engine::Application::isEditor()) return "Assets/Libraries/" + *rel;
    VideoImageState& s = VS();
    if (s.loadABFromExt) {
        // The default folder is worked out on first need and then kept. Setting AssetBundleExtDir
        // back to "" makes the next lookup work it out again.
        if (s.extDir.empty()) s.extDir = IOHelper::Combine(engine::Application::persistentDataPath(), "bundles");
        std::string p = IOHelper::Combine(s.extDir, *rel);
        if (IOHelper::Exists(p)) return p;
    }
    return engine::Application::streamingAssetsPath() + "/" + *rel;
}

UIVideoImage::~UIVideoImage() = default;

// Fills in only the references that are still empty, preferring a component already on the object
// to adding one. That makes it harmless to run from both Awake and Start.
void UIVideoImage::SetUp() {
    engine::GameObject* go = gameObject();
    if (!go) return;
    engine::VideoPlayer* vp = videoPlayer.get();
    if (!vp) {
        vp = go->GetComponent<engine::VideoPlayer>();
        if (!vp) vp = go->AddComponent<engine::VideoPlayer>();
        videoPlayer = engine::Ref<engine::VideoPlayer>(vp);
    }
    vp->playOnAwake = false;
    if (!audioSource) {
        engine::AudioSource* a = go->GetComponent<engine::AudioSource>();
        if (!a) a = go->AddComponent<engine::AudioSource>();
        audioSource = engine::Ref<engine::AudioSource>(a);
        vp->renderMode = engine::VideoRenderMode::RenderTexture;
        vp->audioOutputMode = engine::VideoAudioOutputMode::AudioSource;
        vp->SetTargetAudioSource(0, a);
        vp->EnableAudioTrack(0, true);
    }
    if (!image) {
        engine::RawImage* img = go->GetComponent<engine::RawImage>();
        if (!img) img = go->AddComponent<engine::RawImage>();
        image = engine::Ref<engine::RawImage>(img);
        img->set_enabled(false);  // hidden until playback
    }
    // The button is optional: without such a child, or without a Button on it, the reference stays
    // empty and its users skip it.
    if (!buttonReplay)
        if (engine::Transform* t = transform()->Find("BtnReplay"))
            buttonReplay = engine::Ref<engine::Button>(t->gameObject()->GetComponent<engine::Button>());
}

void UIVideoImage::Awake() { SetUp(); }

void UIVideoImage::Start() {
    SetUp();
    if (engine::VideoPlayer* vp = videoPlayer.get()) {
        // Remembers which player endToken_ belongs to, since videoPlayer is public and may be
        // pointed elsewhere before OnDestroy removes the listener.
        listened_ = videoPlayer;
        endToken_ = vp->loopPointReached.AddListener([this](engine::VideoPlayer*) { OnVideoEnd(); });
    }
    if (engine::RawImage* img = image.get()) {
        engine::RectTransform* rt = img->rectTransform();
        // The size is cut to whole pixels: 640.9 by 360.5 asks for 640x360, while a side of 0.5
        // becomes 0 and takes no texture. In that case a renderTexture set on the component is
        // used instead.
        const int w = rt ? int(rt->sizeDelta().x) : 0, h = rt ? int(rt->sizeDelta().y) : 0;
        if (w >= 1 && h >= 1 && !taken_) {
            taken_ = render::RenderPipelineCore::AllocRenderTexture(w, h, engine::RenderTextureFormat::Default);
            if (taken_) renderTexture = engine::Ref<engine::RenderTexture>(taken_);
        }
        if (engine::RenderTexture* tex = renderTexture.get()) {
            if (videoPlayer) videoPlayer->set_targetTexture(tex);
            img->set_texture(tex);
        }
    }
    if (engine::Button* b = buttonReplay.get()) {
        ShowReplayButton(false);
        replayToken_ = b->onClick.AddListener([this] { Play(); });
    }
}

// Without a player, or with a refused name, nothing changes: the previous url stays and play is
// ignored.
void UIVideoImage::Load(const std::string& name, bool play) {
    engine::VideoPlayer* vp = videoPlayer.get();
    if (!vp) return;
    std::string path = GetVideoPath(name);
    if (path.empty()) return;  // logged
    vp->url = std::move(path);
    if (play) Play();
}

// The replay button is hidden and the tint reset even when there is no source to play. The image
// is enabled only after the player is told to start, as SetUp may have left it hidden.
void UIVideoImage::Play() {
    ShowReplayButton(false);
    if (!HasSource()) return;
    videoPlayer->Play();
    if (engine::RawImage* img = image.get()) img->set_enabled(true);
}

// Resuming goes straight to the player, so unlike Play it touches neither the image nor the replay
// button.
void UIVideoImage::Pause(bool pause) {
    engine::VideoPlayer* vp = videoPlayer.get();
    if (!vp) return;
    if (pause) vp->Pause();
    else vp->Play();
}

void UIVideoImage::Stop() {
    if (engine::VideoPlayer* vp = videoPlayer.get()) vp->Stop();
}

void UIVideoImage::SetOnEndCallback(engine::CallablePtr callback, engine::LuaTablePtr param) {
    onEnd_ = std::move(callback);
    onEndParam_ = std::move(param);
}

// Showing the button also dims the picture to 40% of its colour; hiding it restores plain white,
// which leaves the picture untinted.
void UIVideoImage::ShowReplayButton(bool show) {
    if (engine::Button* b = buttonReplay.get()) b->gameObject()->SetActive(show);
    if (engine::RawImage* img = image.get())
        img->set_color(show ? engine::Color(0.4f, 0.4f, 0.4f, 1) : engine::Color(1, 1, 1, 1));
}

void UIVideoImage::OnVideoEnd() {
    ShowReplayButton(true);
    engine::CallablePtr cb = onEnd_;  // the callback may replace itself
    if (!cb) return;
    // Always a protected call: a failing script is logged and the widget goes on.
    try {
        std::vector<engine::Variant> results;
        // The script gets the table as its single argument, or no argument at all when none was
        // given.
        if (onEndParam_) {
            engine::Variant args[] = {engine::VariantTraits<engine::LuaTablePtr>::To(onEndParam_)};
            cb->Invoke(args, results);
        } else {
            cb->Invoke({}, results);
        }
    } catch (const Error& e) {
        Log::Error(std::string("UIVideoImage: the end callback failed: ") + e.what());
    }
}

// Replays on enabling once a url has been loaded, even if the video was paused or stopped by a
// call before.
void UIVideoImage::OnEnable() {
    if (HasSource()) Play();
}

void UIVideoImage::OnDisable() {
    if (HasSource()) videoPlayer->Pause();
}

void UIVideoImage::OnDestroy() {
    if (engine::VideoPlayer* vp = listened_.get()) vp->loopPointReached.RemoveListener(endToken_);
    if (engine::Button* b = buttonReplay.get()) b->onClick.RemoveListener(replayToken_);
    // Only a texture taken from the pool is given back, not one set on the component. Clearing
    // taken_ first keeps it from being released twice, and the reference check skips a texture
    // that no longer resolves.
    if (taken_) {
        engine::RenderTexture* t = taken_;
        taken_ = nullptr;
        if (engine::Ref<engine::RenderTexture>(t).get()) render::RenderPipelineCore::ReleaseRenderTexture(t);
    }
}

void UIRotateModel::set_ModelTrans(engine::Transform* t) {
    modelTrans_ = engine::Ref<engine::Transform>(t);
    if (t) t->set_localEulerAngles(originEulerAngle);
}

void UIRotateModel::OnDrag(engine::PointerEventData& e) {
    engine::Transform* t = modelTrans_.get();
    if (!t) return;
    // Only the horizontal movement counts: a delta.x of -10 turns the model by +10 degrees about
    // its own Y axis.
    t->Rotate(engine::Vector3(0, 1, 0), -e.delta.x, engine::Space::Self);
}

VANTOR_DEFINE_TYPE(UIVideoImage, "UIVideoImage")
void UIVideoImage::Bind(engine::ClassBuilder<UIVideoImage>& b) {
    b.Field("videoPlayer", &UIVideoImage::videoPlayer, engine::PropNone)
        .Field("audioSource", &UIVideoImage::audioSource, engine::PropNone)
        .Field("image", &UIVideoImage::image, engine::PropNone)
        .Field("renderTexture", &UIVideoImage::renderTexture, engine::PropNone)
        .Field("buttonReplay", &UIVideoImage::buttonReplay, engine::PropNone)
        .StaticProperty<bool>(
            "loadABFromExt", [] { return loadABFromExt(); }, [](bool on) { set_loadABFromExt(on); })
        .StaticProperty<std::string>(
            "AssetBundleExtDir", [] { return AssetBundleExtDir(); },
            [](std::string d) { set_AssetBundleExtDir(std::move(d)); })
        .Method("Load", &UIVideoImage::Load)
        .Method("Play", &UIVideoImage::Play)
        .Method("Pause", &UIVideoImage::Pause)
        .Method("Stop", &UIVideoImage::Stop)
        .Method("SetOnEndCallback", &UIVideoImage::SetOnEndCallback)
        .Property("IsLooping", &UIVideoImage::IsLooping, &UIVideoImage::set_IsLooping)
        .Property("IsPlaying", &UIVideoImage::IsPlaying)
        .Property("VideoPlayer", [](UIVideoImage& v) { return v.videoPlayer.get(); })
        .Property("Image", [](UIVideoImage& v) { return v.image.get(); })
        .Property("Audio", [](UIVideoImage& v) { return v.audioSource.get(); });
}

VANTOR_DEFINE_TYPE(UIRotateModel, "UIRotateModel")
void UIRotateModel::Bind(engine::ClassBuilder<UIRotateModel>& b) {
    b.Field("originEulerAngle", &UIRotateModel::originEulerAngle)
        .Property("ModelTrans", &UIRotateModel::ModelTrans, &UIRotateModel::set_ModelTrans)
        .Method("OnDrag", [](UIRotateModel& r, std::shared_ptr<engine::PointerEventData> e) {
            // A script may pass no event; the drag is then ignored.
            if (e) r.OnDrag(*e);
        });
}

}  // namespace vantor::ui
