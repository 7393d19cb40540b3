#pragma once
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/curves/AnimationCurve.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector4.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "framework/data/IcuRegex.h"

namespace vantor::ui {

// One named UI sound.
struct UIAudioExInfo {
    VANTOR_SYSTEM_TYPE(UIAudioExInfo)
public:
    std::string key;
    engine::Ref<engine::AudioClip> clip;
};

// A panel's named UI sounds, played by key through the one play operation the audio module
// installs at start-up (nothing plays before it, nor for an unknown key).
class UIAudioEx : public engine::Behaviour {
    VANTOR_OBJECT(UIAudioEx, engine::Behaviour)
public:
    UIAudioEx() = default;
    using PlayUIAudioAction = std::function<void(engine::AudioClip*)>;
    std::vector<std::shared_ptr<UIAudioExInfo>> audioExInfoList;

    static void SetPlayUIAudioAction(PlayUIAudioAction action);
    static const PlayUIAudioAction& doPlayUIAudio();
    // The first entry of that key (exact, case-sensitive) plays.
    void PlayUIAudio(const std::string& key);
};

// An image that plays a sprite sheet (tileX x tileY frames in its sprite) as a flip-book by
// rewriting texture coordinates only. Tile counts below 1 count as 1; a speed <= 0 or an end
// before the start shows `start`.
class ImageWithSheet : public engine::Image {
    VANTOR_OBJECT(ImageWithSheet, engine::Image)
public:
    ImageWithSheet() = default;
    int tileX = 1, tileY = 1;
    int start = 0, end = 1;
    float speed = 0.1f;
    bool topStart = true;
    int index = 0;
    float time = 0;
    engine::Rect textureRect;
    engine::Vector4 sheetUV;
    // The frame for `seconds` played.
    int FrameAt(float seconds) const;

protected:
    void OnEnable() override;
    void Update() override;
    void OnPopulateMesh(engine::VertexHelper& vh) override;

private:
    int TilesX() const { return tileX < 1 ? 1 : tileX; }
    int TilesY() const { return tileY < 1 ? 1 : tileY; }
    void ComputeSheet();
    void Rewrite(engine::VertexHelper& vh) const;
    std::vector<engine::UIVertex> verts_;  // the image's vertices, texture coordinates untouched
    engine::VertexHelper fill_;  // the current frame's mesh
};

// A graphic showing a page turn between two textures through the page-curl shader, its turn
// ratio driven by a curve over normalised time.
class PageCurlEffect : public engine::MaskableGraphic {
    VANTOR_OBJECT(PageCurlEffect, engine::MaskableGraphic)
public:
    PageCurlEffect();
    ~PageCurlEffect() override;
    static constexpr const char* ShaderName = "Quorvane/UI/PageCurl";
    engine::Ref<engine::Texture2D> firstPage, secondPage;
    float time = 1;
    std::shared_ptr<engine::AnimationCurve> pageTurnRatio;
    bool playOnAwake = true;
    float curTime = 0;
    bool isPlaying = false;

    void Play(float startTime);
    void Stop();
    void Pause() { isPlaying = false; }
    void SetTexture(engine::Texture2D* first, engine::Texture2D* second);
    // The page-curl material, made on first use when the graphic has none.
    engine::Material* defaultMaterial();
    float turnRatio() const { return ratio_; }

protected:
    void OnEnable() override;
    void Update() override;

private:
    void ApplyTextures();
    void SetRatio(float r);
    std::unique_ptr<engine::Material> made_;
    float ratio_ = 1;
};

// A text field that turns every typed UTF-16 unit matching one of its patterns (each tried on the
// unit alone) into '*'. Patterns compile when added: a bad one is refused with an ArgumentError
// and never reaches the check.
class RestrictionEmojiInput : public engine::InputField {
    VANTOR_OBJECT(RestrictionEmojiInput, engine::InputField)
public:
    RestrictionEmojiInput();
    ~RestrictionEmojiInput() override;
    std::vector<std::string> regexMatchs;
    void AddRegexMatch(const std::string& pattern);
    void ClearRegexMatch();
    char16_t Check(char16_t c) const;

protected:
    void Awake() override;

private:
    void Compile(const std::string& pattern);
    std::vector<CoreFoundation::IcuRegex> compiled_;
};

}  // namespace vantor::ui
