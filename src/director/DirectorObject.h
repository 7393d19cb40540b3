#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace vantor::director {

class DirectorPlayer;
class DirectorGroup;
class DirectorGraph;

// Base of every timeline node: a component on one node of the timeline's tree (player, groups,
// tracks, items). The player initialises the tree, optimises it once (children, priority keys and
// the enclosing group are cached from then on) and drives it through the calls below.
class DirectorObject : public engine::Behaviour {
    VANTOR_OBJECT(DirectorObject, engine::Behaviour)
public:
    static constexpr int kMaxLevel = 5;

    // Authored.
    uint32_t playMask = 0xFFFFFFFFu;

    // Set by initialisation and optimisation.
    engine::GameObject* go = nullptr;
    DirectorObject* parent = nullptr;
    DirectorPlayer* player = nullptr;
    DirectorGroup* groupCache = nullptr;
    uint32_t priority = 0;
    bool lastActivated = true;
    bool isInitialized = false;
    bool optimized = false;
    bool inRefreshing = false;
    bool inStopping = false;

    virtual bool IsInitialized() const { return isInitialized; }
    virtual void Tick(float playbackTime);
    virtual void Preload() {}
    virtual void OnInitialize() {}
    virtual void OnShutdown() {}
    virtual void OnPlay() {}
    virtual void OnStop() {}
    virtual void OnRefresh() {}
    virtual void OnTick(float playbackTime) {}
    virtual void OnPause() {}
    virtual void OnResume() {}
    virtual void OnOptimize() {}
    virtual void OnBake() {}
    virtual void OnAsset(engine::Object* dependentObject) {}
    virtual void OnConditionChanged(bool activated) {}
    virtual engine::Transform* GetTarget() { return nullptr; }
    virtual uint32_t GetPriority();

    DirectorObject* Parent() const { return parent; }
    DirectorPlayer* Player() const { return player; }
    // The target of the node's actor group; null in a global group.
    engine::Transform* Target();
    uint32_t PlayMask() const { return playMask; }
    void SetPlayMask(uint32_t mask) { playMask = mask; }
    bool ValidPlayMask() const;
    // Every node from here up through `parent` is active and enabled; a change is reported to
    // OnConditionChanged.
    bool Condition();
    uint32_t Priority() { return optimized ? priority : GetPriority(); }
    bool Optimized() const { return optimized; }
    bool InRefreshing() const { return inRefreshing; }
    bool InStopping() const { return inStopping; }
    int Ordinal() const;
    DirectorGroup* GetGroup();

    void Initialize(DirectorPlayer* owner, DirectorObject* parentNode);
    void Shutdown() { OnShutdown(); }
    void Play() {
        if (ValidPlayMask()) OnPlay();
    }
    void Stop();
    void Pause() {
        if (Condition()) OnPause();
    }
    void Resume() {
        if (Condition()) OnResume();
    }
    void Refresh();
    void Optimize();
    void Bake() { OnBake(); }
    void ApplyAsset(engine::Object* dependentObject) { OnAsset(dependentObject); }
    void OnParentConditionChanged(bool activated) { OnConditionChanged(activated); }
    // OnRefresh with the refresh flag set around it.
    void RefreshNow();

    // A 6-bit field of a priority key: earlier siblings higher; indices beyond the field give 0.
    static uint32_t OrderField(int siblingIndex) {
        return siblingIndex < 0 || siblingIndex > 63 ? 0u : 63u - uint32_t(siblingIndex);
    }
    static uint32_t IndexField(int siblingIndex) {
        return siblingIndex < 0 || siblingIndex > 63 ? 0u : uint32_t(siblingIndex);
    }
};

// A node that holds child nodes.
class DirectorContainer : public DirectorObject {
    VANTOR_OBJECT(DirectorContainer, DirectorObject)
public:
    // Appends the graphs below this node (directly under its tracks).
    virtual void GetGraphList(std::vector<DirectorGraph*>& list) {}
};

// The first component of type T on each direct child of `node`, in sibling order.
template <class T>
std::vector<engine::Ref<T>> ScanChildren(engine::GameObject* node) {
    std::vector<engine::Ref<T>> out;
    if (!node) return out;
    for (engine::Transform* t : node->transform()->children())
        if (T* c = t->gameObject()->GetComponent<T>()) out.emplace_back(c);
    return out;
}

}  // namespace vantor::director
