/*
 * Hands the initialise, tick, pause, bake and similar calls a track receives on to the timed items
 * below it. ForEachChild is the common path: it scans the track's node afresh on each call until
 * the track is optimised, and from then on walks childrenCache. OnOptimize fills that cache and
 * optimises the items in it. The actor track also holds screen passes, taken on play and dropped
 * on stop and on shutdown.
 */
#include "director/DirectorTrack.h"

#include "director/DirectorAttributes.h"
#include "director/DirectorGraph.h"
#include "director/DirectorGroup.h"
#include "render/PostProcessEffects.h"

namespace vantor::director {

VANTOR_DEFINE_TYPE(DirectorTrack, "DirectorTrack")
void DirectorTrack::Bind(engine::ClassBuilder<DirectorTrack>& b) {
    // Empty references are left out here, so a reader of this property gets no null entries, while
    // Children() may still return them.
    b.Property("Children", [](DirectorTrack& t) {
        std::vector<DirectorGraph*> out;
        for (auto& r : t.Children())
            if (r) out.push_back(r.get());
        return out;
    });
}
VANTOR_DEFINE_TYPE(DirectorGlobalTrack, "DirectorGlobalTrack")
void DirectorGlobalTrack::Bind(engine::ClassBuilder<DirectorGlobalTrack>& b) {
    b.AddAttribute(std::make_shared<DirectorContainerAttribute>(
        "Global Track", std::vector<const engine::TypeInfo*>{&DirectorGlobalGroup::StaticType()}));
}
VANTOR_DEFINE_TYPE(DirectorActorTrack, "DirectorActorTrack")
void DirectorActorTrack::Bind(engine::ClassBuilder<DirectorActorTrack>& b) {
    b.AddAttribute(std::make_shared<DirectorContainerAttribute>(
        "Actor Track", std::vector<const engine::TypeInfo*>{&DirectorActorGroup::StaticType()}));
    b.Field("isRefractEffect", &DirectorActorTrack::isRefractEffect)
        .Field("isGlowEffect", &DirectorActorTrack::isGlowEffect);
}

template <class F>
void DirectorTrack::ForEachChild(F&& f) {
    if (optimized) {
        // The cache is walked in place, so f must not change childrenCache. An item destroyed
        // since caching reads as null and is skipped.
        for (const auto& r : childrenCache)
            if (DirectorGraph* g = r.get()) f(*g);
        return;
    }
    for (const auto& r : GetChildren())
        if (DirectorGraph* g = r.get()) f(*g);
}

std::vector<engine::Ref<DirectorGraph>> DirectorTrack::GetChildren() {
    return ScanChildren<DirectorGraph>(gameObject());
}
std::vector<engine::Ref<DirectorGraph>> DirectorTrack::Children() { return optimized ? childrenCache : GetChildren(); }

void DirectorTrack::Preload() {
    ForEachChild([](DirectorGraph& g) { g.Preload(); });
}
void DirectorTrack::OnInitialize() {
    ForEachChild([this](DirectorGraph& g) { g.Initialize(player, this); });
}
void DirectorTrack::OnShutdown() {
    ForEachChild([](DirectorGraph& g) { g.Shutdown(); });
}
void DirectorTrack::OnRefresh() {
    // Items that are not optimised are passed over; clips such as MaterialBase look their target
    // up again on each use until then, so they hold nothing stale.
    ForEachChild([](DirectorGraph& g) {
        if (g.optimized) g.RefreshNow();
    });
}
void DirectorTrack::OnTick(float playbackTime) {
    ForEachChild([playbackTime](DirectorGraph& g) { g.Tick(playbackTime); });
}
void DirectorTrack::OnPause() {
    ForEachChild([](DirectorGraph& g) { g.Pause(); });
}
void DirectorTrack::OnResume() {
    ForEachChild([](DirectorGraph& g) { g.Resume(); });
}
void DirectorTrack::OnOptimize() {
    // A repeated call keeps the first cache, so items added to the node later do not enter it
    // here.
    if (optimized) return;
    // The new cache is walked directly because optimized is still false at this point and
    // ForEachChild would scan the node a second time.
    childrenCache = GetChildren();
    for (auto& r : childrenCache)
        if (r) r->Optimize();
}
void DirectorTrack::OnBake() {
    ForEachChild([](DirectorGraph& g) { g.Bake(); });
}
void DirectorTrack::OnConditionChanged(bool activated) {
    ForEachChild([activated](DirectorGraph& g) { g.OnParentConditionChanged(activated); });
}
// Appends without clearing the list. The pointers do not own the items.
void DirectorTrack::GetGraphList(std::vector<DirectorGraph*>& list) {
    ForEachChild([&list](DirectorGraph& g) { list.push_back(&g); });
}

void DirectorActorTrack::OnPlay() {
    DirectorTrack::OnPlay();
    if (isRefractEffect) render::HoldPassRef<render::ScreenRefract>(addRefractRef);
    if (isGlowEffect) render::HoldPassRef<render::ScreenGlow>(addGlowRef);
}

// Drops both holds without looking at isRefractEffect or isGlowEffect, so an effect switched off
// during play does not leave its pass held.
void DirectorActorTrack::ReleaseRefs() {
    render::DropPassRef<render::ScreenRefract>(addRefractRef);
    render::DropPassRef<render::ScreenGlow>(addGlowRef);
}

void DirectorActorTrack::OnStop() {
    DirectorTrack::OnStop();
    ReleaseRefs();
}

// Covers a track that is shut down without a stop before it.
void DirectorActorTrack::OnShutdown() {
    DirectorTrack::OnShutdown();
    ReleaseRefs();
}

}  // namespace vantor::director
