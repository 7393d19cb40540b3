#pragma once
#include <cstdint>
#include <memory>

#include "director/clips/MaterialBase.h"
#include "engine/curves/AnimationCurve.h"
#include "variables/NInt.h"
#include "variables/NSFloat.h"

namespace vantor::director {

// Plays a flip-book on the actor's renderer by writing the main texture's scale and offset
// ("_MainTex_ST"). Frames run left to right along a row, rows from the top of the texture down.
// Degenerate settings (fps of 0 or less, an inverted range, fewer than one row or column, a frame
// outside the sheet) write nothing, so the frame shown before stays.
class TextureSheet final : public MaterialBase {
    VANTOR_OBJECT(TextureSheet, MaterialBase)
public:
    enum class PlayMode : int32_t {
        Default = 0,
        Inverse = 1,
        PingPong = 2,
        Random = 3,
        OnceRandom = 4,
        Select = 5,
        Curve = 6
    };

    std::shared_ptr<CoreFoundation::NInt> tilesX = std::make_shared<CoreFoundation::NInt>(1);  // rows
    std::shared_ptr<CoreFoundation::NInt> tilesY = std::make_shared<CoreFoundation::NInt>(1);  // columns
    std::shared_ptr<CoreFoundation::NSFloat> fps = std::make_shared<CoreFoundation::NSFloat>(60.0f);
    PlayMode playMode = PlayMode::Default;
    std::shared_ptr<CoreFoundation::NInt> startFrame = std::make_shared<CoreFoundation::NInt>(0);
    std::shared_ptr<CoreFoundation::NInt> endFrame = std::make_shared<CoreFoundation::NInt>(0);
    std::shared_ptr<CoreFoundation::NInt> selectFrame = std::make_shared<CoreFoundation::NInt>(0);
    std::shared_ptr<engine::AnimationCurve> curve;
    // Run state.
    int curFrame = 0;
    float elapseTime = 0;
    int elapseCount = 0;

    // The frame the mode shows at `selfTime`, or -1 for none (the settings write nothing).
    int FrameAt(float selfTime);

    void OnPlay() override;
    void OnCaching() override;
    void OnRestoring() override;
    void OnStay(float selfTime) override;
};

}  // namespace vantor::director

VANTOR_ENUM_TYPE(vantor::director::TextureSheet::PlayMode, "TextureSheet.PlayMode",
                 {{"Default", vantor::director::TextureSheet::PlayMode::Default},
                  {"Inverse", vantor::director::TextureSheet::PlayMode::Inverse},
                  {"PingPong", vantor::director::TextureSheet::PlayMode::PingPong},
                  {"Random", vantor::director::TextureSheet::PlayMode::Random},
                  {"OnceRandom", vantor::director::TextureSheet::PlayMode::OnceRandom},
                  {"Select", vantor::director::TextureSheet::PlayMode::Select},
                  {"Curve", vantor::director::TextureSheet::PlayMode::Curve}})
