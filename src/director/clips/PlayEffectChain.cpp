/*
 * Draws a line between two target transforms while the clip runs. SetUp resolves the handles and
 * gives the renderer at least two points. OnStay then calls UpdateChain, which recomputes both
 * ends and spreads the points evenly between them. visibleState records whether the line should
 * show, so the same SetUp serves the hidden preparation at initialise and the visible start on
 * entry. Hide switches the line off and empties the handles, so the next SetUp resolves them
 * again.
 */
#include "director/clips/PlayEffectChain.h"

#include "engine/scene/GameObject.h"

#include "director/DirectorAttributes.h"
#include "director/DirectorTrack.h"

namespace vantor::director {

namespace {

engine::Transform* TransformOf(const std::shared_ptr<CoreFoundation::NObject>& v) {
    return v ? v->To<engine::Transform>() : nullptr;
}

}  // namespace

// Fills only empty handles, so a target that arrives late is picked up by a later UpdateChain,
// while one already resolved stays in use until Hide empties it.
void PlayEffectChain::ResolveTransforms() {
    if (!transformA) transformA = engine::Ref<engine::Transform>(TransformOf(targetA));
    if (!transformB) transformB = engine::Ref<engine::Transform>(TransformOf(targetB));
}

void PlayEffectChain::OnInitialize() {
    DirectorClip::OnInitialize();
    SetUp(false);
}

void PlayEffectChain::SetUp(bool visible) {
    ResolveTransforms();
    if (!renderer)
        renderer = engine::Ref<engine::LineRenderer>(lineRenderer ? lineRenderer->To<engine::LineRenderer>() : nullptr);
    engine::LineRenderer* r = renderer.get();
    if (!r) return;
    // UpdateChain divides by the point count minus one, so a count below two must not get through.
    // A higher count set on the renderer is kept.
    if (r->positionCount() < 2) r->set_positionCount(2);
    r->useWorldSpace = true;
    // Starts switched off even for a visible set-up: UpdateChain turns the line on once both ends
    // exist, so stale points are not shown.
    r->set_enabled(false);
    visibleState = visible;
    if (visible) UpdateChain();
}

void PlayEffectChain::OnStay(float selfTime) {
    DirectorClip::OnStay(selfTime);
    UpdateChain();
}

void PlayEffectChain::UpdateChain() {
    ResolveTransforms();
    engine::Transform* a = transformA.get();
    engine::Transform* b = transformB.get();
    engine::LineRenderer* r = renderer.get();
    if (!r) return;
    // With one end missing the line is hidden but the handles stay, so it comes back on the stay
    // that finds both ends.
    if (!a || !b) {
        if (r->enabled()) r->set_enabled(false);
        return;
    }
    if (r->enabled() != visibleState) r->set_enabled(visibleState);
    if (!visibleState) return;
    // The offset is turned by the target's rotation but not scaled by it.
    const engine::Vector3 pa = a->position() + a->rotation() * offsetA;
    const engine::Vector3 pb = b->position() + b->rotation() * offsetB;
    const int n = r->positionCount();
    // With 5 points the factors are 0, 0.25, 0.5, 0.75 and 1, so the first and last points sit
    // exactly on the two ends.
    for (int i = 0; i < n; ++i) r->SetPosition(i, pa + (pb - pa) * (float(i) / float(n - 1)));
}

void PlayEffectChain::Hide() {
    // Must come before the handle is emptied, or the renderer could no longer be reached. With it
    // empty, UpdateChain does nothing until SetUp runs again.
    if (engine::LineRenderer* r = renderer.get()) r->set_enabled(false);
    renderer = {};
    transformA = {};
    transformB = {};
}

void PlayEffectChain::OnStop() {
    Hide();
    DirectorClip::OnStop();
}

void PlayEffectChain::OnShutdown() {
    Hide();
    DirectorClip::OnShutdown();
}

VANTOR_DEFINE_TYPE(PlayEffectChain, "PlayEffectChain")
void PlayEffectChain::Bind(engine::ClassBuilder<PlayEffectChain>& b) {
    b.AddAttribute(std::make_shared<DirectorGraphAttribute>(
        "Effect/Play Effect Chain", std::vector<const engine::TypeInfo*>{&DirectorGlobalTrack::StaticType()}));
    using P = PlayEffectChain;
    b.Field("targetA", &P::targetA)
        .Field("offsetA", &P::offsetA)
        .Field("targetB", &P::targetB)
        .Field("offsetB", &P::offsetB)
        .Field("lineRenderer", &P::lineRenderer);
}

}  // namespace vantor::director
