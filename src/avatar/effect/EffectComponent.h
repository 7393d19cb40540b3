/*
 * Declares the effect calls of a world object and the records that make effects follow it. The
 * play calls return an id, which the later calls take to stop, turn or query that effect. Once an
 * effect has stopped its id may be handed out again, so callers should drop it then.
 */
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avatar/pendant/BodyPoint.h"
#include "engine/core/Ref.h"
#include "engine/core/TypeHooks.h"
#include "engine/core/Variant.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Transform.h"
#include "world/BaseComponent.h"

namespace vantor::GameWorld {
class BaseObject;
}

namespace vantor::avatar {

class EffectController;

// A world object's EFFECT slot: the scripts' way to play effects on the object. Owns the node's
// effect controller, turns script arguments into its requests, and keeps follow effects (on the
// ground node) moving with the object's logical position.
class EffectComponent final : public GameWorld::BaseComponent {
    VANTOR_OBJECT(EffectComponent, GameWorld::BaseComponent)
public:
    // One following effect, from its request until it stops. It is found by effectId, and the
    // timing fields decide when FollowStep may move it.
    struct FollowEffectInfo {
        int32_t effectId = 0;
        // Added to the logical position along the world axes, or to the mesh height when ground is
        // set.
        engine::Vector3 offset;
        BodyPoint bindPos = BodyPoint::None;
        // Null until the effect is placed, and again once its node is destroyed.
        engine::Ref<engine::Transform> effectTransform;
        bool updateDirection = false;
        bool ground = false;
        engine::Vector3 dirToPos;
        float followInterval = 0;
        // Game time of the next allowed move; has no effect while followInterval is 0 or less.
        float nextFollowTime = -1;
        // Sequence number of the object position this effect was last moved for.
        int32_t posChangeSeqNo = 0;
    };
    // The navigation-mesh height near a point (GameObjectBase::PickY unless a test sets one).
    using PickYFunc = std::function<float(float x, float y, float z)>;

    explicit EffectComponent(GameWorld::BaseObject* obj);
    ~EffectComponent() override;

    int32_t MountEffect(const std::string& name, BodyPoint point, engine::Vector3 offset, engine::Vector3 direction,
                        engine::Vector3 scale, float tscale, uint32_t playMask);
    int32_t PlaceEffect(const std::string& name, BodyPoint point, engine::Vector3 offset, engine::Vector3 direction,
                        engine::Vector3 scale, float tscale, bool rel, uint32_t playMask);
    int32_t PlaceEffectOnNode(const std::string& name, engine::Transform* nodeTransform, engine::Vector3 offset,
                              engine::Vector3 direction, engine::Vector3 scale, float tscale, uint32_t playMask);
    int32_t PlaceFollowEffect(const std::string& name, BodyPoint point, engine::Vector3 offset,
                              engine::Vector3 direction, engine::Vector3 scale, float tscale, float followInterval,
                              bool ground, bool rel, uint32_t playMask);
    void SetFollowEffectLookAt(int32_t id, engine::Vector3 dirToPos);
    bool StopEffect(int32_t effectId);
    void StopAllEffect();
    // Null for an effect that is not placed yet or has ended.
    engine::Transform* Get(int32_t effectId);
    bool SetVariable(int32_t effectId, const std::string& name, const engine::Variant& value);
    float GetVariableFlt(int32_t effectId, const std::string& name);
    int32_t GetVariableInt(int32_t effectId, const std::string& name);
    std::string GetVariableString(int32_t effectId, const std::string& name);
    engine::Object* GetVariableObject(int32_t effectId, const std::string& name);

    void ShutDown() override;
    void Reset() override;
    void Update() override;
    void DoInit() override;

    EffectController* Controller() const { return effectController.get(); }
    const std::vector<FollowEffectInfo>& FollowEffects() const { return followEffectList; }
    // Shared by all components; an empty function brings back GameObjectBase::PickY.
    static void SetPickY(PickYFunc f);

private:
    void OnEffectPlayed(int32_t id, engine::Transform* effect);
    void OnEffectStopped(int32_t id, engine::Transform* effect);
    void RemoveFollowEffect(int32_t id);
    void FollowStep(int32_t s);
    engine::Vector3 LogicalPosition() const;

    std::vector<FollowEffectInfo> followEffectList;
    std::shared_ptr<EffectController> effectController;
    // Last position number that the follow effects have caught up with. It lags behind the object
    // while one of them waits for its interval.
    int32_t processedSequenceNo = -1;
};

}  // namespace vantor::avatar
