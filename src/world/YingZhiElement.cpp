/*
 * Runs an object's timed hit reactions. The component owns one reusable status per reaction type;
 * an add stores the script's table and callbacks and arms a countdown, and the component's Update
 * then ticks each enabled status, which either ends or moves the object through its
 * MovementComponent. Natural ends, landings and removals all meet in Complete, which picks the
 * callback from the interupt flag. Clear must therefore raise that flag before it ends a status.
 */
#include "world/YingZhiElement.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Error.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Time.h"
#include "framework/log/Log.h"
#include "world/BaseObject.h"
#include "world/MovementComponent.h"

namespace vantor::GameWorld {

using engine::Vector3;

namespace {
// Seconds. A juggle is raised to at least this; a knock-up takes it only when its time is not
// positive.
constexpr float kMinElementTime = 0.1f;

void CallBack(const engine::CallablePtr& f, const LuaTablePtr& t) {
    // The table is the callback's only argument, so a reaction added without one ends silently
    // even when it has a callback.
    if (!f || !t) return;
    engine::Variant arg = engine::VariantTraits<LuaTablePtr>::To(t);
    std::vector<engine::Variant> results;
    // Ends also run from ShutDown while the object is destroyed: a failing callback is logged.
    try {
        f->Invoke(std::span<const engine::Variant>(&arg, 1), results);
    } catch (const std::exception& e) {
        CoreFoundation::Log::Error(std::string("YingZhiElement: a reaction callback failed: ") + e.what());
    }
}
}  // namespace

// ---- the base status ----

void YingZhiStatu::Store(LuaTablePtr t, engine::CallablePtr onRemove, engine::CallablePtr onForceRemove) {
    // Replaces the previous add's table and callbacks without calling them, even if Arm then keeps
    // the longer time already running. One end reports to the latest add only.
    tableObj = std::move(t);
    onRemoveCallbakFunc = std::move(onRemove);
    onForceRemoveCallbakFunc = std::move(onForceRemove);
}

void YingZhiStatu::Arm(float t) {
    // With 0.6 s left, an add of 0.4 leaves time and armedAt alone, while an add of 1.0 restarts
    // both. An idle status takes any t; one that is not positive ends at the next Update.
    if (!Enable || t > time) {
        Enable = true;
        time = t;
        armedAt = Time();
    }
}

bool YingZhiStatu::Add(YingZhiElement*, float t, LuaTablePtr table, engine::CallablePtr onRemove,
                       engine::CallablePtr onForceRemove) {
    Store(std::move(table), std::move(onRemove), std::move(onForceRemove));
    Arm(t);
    return true;
}

void YingZhiStatu::Clear(YingZhiElement* c) {
    if (!Enable) return;
    interupt = true;
    Complete(c);
}

void YingZhiStatu::Complete(YingZhiElement*) {
    if (!Enable) return;
    // The state is reset before the script is called, so the callback sees the status as off, and
    // a nested Clear or Complete returns at its guard instead of calling back twice. The flag is
    // copied first because the reset wipes it.
    Enable = false;
    time = 0;
    bool forced = interupt;
    interupt = false;
    CallBack(forced ? onForceRemoveCallbakFunc : onRemoveCallbakFunc, tableObj);
}

void YingZhiStatu::Update(YingZhiElement* c) {
    // An add of 0.1 s at 0.04 s per frame counts nothing in its own frame, then leaves 0.06, 0.02
    // and -0.02, where it ends. The update that ends a status does not call OnUpdate.
    time -= StepTime(Time() - armedAt);
    if (time < 1e-8f) Complete(c);
    else OnUpdate(c);
}

float YingZhiStatu::StepTime(float sinceStart) const {
    // std::clamp needs a low bound no greater than the high one, hence the inner max against a
    // negative frame time. With a 0.033 s frame, 0.010 s since the start yields 0.010 and 0.5 s
    // yields 0.033.
    return std::clamp(sinceStart, 0.0f, std::max(DeltaTime(), 0.0f));
}

// A status without a component falls back to the engine clock.
float YingZhiStatu::DeltaTime() const { return parent ? parent->DeltaTime() : engine::Time::deltaTime(); }
float YingZhiStatu::Time() const { return parent ? parent->NowTime() : engine::Time::time(); }

// ---- knocked flying ----

bool JiFeiStatu::AddWithTime(YingZhiElement* c, Vector3 targetWillPos, float height, float t, LuaTablePtr table,
                             engine::CallablePtr onRemove, engine::CallablePtr onFloor,
                             engine::CallablePtr onForceRemove) {
    MovementComponent* mc = c ? c->MovementCom() : nullptr;
    if (!mc) return false;
    Vector3 p = mc->Position();
    float ground = p.y;
    // The checks that can fail come before Store, so a refused add leaves a running reaction and
    // its callbacks untouched.
    if (!GameObjectBase::PickNavmeshYSafe(p.x, ground, p.z)) return false;
    Vector3 end;
    // An unreachable target does not refuse the add: the object goes straight up and comes down
    // where it stood.
    if (!mc->CanMovePos(targetWillPos, end)) end = p;
    // No time would divide by zero below; the shortest flight is that of a juggle.
    if (!(t > 0)) t = kMinElementTime;
    Store(std::move(table), std::move(onRemove), std::move(onForceRemove));
    onFloorCallBackFunc = std::move(onFloor);
    // Keeps the requested point for scripts, even when the flight ends elsewhere.
    targetPos = targetWillPos;
    Arm(t);
    zeroHeight = ground;
    Vector3 start(p.x, ground, p.z);
    mc->SetPosition(start);
    // Half the time rises and half falls, so gravity follows from height = G * half² / 2. For
    // height 2 and t 1, half is 0.5, G is 16 and the start speed is 8, which reaches 8 * 0.5 - 2 =
    // 2 at the top.
    float half = t / 2;
    float G = height / (half * half / 2);
    g = -std::fabs(G);
    up_time = half;
    start_time = Time();
    start_speed = prev_speed = G * half;
    horizontalSpeed = (end - start) / t;
    // Height is integrated separately in OnUpdate, so the slide must not add a vertical part.
    horizontalSpeed.y = 0;
    // Changes nothing while the status is still active from the first Arm; it activates it again
    // if it was ended in between.
    Arm(t);
    return true;
}

void JiFeiStatu::OnUpdate(YingZhiElement* c) {
    MovementComponent* mc = c ? c->MovementCom() : nullptr;
    if (!mc) return;
    float t = Time() - start_time;
    // Speed comes from the elapsed time, not from a running sum, and the fall starts from 0 at
    // up_time.
    float v = t <= up_time ? start_speed + t * g : (t - up_time) * g;
    float dt = StepTime(t);
    Vector3 pos = mc->Position() + horizontalSpeed * dt;
    // The mean of the old and new speed is exact under constant gravity. With start speed 8 and g
    // -16, a first step of 0.1 s gives v 6.4 and a rise of 0.1 * 7.2 = 0.72.
    pos.y = std::max(zeroHeight, mc->Position().y + dt * (v + prev_speed) / 2);
    prev_speed = v;
    mc->SetPosition(pos);
    // The object already stands on zeroHeight at take-off, so only a downward speed counts as
    // landing. The position is set first, so the callback finds the object on the ground.
    if (v < 0 && pos.y <= zeroHeight) Complete(c);
}

// ---- pushed back ----

RollStatu::RollStatu() {
    reductionMover.OnPlayHandler = [](BaseObject*) {};
    // The push can end by the mover or by the countdown; the Enable test keeps the later one from
    // completing it again. The handler captures this, so the status must stay at one address, as
    // it does behind the component's shared pointer.
    reductionMover.OnEndHandler = [this](BaseObject*) {
        if (Enable) Complete(parent);
    };
}

bool RollStatu::AddRoll(YingZhiElement* c, Vector3 direction, float distance, float t, LuaTablePtr table,
                        engine::CallablePtr onRemove, engine::CallablePtr onForceRemove) {
    MovementComponent* mc = c ? c->MovementCom() : nullptr;
    if (!mc) return false;
    Store(std::move(table), std::move(onRemove), std::move(onForceRemove));
    Arm(t);
    start_time = Time();
    Vector3 p = mc->Position();
    Vector3 n = direction.normalized();
    Vector3 end = p;
    // Tries the full distance, then half, then a quarter: 4, 2 and 1 for a distance of 4. If none
    // is reachable, end stays at the current position.
    for (float share : {1.0f, 0.5f, 0.25f}) {
        Vector3 r;
        if (mc->CanMovePos(p + n * (distance * share), r)) {
            end = r;
            break;
        }
    }
    reductionMover.PlayWithTime(c->ServiceObject(), end, distance, t);
    // If the end handler ran while the mover was being started, the status would be off by now;
    // this turns it on again. Otherwise it has no effect.
    Arm(t);
    return true;
}

void RollStatu::Clear(YingZhiElement* c) {
    if (!Enable) return;
    // Raised before the mover is stopped, so Complete picks the force-remove callback whether it
    // is reached from the end handler or called directly.
    interupt = true;
    if (reductionMover.IsMoving()) reductionMover.Stop(c ? c->ServiceObject() : nullptr);
    else Complete(c);
}

void RollStatu::OnUpdate(YingZhiElement* c) {
    // The mover steps by whole frames: none in the frame the push began.
    if (StepTime(Time() - start_time) <= 0) return;
    reductionMover.Update(c ? c->ServiceObject() : nullptr);
}

// ---- juggled ----

bool FloatStatu::AddFloat(YingZhiElement* c, float t, float max_height, float gravity, LuaTablePtr table,
                          engine::CallablePtr onRemove, engine::CallablePtr onForceRemove) {
    MovementComponent* mc = c ? c->MovementCom() : nullptr;
    if (!mc) return false;
    Vector3 p = mc->Position();
    float ground = p.y;
    if (!GameObjectBase::PickNavmeshYSafe(p.x, ground, p.z)) return false;
    float maxH = max_height > 0.1f ? max_height : 0.1f;
    t = std::max(t, kMinElementTime);
    start_time = Time();
    zeroHeight = ground;
    // A juggle may begin in mid-air, so the rise starts from the present height instead of
    // snapping to the ground.
    float cur = p.y - ground;
    float half = t / 2;
    // On the ground with t 1, max_height 0.8 and gravity 10, half is 0.5 and free flight would
    // reach 1.25, so the cap of 0.8 applies. The rise then takes sqrt(0.16) = 0.4 s, the hang 0.1
    // s and the fall 0.5 s.
    realHeight = std::min(maxH, gravity * half * half / 2 + cur);
    float up = std::sqrt(2 * (realHeight - cur) / gravity);
    // An object already above the cap gives the root of a negative number, which is NaN; it then
    // skips the rise.
    if (std::isnan(up)) up = 0;
    Store(std::move(table), std::move(onRemove), std::move(onForceRemove));
    stay_time = t - half - up;
    up_time = up;
    start_speed = prev_speed = up * gravity;
    g = gravity < 0 ? gravity : -gravity;
    // The fall gets its own gravity, chosen to cover realHeight in exactly half the time: 0.8 over
    // 0.5 s needs -6.4.
    down_g = -2 * realHeight / (half * half);
    Arm(t);
    return true;
}

void FloatStatu::OnUpdate(YingZhiElement* c) {
    MovementComponent* mc = c ? c->MovementCom() : nullptr;
    if (!mc) return;
    float t = Time() - start_time;
    float dt = StepTime(t);
    Vector3 pos = mc->Position();
    float v;
    if (t <= up_time) {
        v = start_speed + t * g;
        pos.y += dt * (v + prev_speed) / 2;
    } else if (t <= up_time + stay_time) {
        // Zero here also becomes prev_speed, so the fall's first averaged step starts from rest.
        v = 0;
    } else {
        v = (t - stay_time - up_time) * down_g;
        pos.y += dt * (v + prev_speed) / 2;
    }
    prev_speed = v;
    pos.y = std::max(pos.y, zeroHeight);
    mc->SetPosition(pos);
    // Speed is negative only in the fall, so standing on the ground at the start does not end the
    // juggle.
    if (v < 0 && pos.y <= zeroHeight) Complete(c);
}

// ---- the component ----

YingZhiElement::YingZhiElement(BaseObject* obj, MovementComponent* mc, IAnimationBase* anim) : BaseComponent(obj) {
    type = ComponentType::YINGZHI;
    movementComponent = mc;
    // Logged, not thrown: the plain timed reactions still work without a mover, while the
    // knock-up, push and juggle adds return false.
    if (!mc) CoreFoundation::Log::Error("YingZhiComponent Init Error..Need Component MovementComponent is null..");
    animationComponent = anim;
    DoInit();
}

void YingZhiElement::DoInit() {
    // The position in this array is the reaction type. JiFei, Roll and Float cast slots 2, 4 and 5
    // without a check, so reordering the entries would make those casts wrong.
    statuses = {std::make_shared<HurtStatu>(),   std::make_shared<DaoDiStatu>(), std::make_shared<JiFeiStatu>(),
                std::make_shared<WakeupStatu>(), std::make_shared<RollStatu>(),  std::make_shared<FloatStatu>()};
    for (auto& s : statuses) s->parent = this;
    isReady = true;
}

YingZhiStatu& YingZhiElement::At(int t) const {
    // Tested as a signed int before the conversion to size_t, which would turn -1 into a huge
    // index.
    if (t < 0 || t >= kCount || !statuses[size_t(t)])
        throw vantor::ArgumentError("YingZhiElement: reaction type " + std::to_string(t) + " is not 0 to 5");
    return *statuses[size_t(t)];
}

bool YingZhiElement::Add(int t, float time, LuaTablePtr table, engine::CallablePtr onRemove,
                         engine::CallablePtr onForceRemove) {
    return At(t).Add(this, time, std::move(table), std::move(onRemove), std::move(onForceRemove));
}

bool YingZhiElement::AddJiFeiWithTime(float time, Vector3 targetPos, float height, LuaTablePtr t,
                                      engine::CallablePtr onRemove, engine::CallablePtr onFloor,
                                      engine::CallablePtr onForceRemove) {
    return JiFei()->AddWithTime(this, targetPos, height, time, std::move(t), std::move(onRemove), std::move(onFloor),
                                std::move(onForceRemove));
}

bool YingZhiElement::AddRoll(float time, Vector3 dir, float distance, LuaTablePtr t, engine::CallablePtr onRemove,
                             engine::CallablePtr onForceRemove) {
    return Roll()->AddRoll(this, dir, distance, time, std::move(t), std::move(onRemove), std::move(onForceRemove));
}

bool YingZhiElement::AddFloat(float time, float max_height, float g, LuaTablePtr t, engine::CallablePtr onRemove,
                              engine::CallablePtr onForceRemove) {
    return Float()->AddFloat(this, time, max_height, g, std::move(t), std::move(onRemove), std::move(onForceRemove));
}

void YingZhiElement::Remove(int t) { At(t).Clear(this); }

void YingZhiElement::Clear() {
    for (auto& s : statuses)
        if (s) s->Clear(this);
}

std::shared_ptr<YingZhiStatu> YingZhiElement::GetStatu(int t) const {
    // Called only for its range check, which throws before the array is indexed.
    At(t);
    return statuses[size_t(t)];
}

void YingZhiElement::Update() {
    // Enable is read as each slot is reached, so a reaction ended by an earlier slot's callback is
    // skipped. One that such a callback starts in a later slot is updated in this pass, but with a
    // step of 0.
    for (auto& s : statuses)
        if (s && s->Enable) s->Update(this);
}

void YingZhiElement::ShutDown() {
    // Runs while the movement component is still set and before the base shuts down, because
    // ending a reaction can stop the mover and call scripts.
    Clear();
    movementComponent = nullptr;
    animationComponent = nullptr;
    BaseComponent::ShutDown();
}

float YingZhiElement::NowTime() const { return engine::Time::time(); }
float YingZhiElement::DeltaTime() const { return engine::Time::deltaTime(); }

// ---- script surface ----

VANTOR_DEFINE_SYSTEM_TYPE(YingZhiStatu, "GameWorld::YingZhiStatu", void)
void YingZhiStatu::Bind(engine::ClassBuilder<YingZhiStatu>& b) {
    b.Field("Enable", &YingZhiStatu::Enable)
        .Field("time", &YingZhiStatu::time)
        .Field("interupt", &YingZhiStatu::interupt)
        .Method("Add", &YingZhiStatu::Add)
        .Method("Clear", &YingZhiStatu::Clear)
        .Method("Complete", &YingZhiStatu::Complete)
        .Method("OnUpdate", &YingZhiStatu::OnUpdate)
        .Method("Update", &YingZhiStatu::Update)
        .Method("DeltaTime", &YingZhiStatu::DeltaTime)
        .Method("Time", &YingZhiStatu::Time)
        .Property(
            "Parent", [](YingZhiStatu& s) { return s.parent; },
            [](YingZhiStatu& s, YingZhiElement* p) { s.parent = p; });
}
// The hurt, knocked-down and getting-up reactions bind nothing of their own; they are countdowns
// that use the base's members.
VANTOR_DEFINE_SYSTEM_TYPE(HurtStatu, "GameWorld::HurtStatu", YingZhiStatu)
void HurtStatu::Bind(engine::ClassBuilder<HurtStatu>&) {}
VANTOR_DEFINE_SYSTEM_TYPE(DaoDiStatu, "GameWorld::DaoDiStatu", YingZhiStatu)
void DaoDiStatu::Bind(engine::ClassBuilder<DaoDiStatu>&) {}
VANTOR_DEFINE_SYSTEM_TYPE(WakeupStatu, "GameWorld::WakeupStatu", YingZhiStatu)
void WakeupStatu::Bind(engine::ClassBuilder<WakeupStatu>&) {}
VANTOR_DEFINE_SYSTEM_TYPE(JiFeiStatu, "GameWorld::JiFeiStatu", YingZhiStatu)
void JiFeiStatu::Bind(engine::ClassBuilder<JiFeiStatu>& b) {
    b.Method("AddWithTime", &JiFeiStatu::AddWithTime).Property("TargetPos", &JiFeiStatu::TargetPos);
}
// The push's own add is bound under the name Add and takes a direction and distance as well as the
// time.
VANTOR_DEFINE_SYSTEM_TYPE(RollStatu, "GameWorld::RollStatu", YingZhiStatu)
void RollStatu::Bind(engine::ClassBuilder<RollStatu>& b) { b.Method("Add", &RollStatu::AddRoll); }
VANTOR_DEFINE_SYSTEM_TYPE(FloatStatu, "GameWorld::FloatStatu", YingZhiStatu)
void FloatStatu::Bind(engine::ClassBuilder<FloatStatu>& b) { b.Method("AddFloat", &FloatStatu::AddFloat); }

VANTOR_DEFINE_TYPE(YingZhiElement, "GameWorld::YingZhiElement")
void YingZhiElement::Bind(engine::ClassBuilder<YingZhiElement>& b) {
    using Y = YingZhiElement;
    // The Roll, JiFei and Float properties below use the slot numbers set in DoInit, so both
    // places must change together. They go through GetStatu and hand out shared pointers.
    b.StaticMethod("New",
                   [](BaseObject* obj, MovementComponent* mc, engine::Variant anim) {
                       // The animation interface comes from the avatars, which are not built; scripts pass nil.
                       (void)anim;
                       return BaseComponent::Create<YingZhiElement>(obj, mc, static_cast<IAnimationBase*>(nullptr));
                   })
        .Method("Add", &Y::Add)
        .Method("AddJiFeiWithTime", &Y::AddJiFeiWithTime)
        .Method("AddRoll", &Y::AddRoll)
        .Method("AddFloat", &Y::AddFloat)
        .Method("Remove", &Y::Remove)
        .Method("Clear", &Y::Clear)
        .Method("GetStatu", &Y::GetStatu)
        .Method("Update", &Y::Update)
        .Method("Reset", &Y::Reset)
        .Method("ShutDown", &Y::ShutDown)
        .Property("MovementCom", &Y::MovementCom)
        .Property("AnimationCom", [](Y&) { return engine::Variant(); })
        .Property("Roll", [](Y& y) { return y.GetStatu(4); })
        .Property("JiFei", [](Y& y) { return y.GetStatu(2); })
        .Property("Float", [](Y& y) { return y.GetStatu(5); })
        .Property("JiFeiTargetPos", &Y::JiFeiTargetPos)
        .Property("NowTime", &Y::NowTime)
        .Property("DeltaTime", &Y::DeltaTime);
}

}  // namespace vantor::GameWorld
