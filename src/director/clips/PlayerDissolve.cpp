/*
 * Animates two material effects, a dissolve and a highlight edge, on the node held by `target`. On
 * entry SetUp obtains setter functions for the node's material, writes the starting values,
 * switches the shader keyword on and takes a glow reference. OnStay then blends from the A values
 * to the B values through the curves that are switched on, and DisableEffect undoes keyword and
 * glow. The setters are the shared state between these steps: a missing one means that its value
 * is skipped. Dissolve fetches them anew on each entry, while highlight edge keeps them across
 * exits.
 */
#include "director/clips/PlayerDissolve.h"

#include "director/ItemHelpers.h"
#include "engine/math/Mathf.h"
#include "render/PostProcessEffects.h"
#include "render/ShaderIDs.h"

#include "director/DirectorAttributes.h"
#include "director/DirectorTrack.h"

namespace vantor::director {

using render::ShaderIDs;

namespace {

// The clip's normalised time; a clip of no length is at its end.
float Normalised(float selfTime, float duration) { return duration > 0 ? selfTime / duration : 1.0f; }

// Each keyword is used both to switch its effect on and to switch it off, so the two calls must
// keep naming the same string, and the shader has to know it.
const std::string kDissolveOn = "DISSOLVE_ON";
const std::string kHighlightEdgeOn = "HIGHLIGHT_EDGE_ON";

}  // namespace

// ---- dissolve ----

void PlayerDissolve::SetUp() {
    // Taken before the node is looked up, so the reference is held even when there is no target.
    // DisableEffect therefore drops it without looking at the setters.
    render::HoldPassRef<render::ScreenGlow>(addGlowRef);
    engine::GameObject* node = NodeOf(target);
    // setFloat doubles as the sign that the setters are ready. If the first fetch does not supply
    // it, the node's renderer is used instead.
    if (!setters.setFloat && node) {
        setters.FetchMissing(node, true, true, true, true, true);
        if (!setters.setFloat) setters.FallBackToRenderer(node);
    }
    if (setters.setFloat) {
        // A reversed effect begins at B because OnStay then runs the blend factor from 1 to 0. A
        // value whose curve is off keeps what is written here for the whole clip.
        setters.setFloat(ShaderIDs::DissolveRange, reverseEffect ? dissolveRangeB : dissolveRangeA);
        setters.setFloat(ShaderIDs::DissolvePower, reverseEffect ? dissolvePowerB : dissolvePowerA);
        setters.setFloat(ShaderIDs::DissolveGlow, reverseEffect ? dissolveGlowB : dissolveGlowA);
        if (setters.setColor)
            setters.setColor(ShaderIDs::DissolveColor, reverseEffect ? dissloveColorB : dissloveColorA);
        if (setters.setVec4) setters.setVec4(ShaderIDs::DissolveTexST, dissolveTexOffset);
    }
    // Stands outside the setFloat block because each setter can be missing independently of the
    // others.
    if (setters.setMacro) setters.setMacro(kDissolveOn, true);
    if (setters.setTexture && dissolveTexture) setters.setTexture(ShaderIDs::DissolveTex, dissolveTexture.get());
}

void PlayerDissolve::OnStay(float selfTime) {
    DirectorClip::OnStay(selfTime);
    if (!setters.setFloat) return;
    // r feeds the curves and a feeds the shader's time. With duration 2, timeOffset 0.2 and
    // selfTime 0.5, r is 0.25 and a is 0.2 + 0.25 * 0.8 = 0.4; reversed they become 0.75 and 0.6.
    // The offset moves the start of a, yet a still reaches 1 at the end.
    float r = Normalised(selfTime, duration);
    float a = timeOffset + r * (1 - timeOffset);
    if (reverseEffect) {
        r = 1 - r;
        a = 1 - a;
    }
    using engine::Mathf;
    // The curve's result, not the time, is the blend factor: with A = 0 and B = 4, a curve value
    // of 0.5 gives 2.
    if (applyDissolveRangeCurve)
        setters.setFloat(ShaderIDs::DissolveRange,
                         Mathf::Lerp(dissolveRangeA, dissolveRangeB, EvalCurve(dissolveRangeCurve, r)));
    if (applyDissolvePowerCurve)
        setters.setFloat(ShaderIDs::DissolvePower,
                         Mathf::Lerp(dissolvePowerA, dissolvePowerB, EvalCurve(dissolvePowerCurve, r)));
    if (applyDissolveGlowCurve)
        setters.setFloat(ShaderIDs::DissolveGlow,
                         Mathf::Lerp(dissolveGlowA, dissolveGlowB, EvalCurve(dissolveGlowCurve, r)));
    if (applyDissloveColorCurve && setters.setColor)
        setters.setColor(ShaderIDs::DissolveColor,
                         engine::Color::Lerp(dissloveColorA, dissloveColorB, EvalCurve(dissloveColorCurve, r)));
    // Has no switch of its own, so the dissolve advances even when no curve is applied.
    setters.setFloat(ShaderIDs::DissolveTimeScale, a);
}

void PlayerDissolve::DisableEffect() {
    // The keyword has to go off before Forget, which gives up the setter needed for it.
    if (setters.setMacro) setters.setMacro(kDissolveOn, false);
    render::DropPassRef<render::ScreenGlow>(addGlowRef);
    setters.Forget();
}

void PlayerDissolve::OnStop() {
    // An exit may already have done this; the setters are then gone and the glow flag is clear, so
    // the second pass changes nothing.
    DisableEffect();
    DirectorClip::OnStop();
}

void PlayerDissolve::OnShutdown() {
    DisableEffect();
    DirectorClip::OnShutdown();
}

// ---- highlight edge ----

void PlayerHighlightEdge::SetUp() {
    engine::GameObject* node = NodeOf(target);
    if (!node) return;
    // Setters kept from an earlier pass are reused and just the missing ones are fetched. Here
    // setMacro is the one that decides whether the effect can run, since without the keyword the
    // other values have no use.
    setters.FetchMissing(node, false, true, true, false, true);
    if (!setters.setMacro) setters.FallBackToRenderer(node);
    if (!setters.setMacro) return;
    setters.setMacro(kHighlightEdgeOn, true);
    if (setters.setColor) setters.setColor(ShaderIDs::HighlightColor, colorA);
    // Intensity and edge size share one vector, so both are filled before the upload; z and w pass
    // through as configured.
    highlightParams.x = glowIntensityA;
    highlightParams.y = edgeSizeA;
    if (setters.setVec4) setters.setVec4(ShaderIDs::HighlightEdgeParams, highlightParams);
    // Taken last, so a clip without a node or keyword setter holds no glow reference.
    render::HoldPassRef<render::ScreenGlow>(addGlowRef);
}

void PlayerHighlightEdge::OnStay(float selfTime) {
    DirectorClip::OnStay(selfTime);
    if (!setters.setMacro) return;
    const float t = Normalised(selfTime, duration);
    using engine::Mathf;
    if (applyColorCurve && setters.setColor)
        setters.setColor(ShaderIDs::HighlightColor, engine::Color::Lerp(colorA, colorB, EvalCurve(colorCurve, t)));
    if (applyIntensityCurve)
        highlightParams.x = Mathf::Lerp(glowIntensityA, glowIntensityB, EvalCurve(glowIntensityCurve, t));
    if (applyEdgeSizeCurve) highlightParams.y = Mathf::Lerp(edgeSizeA, edgeSizeB, EvalCurve(edgeSizeCurve, t));
    // One upload covers both parts, and a part without a curve keeps its A value from SetUp.
    // Intensity 1 to 3 at curve value 0.5 with a fixed edge size of 1 sends x = 2, y = 1.
    if ((applyIntensityCurve || applyEdgeSizeCurve) && setters.setVec4)
        setters.setVec4(ShaderIDs::HighlightEdgeParams, highlightParams);
}

// Keyword and glow go in either case. With forget false the setters survive, so the next entry
// works on the same node; a changed target is taken up after a stop or shutdown.
void PlayerHighlightEdge::DisableEffect(bool forget) {
    if (setters.setMacro) setters.setMacro(kHighlightEdgeOn, false);
    render::DropPassRef<render::ScreenGlow>(addGlowRef);
    if (forget) setters.Forget();
}

void PlayerHighlightEdge::OnStop() {
    DisableEffect(true);
    DirectorClip::OnStop();
}

void PlayerHighlightEdge::OnShutdown() {
    DisableEffect(true);
    DirectorClip::OnShutdown();
}

// ---- registration ----

VANTOR_DEFINE_TYPE(PlayerDissolve, "PlayerDissolve")
void PlayerDissolve::Bind(engine::ClassBuilder<PlayerDissolve>& b) {
    b.AddAttribute(std::make_shared<DirectorGraphAttribute>(
        "Player/Effect/Dissolve", std::vector<const engine::TypeInfo*>{&DirectorGlobalTrack::StaticType()}));
    using P = PlayerDissolve;
    // The strings are the registered field names and keep the members' spelling, "dissloveColorA"
    // included. Renaming a member does not change them.
    b.Field("target", &P::target)
        .Field("applyDissolveRangeCurve", &P::applyDissolveRangeCurve)
        .Field("dissolveRangeA", &P::dissolveRangeA)
        .Field("dissolveRangeB", &P::dissolveRangeB)
        .Field("dissolveRangeCurve", &P::dissolveRangeCurve)
        .Field("applyDissolvePowerCurve", &P::applyDissolvePowerCurve)
        .Field("dissolvePowerA", &P::dissolvePowerA)
        .Field("dissolvePowerB", &P::dissolvePowerB)
        .Field("dissolvePowerCurve", &P::dissolvePowerCurve)
        .Field("applyDissloveColorCurve", &P::applyDissloveColorCurve)
        .Field("dissloveColorA", &P::dissloveColorA)
        .Field("dissloveColorB", &P::dissloveColorB)
        .Field("dissloveColorCurve", &P::dissloveColorCurve)
        .Field("applyDissolveGlowCurve", &P::applyDissolveGlowCurve)
        .Field("dissolveGlowA", &P::dissolveGlowA)
        .Field("dissolveGlowB", &P::dissolveGlowB)
        .Field("dissolveGlowCurve", &P::dissolveGlowCurve)
        .Field("dissolveTexOffset", &P::dissolveTexOffset)
        .Field("timeOffset", &P::timeOffset)
        .Field("reverseEffect", &P::reverseEffect)
        .Field("dissolveTexture", &P::dissolveTexture)
        .Field("addGlowRef", &P::addGlowRef);
}

VANTOR_DEFINE_TYPE(PlayerHighlightEdge, "PlayerHighlightEdge")
void PlayerHighlightEdge::Bind(engine::ClassBuilder<PlayerHighlightEdge>& b) {
    b.AddAttribute(std::make_shared<DirectorGraphAttribute>(
        "Player/Effect/Highlight Edge", std::vector<const engine::TypeInfo*>{&DirectorGlobalTrack::StaticType()}));
    using P = PlayerHighlightEdge;
    // The setters are not registered: they are functions obtained at run time in SetUp.
    b.Field("target", &P::target)
        .Field("colorA", &P::colorA)
        .Field("colorB", &P::colorB)
        .Field("applyColorCurve", &P::applyColorCurve)
        .Field("colorCurve", &P::colorCurve)
        .Field("glowIntensityA", &P::glowIntensityA)
        .Field("glowIntensityB", &P::glowIntensityB)
        .Field("applyIntensityCurve", &P::applyIntensityCurve)
        .Field("glowIntensityCurve", &P::glowIntensityCurve)
        .Field("edgeSizeA", &P::edgeSizeA)
        .Field("edgeSizeB", &P::edgeSizeB)
        .Field("applyEdgeSizeCurve", &P::applyEdgeSizeCurve)
        .Field("edgeSizeCurve", &P::edgeSizeCurve)
        .Field("highlightParams", &P::highlightParams)
        .Field("addGlowRef", &P::addGlowRef);
}

}  // namespace vantor::director
