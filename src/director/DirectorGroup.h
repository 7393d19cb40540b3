#pragma once
#include <memory>
#include <vector>

#include "director/DirectorObject.h"
#include "variables/UObjectAgent.h"

namespace vantor::director {

// Holds nested groups or tracks (the first DirectorContainer of each direct child node).
class DirectorGroup : public DirectorContainer {
    VANTOR_OBJECT(DirectorGroup, DirectorContainer)
public:
    std::vector<engine::Ref<DirectorContainer>> childrenCache;

    // The cached children once optimised, else a fresh scan.
    std::vector<engine::Ref<DirectorContainer>> Children();
    std::vector<engine::Ref<DirectorContainer>> GetChildren() { return ScanChildren<DirectorContainer>(gameObject()); }

    void Preload() override;
    void OnInitialize() override;
    void OnShutdown() override;
    void OnPlay() override;
    void OnStop() override;
    void OnRefresh() override;
    void OnTick(float playbackTime) override;
    void OnPause() override;
    void OnResume() override;
    void OnOptimize() override;
    void OnBake() override;
    void OnConditionChanged(bool activated) override;
    void GetGraphList(std::vector<DirectorGraph*>& list) override;

protected:
    // f(child) for each live child: the cache once optimised (destroyed ones skipped), else a scan.
    template <class F>
    void ForEachChild(F&& f) {
        if (optimized) {
            for (const auto& r : childrenCache)
                if (DirectorContainer* c = r.get()) f(*c);
            return;
        }
        for (const auto& r : GetChildren())
            if (DirectorContainer* c = r.get()) f(*c);
    }
};

// A plain folder group.
class DirectorFolderGroup : public DirectorGroup {
    VANTOR_OBJECT(DirectorFolderGroup, DirectorGroup)
};

// A group not bound to an actor: its items have no target.
class DirectorGlobalGroup : public DirectorGroup {
    VANTOR_OBJECT(DirectorGlobalGroup, DirectorGroup)
};

// A group bound to a target object (its actor), found through its agent.
class DirectorActorGroup : public DirectorGroup {
    VANTOR_OBJECT(DirectorActorGroup, DirectorGroup)
public:
    std::shared_ptr<CoreFoundation::UObjectAgent> targetAgent = std::make_shared<CoreFoundation::UObjectAgent>();
    engine::Ref<engine::Transform> targetCache;

    CoreFoundation::UObjectAgent* TargetAgent() const { return targetAgent.get(); }
    engine::Transform* GetTarget() override;
    void OnRefresh() override;
};

}  // namespace vantor::director
