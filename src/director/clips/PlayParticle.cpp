/*
 * Drives particle systems, trail renderers and line renderers from the director's clip and action
 * callbacks. A particle clip starts its system in OnCaching or OnReverseEnter, moves it to the
 * bound transform on each stay, and in preview mode simulates to the clip time instead of playing.
 * Its post-process references are taken on entry and given back on exit, stop, shutdown or
 * destruction. The two smaller types clear trails and stretch a line, and both skip renderers that
 * are not there.
 */
#include "director/clips/PlayParticle.h"

#include <algorithm>

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "render/PostProcessEffects.h"

#include "director/DirectorAttributes.h"
#include "director/DirectorGroup.h"
#include "director/DirectorPlayer.h"

namespace vantor::director {

namespace {

// A variable's object as a transform: a transform itself or a node's.
engine::Transform* ParticleTransformOf(const std::shared_ptr<CoreFoundation::NObject>& v) {
    engine::Object* o = v ? v->Value().get() : nullptr;
    if (!o) return nullptr;
    if (auto* t = dynamic_cast<engine::Transform*>(o)) return t;
    if (auto* g = dynamic_cast<engine::GameObject*>(o)) return g->transform();
    return nullptr;
}

// The walk goes down only through nodes that have a system. With root > empty node > sparks, the
// empty node ends that branch and sparks keeps its own speed.
void SetParticleSpeed(engine::ParticleSystem& p, float speed) {
    p.set_playbackSpeed(speed);
    // Direct children with a system, and theirs, recursively.
    for (engine::Transform* c : p.transform()->children())
        if (auto* child = c->gameObject()->GetComponent<engine::ParticleSystem>()) SetParticleSpeed(*child, speed);
}

}  // namespace

PlayParticle::~PlayParticle() { ReleaseRefs(); }

void PlayParticle::ResolveBind() {
    // Cheap enough to call on each stay: it returns at once when following is off or a transform
    // was already found. The transform found first is kept, even if bindObject later holds another
    // object.
    if (!followBindObject || bindTransform) return;
    if (engine::Transform* t = ParticleTransformOf(bindObject)) {
        bindTransform = engine::Ref<engine::Transform>(t);
        return;
    }
    // Nothing can ever arrive through an unlinked, empty variable: stop trying.
    if (!bindObject || (!bindObject->LinkMode() && !bindObject->Value())) followBindObject = false;
}

// The two flags record what this clip holds, so entering again while inside does not take a second
// reference.
void PlayParticle::AddRefs() {
    if (isRefractParticle) render::HoldPassRef<render::ScreenRefract>(addRefractRef);
    if (isGlowParticle) render::HoldPassRef<render::ScreenGlow>(addGlowRef);
}

// Goes by the held flags and not by isRefractParticle or isGlowParticle, so a reference is still
// returned if those switches change while the clip is inside. Exit, stop, shutdown and the
// destructor may follow one another, so repeated calls have to be harmless.
void PlayParticle::ReleaseRefs() {
    render::DropPassRef<render::ScreenRefract>(addRefractRef);
    render::DropPassRef<render::ScreenGlow>(addGlowRef);
}

void PlayParticle::ApplyTimeScale() {
    engine::ParticleSystem* p = particle.get();
    if (!p) return;
    const float global = DirectorPlayer::GlobalTimeScale();
    if (p->playbackSpeed() == global) return;
    SetParticleSpeed(*p, global * (player ? player->PlaybackSpeed() : 1.0f));
}

void PlayParticle::BeginPlay() {
    engine::ParticleSystem* p = particle.get();
    if (!p) return;
    ResolveBind();
    // Placed before it plays or simulates, so the first particles appear at the bound object and
    // not at the system's old position.
    if (engine::Transform* t = bindTransform.get()) p->transform()->set_position(t->position());
    if (player && player->PreviewMode()) {
        p->Pause();
        // Automatic seeding is off in preview, so that simulating to the same time again can show
        // the same particles.
        p->useAutoRandomSeed = false;
        p->Simulate(duration);
    } else if (!WaitingForBind()) {
        p->Play();
        isPlay = false;
    }
    ApplyTimeScale();
}

void PlayParticle::OnInitialize() {
    DirectorClip::OnInitialize();
    ResolveBind();
    // Keeps the system from running by itself before the clip reaches it.
    if (engine::ParticleSystem* p = particle.get()) p->Pause();
}

void PlayParticle::OnRefresh() {
    DirectorClip::OnRefresh();
    if (engine::ParticleSystem* p = particle.get()) p->Pause();
}

// Does not start the system: forward playback begins in OnCaching, whereas OnReverseEnter has to
// call BeginPlay itself.
void PlayParticle::OnEnter() {
    ResolveBind();
    AddRefs();
}

void PlayParticle::OnCaching() {
    DirectorClip::OnCaching();
    BeginPlay();
}

void PlayParticle::OnStay(float selfTime) {
    engine::ParticleSystem* p = particle.get();
    if (!p) return;
    // A linked variable may receive its object after the clip has started, so the lookup is
    // repeated until it succeeds or ResolveBind gives up.
    if (WaitingForBind()) ResolveBind();
    if (engine::Transform* t = bindTransform.get()) p->transform()->set_position(t->position());
    if (player && player->PreviewMode()) {
        // Takes the time since the clip's start, not a step since the last stay, so the preview
        // follows a time that jumps or runs backwards.
        p->Simulate(selfTime);
    } else if (isPlay && !WaitingForBind()) {
        if (p->isStopped()) p->Play();
        isPlay = false;
    }
}

void PlayParticle::OnReverseEnter() {
    ResolveBind();
    BeginPlay();
    AddRefs();
}

void PlayParticle::OnExit() { ReleaseRefs(); }

void PlayParticle::OnStop() {
    DirectorClip::OnStop();
    ReleaseRefs();
}

void PlayParticle::OnShutdown() {
    ReleaseRefs();
    DirectorClip::OnShutdown();
}

void PlayParticle::OnRestoring() {
    DirectorClip::OnRestoring();
    // Also removes the particles that are still alive, so none linger after the state is restored.
    if (engine::ParticleSystem* p = particle.get())
        p->Stop(true, engine::ParticleSystem::StopBehavior::StopEmittingAndClear);
}

void PlayParticle::OnDisable() {
    // Here isPlay means that a restart is pending, not that the system is playing. The first later
    // stay outside preview that is not waiting for a bind plays the stopped system and clears the
    // flag.
    isPlay = true;
    if (engine::ParticleSystem* p = particle.get()) p->Stop();
}

void PlayParticle::Preload() {
    // Uses the system's own duration, not the clip's: a 4 second system is advanced to 2 seconds.
    // The lower bound keeps a negative duration from giving a negative time.
    if (engine::ParticleSystem* p = particle.get()) p->Simulate(std::max(p->duration * 0.5f, 0.0f));
}

void ClearTrailRenderer::ClearAll() {
    // Slots left empty are skipped, so fewer than four trails can be assigned.
    for (auto* r : {&trailRenderer0, &trailRenderer1, &trailRenderer2, &trailRenderer3})
        if (engine::TrailRenderer* t = r->get()) t->Clear();
}

void ClearTrailRenderer::OnTrigger() {
    DirectorAction::OnTrigger();
    ClearAll();
}

void ClearTrailRenderer::OnStop() {
    DirectorAction::OnStop();
    ClearAll();
}

void LineRendererController::OnInitialize() {
    DirectorClip::OnInitialize();
    // Without a target, or without a line renderer on it, the handle stays empty and the later
    // callbacks leave the line alone.
    engine::Transform* t = Target();
    lineRenderer =
        engine::Ref<engine::LineRenderer>(t ? t->gameObject()->GetComponent<engine::LineRenderer>() : nullptr);
}

void LineRendererController::OnStay(float selfTime) {
    DirectorClip::OnStay(selfTime);
    engine::LineRenderer* r = lineRenderer.get();
    engine::Transform* a = ParticleTransformOf(origin);
    engine::Transform* b = ParticleTransformOf(target);
    // If an end is missing, the line keeps the positions it had; it is not hidden.
    if (!r || !a || !b) return;
    const engine::Vector3 ends[2] = {a->position(), b->position()};
    r->SetPositions(ends);
}

void LineRendererController::OnRestoring() {
    DirectorClip::OnRestoring();
    // With no points there is nothing to draw, and the renderer's enabled state is left as it was.
    if (engine::LineRenderer* r = lineRenderer.get()) r->set_positionCount(0);
}

VANTOR_DEFINE_TYPE(ParticleTrack, "ParticleTrack")
void ParticleTrack::Bind(engine::ClassBuilder<ParticleTrack>& b) {
    b.AddAttribute(std::make_shared<DirectorContainerAttribute>(
        "Particle Track", std::vector<const engine::TypeInfo*>{&DirectorGlobalGroup::StaticType()}));
}

VANTOR_DEFINE_TYPE(PlayParticle, "PlayParticle")
void PlayParticle::Bind(engine::ClassBuilder<PlayParticle>& b) {
    using P = PlayParticle;
    b.AddAttribute(std::make_shared<DirectorGraphAttribute>(
        "Particle/Play Particle", std::vector<const engine::TypeInfo*>{&ParticleTrack::StaticType()}));
    // The held flags, isPlay and bindTransform are not registered: they are run state that the
    // callbacks set up themselves.
    b.Field("particle", &P::particle)
        .Field("isRefractParticle", &P::isRefractParticle)
        .Field("isGlowParticle", &P::isGlowParticle)
        .Field("bindObject", &P::bindObject)
        .Field("followBindObject", &P::followBindObject);
}

VANTOR_DEFINE_TYPE(ClearTrailRenderer, "ClearTrailRenderer")
void ClearTrailRenderer::Bind(engine::ClassBuilder<ClearTrailRenderer>& b) {
    using C = ClearTrailRenderer;
    b.AddAttribute(std::make_shared<DirectorGraphAttribute>(
        "Particle/Clear Trail Renderer", std::vector<const engine::TypeInfo*>{&DirectorTrack::StaticType()}));
    b.Field("trailRenderer0", &C::trailRenderer0)
        .Field("trailRenderer1", &C::trailRenderer1)
        .Field("trailRenderer2", &C::trailRenderer2)
        .Field("trailRenderer3", &C::trailRenderer3);
}

VANTOR_DEFINE_TYPE(LineRendererController, "LineRendererController")
void LineRendererController::Bind(engine::ClassBuilder<LineRendererController>& b) {
    b.AddAttribute(std::make_shared<DirectorGraphAttribute>(
        "Renderer/Line Renderer Controller", std::vector<const engine::TypeInfo*>{&DirectorActorTrack::StaticType()}));
    // lineRenderer is left out because OnInitialize takes it from the target.
    b.Field("origin", &LineRendererController::origin).Field("target", &LineRendererController::target);
}

}  // namespace vantor::director
