#pragma once
#include <memory>

#include "director/DirectorAction.h"
#include "director/DirectorClip.h"
#include "director/DirectorTrack.h"
#include "engine/core/Ref.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/TrailRenderer.h"
#include "variables/NObject.h"

namespace vantor::director {

// A plain track for particle clips.
class ParticleTrack final : public DirectorTrack {
    VANTOR_OBJECT(ParticleTrack, DirectorTrack)
};

// Plays a particle system over the clip, optionally placed at (and following) a bind object,
// holding at most one glow and one refraction reference of the post-process host while inside.
class PlayParticle final : public DirectorClip {
    VANTOR_OBJECT(PlayParticle, DirectorClip)
public:
    engine::Ref<engine::ParticleSystem> particle;
    bool isRefractParticle = false;
    bool isGlowParticle = false;
    std::shared_ptr<CoreFoundation::NObject> bindObject = std::make_shared<CoreFoundation::NObject>();
    bool followBindObject = false;
    // Run state.
    bool addRefractRef = false;
    bool addGlowRef = false;
    bool isPlay = false;
    engine::Ref<engine::Transform> bindTransform;

    ~PlayParticle() override;

    void OnInitialize() override;
    void OnRefresh() override;
    void OnEnter() override;
    void OnCaching() override;
    void OnStay(float selfTime) override;
    void OnReverseEnter() override;
    void OnExit() override;
    void OnStop() override;
    void OnRestoring() override;
    void OnShutdown() override;
    void OnDisable() override;
    void Preload() override;

    engine::ParticleSystem* get_particle() const { return particle.get(); }
    void set_particle(engine::ParticleSystem* p) { particle = engine::Ref<engine::ParticleSystem>(p); }

private:
    void ResolveBind();
    void BeginPlay();
    void AddRefs();
    void ReleaseRefs();
    void ApplyTimeScale();
    bool WaitingForBind() const { return followBindObject && !bindTransform; }
};

// Clears up to four trail renderers when triggered and when the player stops.
class ClearTrailRenderer final : public DirectorAction {
    VANTOR_OBJECT(ClearTrailRenderer, DirectorAction)
public:
    engine::Ref<engine::TrailRenderer> trailRenderer0, trailRenderer1, trailRenderer2, trailRenderer3;

    void OnTrigger() override;
    void OnStop() override;

private:
    void ClearAll();
};

// Stretches the actor's line renderer between two objects every stay.
class LineRendererController final : public DirectorClip {
    VANTOR_OBJECT(LineRendererController, DirectorClip)
public:
    engine::Ref<engine::LineRenderer> lineRenderer;  // taken at initialise
    std::shared_ptr<CoreFoundation::NObject> origin = std::make_shared<CoreFoundation::NObject>();
    std::shared_ptr<CoreFoundation::NObject> target = std::make_shared<CoreFoundation::NObject>();

    void OnInitialize() override;
    void OnStay(float selfTime) override;
    void OnRestoring() override;
};

}  // namespace vantor::director
