/*
 * Passes each lifecycle call from a group to its child containers, and resolves the target for
 * actor groups. Before optimisation every pass scans the child nodes afresh; afterwards it walks a
 * fixed cache. Initialisation has to come before optimisation, because it builds the parent links
 * from which keys, conditions and group lookups are derived.
 */
#include "director/DirectorGroup.h"

#include "director/DirectorGraph.h"
#include "director/DirectorAttributes.h"
#include "director/DirectorPlayer.h"

namespace vantor::director {

VANTOR_DEFINE_TYPE(DirectorGroup, "DirectorGroup")
void DirectorGroup::Bind(engine::ClassBuilder<DirectorGroup>& b) {
    b.AddAttribute(std::make_shared<DirectorIconAttribute>("Director_Icon_Default"));
    b.Property("Children", [](DirectorGroup& g) {
        std::vector<DirectorContainer*> out;
        // Destroyed children are left out, so readers of the property get no null entries.
        for (auto& r : g.Children())
            if (r) out.push_back(r.get());
        return out;
    });
}
VANTOR_DEFINE_TYPE(DirectorFolderGroup, "DirectorFolderGroup")
void DirectorFolderGroup::Bind(engine::ClassBuilder<DirectorFolderGroup>& b) {
    b.AddAttribute(
        std::make_shared<DirectorContainerAttribute>("Folder Group", std::vector<const engine::TypeInfo*>{}));
}
VANTOR_DEFINE_TYPE(DirectorGlobalGroup, "DirectorGlobalGroup")
void DirectorGlobalGroup::Bind(engine::ClassBuilder<DirectorGlobalGroup>& b) {
    b.AddAttribute(
        std::make_shared<DirectorContainerAttribute>("Global Group", std::vector<const engine::TypeInfo*>{}));
}
VANTOR_DEFINE_TYPE(DirectorActorGroup, "DirectorActorGroup")
void DirectorActorGroup::Bind(engine::ClassBuilder<DirectorActorGroup>& b) {
    b.AddAttribute(std::make_shared<DirectorContainerAttribute>(
        "Actor Group", std::vector<const engine::TypeInfo*>{&DirectorFolderGroup::StaticType()}));
    b.Field("targetAgent", &DirectorActorGroup::targetAgent)
        .Property("TargetAgent", [](DirectorActorGroup& g) { return g.targetAgent; })
        .AddAttribute("targetAgent", std::make_shared<DirectorRequiredField>());
}

std::vector<engine::Ref<DirectorContainer>> DirectorGroup::Children() {
    return optimized ? childrenCache : GetChildren();
}

void DirectorGroup::Preload() {
    ForEachChild([](DirectorContainer& c) { c.Preload(); });
}
void DirectorGroup::OnInitialize() {
    // The player is already set here, because DirectorObject::Initialize stores it before calling
    // OnInitialize. Passing `this` extends the parent chain by one level.
    ForEachChild([this](DirectorContainer& c) { c.Initialize(player, this); });
}
void DirectorGroup::OnShutdown() {
    ForEachChild([](DirectorContainer& c) { c.Shutdown(); });
}
void DirectorGroup::OnPlay() {
    ForEachChild([](DirectorContainer& c) { c.Play(); });
}
void DirectorGroup::OnStop() {
    ForEachChild([](DirectorContainer& c) { c.Stop(); });
}
void DirectorGroup::OnRefresh() {
    ForEachChild([](DirectorContainer& c) {
        // Children without caches are skipped. In Optimize() the children finish first, so they
        // are refreshed once on their own and again when this group refreshes.
        if (c.optimized) c.RefreshNow();
    });
}
void DirectorGroup::OnTick(float playbackTime) {
    if (!ValidPlayMask()) return;
    ForEachChild([playbackTime](DirectorContainer& c) { c.Tick(playbackTime); });
}
void DirectorGroup::OnPause() {
    ForEachChild([](DirectorContainer& c) { c.Pause(); });
}
void DirectorGroup::OnResume() {
    ForEachChild([](DirectorContainer& c) { c.Resume(); });
}
// Runs while `optimized` is still false, so ForEachChild would scan again; the loop below
// therefore walks the new cache directly. Nodes added later do not appear in it.
void DirectorGroup::OnOptimize() {
    if (optimized) return;
    childrenCache = GetChildren();
    for (auto& r : childrenCache)
        if (r) r->Optimize();
}
void DirectorGroup::OnBake() {
    ForEachChild([](DirectorContainer& c) { c.Bake(); });
}
void DirectorGroup::OnConditionChanged(bool activated) {
    // An inactive group no longer ticks its children, so they would not notice the change through
    // their own Condition(). The children's lastActivated is left untouched, so a child may later
    // report the same state again and its handler must tolerate repeats.
    ForEachChild([activated](DirectorContainer& c) { c.OnParentConditionChanged(activated); });
}
void DirectorGroup::GetGraphList(std::vector<DirectorGraph*>& list) {
    ForEachChild([&list](DirectorContainer& c) { c.GetGraphList(list); });
}

engine::Transform* DirectorActorGroup::GetTarget() {
    // During a refresh the cache is bypassed; otherwise OnRefresh would only read back the old
    // target.
    if (optimized && !inRefreshing) return targetCache.get();
    engine::Object* o = targetAgent ? targetAgent->Object() : nullptr;
    engine::Transform* t = dynamic_cast<engine::Transform*>(o);
    // The agent may name a transform or a whole game object, whose transform is then used.
    // Anything else, or no agent, gives a null target.
    if (!t)
        if (auto* node = dynamic_cast<engine::GameObject*>(o)) t = node->transform();
    targetCache = t;
    return t;
}

void DirectorActorGroup::OnRefresh() {
    // The order matters: the agent is refreshed first, then the target is resolved, and last the
    // children refresh, since they may ask for Target() while doing so.
    if (targetAgent) targetAgent->Refresh();
    targetCache = GetTarget();
    DirectorGroup::OnRefresh();
}

}  // namespace vantor::director
