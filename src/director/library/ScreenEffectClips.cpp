/*
 * Drives full-screen effects from timeline clips. The darkening and motion blur clips fetch their
 * effect from the shared PostProcessCore on entering, may blend a value along a curve in OnStay,
 * and undo their work in a TearDown that tolerates repeated calls, since exit, stop and shutdown
 * all lead there. The image-effect clips share a base that looks up an effect in the main camera's
 * chain and marks itself playing; their OnStay sends values only between that start and its end.
 */
#include "director/library/ScreenEffectClips.h"

#include <algorithm>
#include <cmath>

#include "director/ItemHelpers.h"
#include "assets/CameraManager.h"
#include "director/DirectorAttributes.h"
#include "director/DirectorTrack.h"
#include "engine/core/TypeRegistry.h"
#include "render/PostProcessCore.h"
#include "render/PostProcessEffects.h"

namespace vantor::director {

namespace {

// Normalised time of a clip, 1 for a clip of no length (never 0/0); with `reverse` the curve
// runs up to the middle and back down.
float ClipTime(float selfTime, float duration, bool reverse) {
    // Example: 1 s into a 4 s clip gives 0.25, or 0.5 with reverse, which peaks at 1 halfway. A
    // clip of no length yields 0 with reverse.
    float u = duration > 0 ? selfTime / duration : 1.0f;
    return reverse ? 1 - 2 * std::fabs(u - 0.5f) : u;
}

float ClipLerp(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }

// Starts without keys. Ping-pong wrapping makes times outside the key range run back and forth
// instead of holding the end value.
std::shared_ptr<engine::AnimationCurve> PingPongClipCurve() {
    auto c = std::make_shared<engine::AnimationCurve>();
    c->preWrapMode = engine::WrapMode::PingPong;
    c->postWrapMode = engine::WrapMode::PingPong;
    return c;
}

const engine::Color kClipWhite{1, 1, 1, 1};

template <class T>
std::shared_ptr<DirectorGraphAttribute> GlobalTrackMenu(const char* path) {
    return std::make_shared<DirectorGraphAttribute>(
        path, std::vector<const engine::TypeInfo*>{&DirectorGlobalTrack::StaticType()});
}

}  // namespace

// ---- scene darkening ----

BlackSceneEffect::BlackSceneEffect() : colorCurve(PingPongClipCurve()) {}

void BlackSceneEffect::SetUp() {
    render::PostProcessCore* core = render::PostProcessCore::Instance();
    if (!core) return;
    // The effect is kept across visits and fetched again only when the reference is empty.
    if (!effectBlackScene) effectBlackScene = core->GetEffect<render::BlackScene>(true);
    if (render::BlackScene* b = effectBlackScene.get()) {
        b->SetEnabled(true);
        b->OccColor = colorA;
    }
    // A clip holds at most one reference, however many enter callbacks arrive before it is left.
    // TearDown releases just one, so a second AddRef would stay unmatched.
    if (!addEffectRef) {
        render::BlackScene::AddRef();
        addEffectRef = true;
    }
}

void BlackSceneEffect::OnStay(float selfTime) {
    render::BlackScene* b = effectBlackScene.get();
    // Without applyCurve the colour stays at the colorA that SetUp wrote.
    if (!b || !addEffectRef || !applyCurve) return;
    float w = EvalCurve(colorCurve, ClipTime(selfTime, Duration(), reverseColor));
    b->OccColor = engine::Color::Lerp(colorA, colorB, std::clamp(w, 0.0f, 1.0f));
}

// Gives back the reference instead of disabling the effect, as other clips may still hold theirs.
// The flag makes a later call from OnStop or OnShutdown release nothing more.
void BlackSceneEffect::TearDown() {
    if (render::BlackScene* b = effectBlackScene.get()) b->OccColor = kClipWhite;
    if (addEffectRef) {
        render::BlackScene::RemoveRef();
        addEffectRef = false;
    }
}

void BlackSceneEffect::OnStop() {
    DirectorClip::OnStop();
    TearDown();
}
void BlackSceneEffect::OnShutdown() {
    DirectorClip::OnShutdown();
    TearDown();
}

VANTOR_DEFINE_TYPE(BlackSceneEffect, "BlackSceneEffect")
void BlackSceneEffect::Bind(engine::ClassBuilder<BlackSceneEffect>& b) {
    b.AddAttribute(GlobalTrackMenu<BlackSceneEffect>("Effect/Black Scene"));
    b.Field("colorCurve", &BlackSceneEffect::colorCurve)
        .Field("colorA", &BlackSceneEffect::colorA)
        .Field("colorB", &BlackSceneEffect::colorB)
        .Field("applyCurve", &BlackSceneEffect::applyCurve)
        .Field("reverseColor", &BlackSceneEffect::reverseColor);
}

// ---- motion blur ----

ScreenMotionBlurEffect::ScreenMotionBlurEffect() : strengthCurve(PingPongClipCurve()) {}

void ScreenMotionBlurEffect::SetUp() {
    render::PostProcessCore* core = render::PostProcessCore::Instance();
    if (!core) return;
    // Fetched on each entry because TearDown drops the reference.
    effectMotionBlur = core->GetEffect<render::ScreenMotionBlur>(true);
    if (render::ScreenMotionBlur* m = effectMotionBlur.get()) {
        m->SetEnabled(true);
        m->Strength = strengthA;
        m->Range = centerSize;
    }
}

void ScreenMotionBlurEffect::OnStay(float selfTime) {
    render::ScreenMotionBlur* m = effectMotionBlur.get();
    if (!m || !applyCurve) return;
    m->Strength =
        ClipLerp(strengthA, strengthB, EvalCurve(strengthCurve, ClipTime(selfTime, Duration(), reverseStrength)));
}

// Clearing the reference turns a repeated call into a no-op and makes OnStay return early until
// the next SetUp.
void ScreenMotionBlurEffect::TearDown() {
    if (render::ScreenMotionBlur* m = effectMotionBlur.get()) m->SetEnabled(false);
    effectMotionBlur = nullptr;
}

void ScreenMotionBlurEffect::OnExit() {
    TearDown();
    DirectorClip::OnExit();
}
void ScreenMotionBlurEffect::OnReverseExit() {
    TearDown();
    DirectorClip::OnReverseExit();
}
void ScreenMotionBlurEffect::OnStop() {
    TearDown();
    DirectorClip::OnStop();
}
void ScreenMotionBlurEffect::OnShutdown() {
    TearDown();
    DirectorClip::OnShutdown();
}

VANTOR_DEFINE_TYPE(ScreenMotionBlurEffect, "ScreenMotionBlurEffect")
void ScreenMotionBlurEffect::Bind(engine::ClassBuilder<ScreenMotionBlurEffect>& b) {
    b.AddAttribute(GlobalTrackMenu<ScreenMotionBlurEffect>("Effect/Screen Motion Blur"));
    b.Field("centerSize", &ScreenMotionBlurEffect::centerSize)
        .Field("strengthCurve", &ScreenMotionBlurEffect::strengthCurve)
        .Field("strengthA", &ScreenMotionBlurEffect::strengthA)
        .Field("strengthB", &ScreenMotionBlurEffect::strengthB)
        .Field("applyCurve", &ScreenMotionBlurEffect::applyCurve)
        .Field("reverseStrength", &ScreenMotionBlurEffect::reverseStrength);
}

// ---- image-effect clips ----

assets::ImageEffect* ScreenImageEffectClip::Effect() {
    if (!searched_) {
        // Looked up once, and remembered even when the camera has no such effect.
        searched_ = true;
        if (assets::CameraManager* m = assets::CameraManager::Main())
            imageEffectCahce = m->GetImageEffect(EffectName());
    }
    if (!imageEffectCahce) return nullptr;
    // The chain holds effects by plain pointer: use ours only while the chain still has it.
    assets::CameraManager* m = assets::CameraManager::Main();
    assets::ImageEffectProcessor* p = m ? m->processor() : nullptr;
    if (!p) return nullptr;
    const auto& list = p->ImageEffectList();
    // Only addresses are compared, so an effect that has left the chain is not dereferenced.
    // Callers must handle null at each use.
    if (std::find(list.begin(), list.end(), imageEffectCahce) == list.end()) return nullptr;
    return imageEffectCahce;
}

float ScreenImageEffectClip::U(float selfTime) const { return ClipTime(selfTime, Duration(), false); }

void ScreenImageEffectClip::Start() {
    if (isPlaying) return;  // entered again without leaving: one start, one end
    assets::ImageEffect* e = Effect();
    // A missing or disabled effect leaves isPlaying false, so this entry leads to no values and no
    // closing call.
    if (!e || !e->IsEnabled) return;
    e->Refresh(2, 1);
    isPlaying = true;
}

void ScreenImageEffectClip::End() {
    if (!isPlaying) return;
    // Cleared before the lookup, so the clip counts as ended even if the effect has gone, and
    // OnExit followed by OnStop sends one closing call.
    isPlaying = false;
    if (assets::ImageEffect* e = Effect()) e->Refresh(2, -1);
}

void ScreenImageEffectClip::OnEnter() {
    DirectorClip::OnEnter();
    Start();
}
void ScreenImageEffectClip::OnReverseEnter() {
    DirectorClip::OnReverseEnter();
    Start();
}
void ScreenImageEffectClip::OnExit() {
    DirectorClip::OnExit();
    End();
}
void ScreenImageEffectClip::OnReverseExit() {
    DirectorClip::OnReverseExit();
    End();
}
void ScreenImageEffectClip::OnStop() {
    End();
    DirectorClip::OnStop();
}

VANTOR_DEFINE_TYPE(ScreenImageEffectClip, "ScreenImageEffectClip")
void ScreenImageEffectClip::Bind(engine::ClassBuilder<ScreenImageEffectClip>&) {}

void ScreenGray::OnStay(float selfTime) {
    if (!isPlaying) return;
    // Key 1 carries the scale at the clip's normalised time. The effect is looked up again on each
    // call because the chain may have changed since the start.
    if (assets::ImageEffect* e = Effect()) e->Refresh(1, scale->GetValue(U(selfTime)));
}

VANTOR_DEFINE_TYPE(ScreenGray, "ScreenGray")
void ScreenGray::Bind(engine::ClassBuilder<ScreenGray>& b) {
    b.AddAttribute(GlobalTrackMenu<ScreenGray>("Effect/ScreenGray"));
    b.Field("scale", &ScreenGray::scale);
}

void CameraCentreBlur::OnStay(float selfTime) {
    if (!isPlaying) return;
    assets::ImageEffect* e = Effect();
    if (!e) return;
    // Both values are sampled at the same normalised time: 0.5 s into a 2 s clip reads blur and
    // threshold at 0.25.
    const float u = U(selfTime);
    e->Refresh(1, blur->GetValue(u));
    e->Refresh(3, threshold->GetValue(u));
}

VANTOR_DEFINE_TYPE(CameraCentreBlur, "CameraCentreBlur")
void CameraCentreBlur::Bind(engine::ClassBuilder<CameraCentreBlur>& b) {
    b.AddAttribute(GlobalTrackMenu<CameraCentreBlur>("Effect/CameraCentreBlur"));
    b.Field("blur", &CameraCentreBlur::blur).Field("threshold", &CameraCentreBlur::threshold);
}

}  // namespace vantor::director
