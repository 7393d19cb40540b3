#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "engine/core/Callable.h"
#include "engine/core/TypeHooks.h"
#include "engine/math/Vector3.h"
#include "world/BaseComponent.h"
#include "world/GameObjectBase.h"
#include "world/Movers.h"

namespace vantor::GameWorld {

class IAnimationBase;
class MovementComponent;
class YingZhiElement;

// One timed hit reaction: counts down each frame, may move the object, and calls the script back
// with its table when it ends (the force-remove callback when it was removed).
class YingZhiStatu {
    VANTOR_SYSTEM_TYPE(YingZhiStatu)
public:
    virtual ~YingZhiStatu() = default;
    virtual bool Add(YingZhiElement* component, float time, LuaTablePtr tableObj, engine::CallablePtr onRemove,
                     engine::CallablePtr onForceRemove);
    virtual void Clear(YingZhiElement* component);
    virtual void Complete(YingZhiElement* component);
    virtual void OnUpdate(YingZhiElement*) {}
    void Update(YingZhiElement* component);
    float DeltaTime() const;
    float Time() const;

    bool Enable = false;
    float time = 0;
    bool interupt = false;
    LuaTablePtr tableObj;
    engine::CallablePtr onRemoveCallbakFunc;
    engine::CallablePtr onFloorCallBackFunc;
    engine::CallablePtr onForceRemoveCallbakFunc;
    YingZhiElement* parent = nullptr;

protected:
    void Store(LuaTablePtr t, engine::CallablePtr onRemove, engine::CallablePtr onForceRemove);
    // Activates with `t`, or on an active status takes `t` only when longer than what is left.
    void Arm(float t);
    // The seconds an update advances by: the frame's time, but never more than the time since the
    // reaction began. Scripts add in the frame loop before the objects update, so the update in
    // the frame of the add counts nothing (else the reaction runs a whole frame ahead).
    float StepTime(float sinceStart) const;

    float armedAt = 0;  // Time() when `time` was last set
};

class HurtStatu final : public YingZhiStatu {
    VANTOR_SYSTEM_TYPE(HurtStatu)
};
class DaoDiStatu final : public YingZhiStatu {
    VANTOR_SYSTEM_TYPE(DaoDiStatu)
};
class WakeupStatu final : public YingZhiStatu {
    VANTOR_SYSTEM_TYPE(WakeupStatu)
};

// Knocked flying: rises and falls under one gravity while sliding toward a reachable point.
class JiFeiStatu final : public YingZhiStatu {
    VANTOR_SYSTEM_TYPE(JiFeiStatu)
public:
    bool AddWithTime(YingZhiElement* c, engine::Vector3 targetWillPos, float height, float time, LuaTablePtr t,
                     engine::CallablePtr onRemove, engine::CallablePtr onFloor, engine::CallablePtr onForceRemove);
    void OnUpdate(YingZhiElement* c) override;
    engine::Vector3 TargetPos() const { return targetPos; }

    float start_speed = 40, prev_speed = 40, start_time = 0, g = -49.8f, up_time = 0, zeroHeight = 0;
    engine::Vector3 targetPos, horizontalSpeed;
};

// Pushed back: slides along a direction, decelerating.
class RollStatu final : public YingZhiStatu {
    VANTOR_SYSTEM_TYPE(RollStatu)
public:
    RollStatu();
    bool AddRoll(YingZhiElement* c, engine::Vector3 direction, float distance, float time, LuaTablePtr t,
                 engine::CallablePtr onRemove, engine::CallablePtr onForceRemove);
    void Clear(YingZhiElement* c) override;
    void OnUpdate(YingZhiElement* c) override;

    VariableMover reductionMover;
    float start_time = 0;  // Time() of the last AddRoll
};

// Juggled: rises to a height, hangs, falls back to the ground.
class FloatStatu final : public YingZhiStatu {
    VANTOR_SYSTEM_TYPE(FloatStatu)
public:
    bool AddFloat(YingZhiElement* c, float time, float max_height, float g, LuaTablePtr t, engine::CallablePtr onRemove,
                  engine::CallablePtr onForceRemove);
    void OnUpdate(YingZhiElement* c) override;

    float start_speed = 40, prev_speed = 40, start_time = 0, g = -49.8f, down_g = -49.8f, stay_time = 0, up_time = 0,
          zeroHeight = 0, realHeight = 0;
};

// The YINGZHI slot: the object's hit reactions, by type 0 hurt, 1 knocked down, 2 knocked flying,
// 3 getting up, 4 pushed back, 5 juggled.
class YingZhiElement : public BaseComponent {
    VANTOR_OBJECT(YingZhiElement, BaseComponent)
public:
    static constexpr int kCount = 6;
    YingZhiElement(BaseObject* obj, MovementComponent* movementComponent, IAnimationBase* animationComponent);

    // A type outside 0 to 5 raises ArgumentError (a script error for scripts).
    bool Add(int type, float time, LuaTablePtr t, engine::CallablePtr onRemove, engine::CallablePtr onForceRemove);
    bool AddJiFeiWithTime(float time, engine::Vector3 targetPos, float height, LuaTablePtr t,
                          engine::CallablePtr onRemove, engine::CallablePtr onFloor, engine::CallablePtr onForceRemove);
    bool AddRoll(float time, engine::Vector3 dir, float distance, LuaTablePtr t, engine::CallablePtr onRemove,
                 engine::CallablePtr onForceRemove);
    bool AddFloat(float time, float max_height, float g, LuaTablePtr t, engine::CallablePtr onRemove,
                  engine::CallablePtr onForceRemove);
    void Remove(int type);
    void Clear();
    std::shared_ptr<YingZhiStatu> GetStatu(int type) const;

    void ShutDown() override;
    void Reset() override { Clear(); }
    void Update() override;
    void DoInit() override;

    MovementComponent* MovementCom() const { return movementComponent; }
    IAnimationBase* AnimationCom() const { return animationComponent; }
    JiFeiStatu* JiFei() const { return static_cast<JiFeiStatu*>(statuses[2].get()); }
    RollStatu* Roll() const { return static_cast<RollStatu*>(statuses[4].get()); }
    FloatStatu* Float() const { return static_cast<FloatStatu*>(statuses[5].get()); }
    engine::Vector3 JiFeiTargetPos() const { return JiFei() ? JiFei()->targetPos : engine::Vector3(); }
    float NowTime() const;
    float DeltaTime() const;

private:
    YingZhiStatu& At(int type) const;
    MovementComponent* movementComponent = nullptr;
    IAnimationBase* animationComponent = nullptr;
    std::array<std::shared_ptr<YingZhiStatu>, kCount> statuses;
};

}  // namespace vantor::GameWorld
