#pragma once
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "framework/pool/ObjectSpawner.h"
#include "framework/timing/Atom.h"

namespace vantor::assets {
class AssetHandle;
}

namespace vantor::avatar {

// Flies effect objects from picked items to a target: a random start velocity (up or level) that
// damps every frame, plus a homing step of BaseSpeed toward the target's position + Offset. Both
// speeds are per frame. A flight ends within 0.1 of the aim point, or when terminated.
class FlyObject : public CoreFoundation::Atom {
public:
    using Callback = std::function<void(engine::GameObject*)>;
    struct FlyParamer {
        engine::Vector3 velocity;
        Callback finishCallBack;
        engine::Ref<engine::GameObject> obj;
        engine::Ref<engine::Transform> target;
    };

    void SetBaseSpeed(float v) { baseSpeed = v; }
    void SetOverlaySpeed(float v) { overlaySpeed = v; }
    void SetOverlaySpeedDamped(float v) { overlaySpeedDamped = v; }
    engine::Vector3 Offset() const { return offset; }
    void SetOffset(engine::Vector3 v) { offset = v; }

    // Nothing when an argument is missing; InvalidOperationError for an effect already flying.
    void AddFly(engine::GameObject* obj, engine::GameObject* effect, engine::Transform* target,
                Callback finishCallBack);
    void ReplaceFlyingTarget(engine::Transform* scrTarget, engine::Transform* dstTarget);
    void TerminationFlying(engine::Transform* target);
    void TerminationAllFlying();

    void Update() override;
    size_t Count() const { return flyObjList_.size(); }

protected:
    // A flight that ended (arrived or terminated).
    virtual void OnFinish(engine::GameObject*) {}
    // A flight dropped because its target is gone.
    virtual void OnLost(engine::GameObject*) {}

private:
    void Finish(std::pair<engine::Ref<engine::Transform>, FlyParamer>& flight);

    float baseSpeed = 0.8f, overlaySpeedDamped = 0.8f, overlaySpeed = 2;
    engine::Vector3 offset{0, 1, 0};
    // Keyed by the effect's node, in start order.
    std::vector<std::pair<engine::Ref<engine::Transform>, FlyParamer>> flyObjList_;
    std::vector<std::pair<Callback, engine::Ref<engine::GameObject>>> ended_;
};

// The FlyObject the game uses: effects come from per-name pools (built four at a time under
// "FlyEffectPool") loaded on first use, and go back to them on arrival.
class PickItems final : public FlyObject {
public:
    static PickItems& Instance();

    using FlyObject::AddFly;
    void AddFly(engine::GameObject* obj, engine::GameObject* target, const std::string& effectName,
                Callback finishCallBack);
    // The answer of an effect load.
    void InitEffectPool(engine::Object* asset, const std::string& effectName);

    size_t WaitingCount() const { return waitForList_.size(); }
    bool HasPool(const std::string& effectName) const { return effectsPool_.count(effectName) != 0; }
    engine::Transform* PoolRoot() const { return poolRoot_.get(); }
    ~PickItems() override;

protected:
    void OnFinish(engine::GameObject* effect) override;
    void OnLost(engine::GameObject* effect) override { OnFinish(effect); }

private:
    struct WaitForInfo {
        std::string effectName;
        Callback finishCallBack;
        engine::Ref<engine::GameObject> obj;
        engine::Ref<engine::Transform> target;
    };
    using Pool = CoreFoundation::ObjectSpawner<engine::Ref<engine::GameObject>>;
    std::unordered_map<std::string, std::unique_ptr<Pool>> effectsPool_;
    std::vector<WaitForInfo> waitForList_;
    std::unordered_set<std::string> loading_;  // names with a load under way
    engine::Ref<engine::Transform> poolRoot_;
};

}  // namespace vantor::avatar
