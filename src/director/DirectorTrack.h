#pragma once
#include <vector>

#include "director/DirectorObject.h"

namespace vantor::director {

class DirectorGraph;

// Holds the timed items (the first DirectorGraph of each direct child node); base of every track
// kind.
class DirectorTrack : public DirectorContainer {
    VANTOR_OBJECT(DirectorTrack, DirectorContainer)
public:
    std::vector<engine::Ref<DirectorGraph>> childrenCache;

    std::vector<engine::Ref<DirectorGraph>> Children();
    std::vector<engine::Ref<DirectorGraph>> GetChildren();

    void Preload() override;
    void OnInitialize() override;
    void OnShutdown() override;
    void OnRefresh() override;
    void OnTick(float playbackTime) override;
    void OnPause() override;
    void OnResume() override;
    void OnOptimize() override;
    void OnBake() override;
    void OnConditionChanged(bool activated) override;
    void GetGraphList(std::vector<DirectorGraph*>& list) override;

protected:
    template <class F>
    void ForEachChild(F&& f);
};

// The track of a global group.
class DirectorGlobalTrack : public DirectorTrack {
    VANTOR_OBJECT(DirectorGlobalTrack, DirectorTrack)
};

// The track of an actor group; it may hold the screen refraction or glow pass while it plays.
class DirectorActorTrack : public DirectorTrack {
    VANTOR_OBJECT(DirectorActorTrack, DirectorTrack)
public:
    bool isRefractEffect = false;
    bool isGlowEffect = false;
    bool addRefractRef = false;
    bool addGlowRef = false;

    void OnPlay() override;
    void OnStop() override;
    void OnShutdown() override;

private:
    void ReleaseRefs();
};

}  // namespace vantor::director
