/*
 * Calls script functions when a moving object's ground position meets a registered area. The Add
 * methods append triggers to one shared list; OnObjectPosChange stores the old and new positions
 * in the shared state, then asks the triggers in turn through the virtual OnTrigger, which reads
 * those positions back. The count in leftTriggerCount is both the limit and the removal mark: the
 * pass drops a trigger whose count is zero when it reaches it. While a pass runs, nested position
 * changes are ignored and a clear is postponed.
 */
#include "world/PosTriggerMgr.h"

#include <exception>

#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "framework/log/Log.h"
#include "world/BaseObject.h"
#include "world/TileHelper.h"

namespace vantor::GameWorld {

namespace {
const engine::Color kPurple(0.5f, 0, 0.5f, 1);
float SqrDistance(engine::Vector2 a, engine::Vector2 b) {
    float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

struct PosTriggerMgrState {
    bool isEnable = true;
    engine::Vector2 oldPos2D, newPos2D;  // the evaluation under way
    int32_t triggerIdBase = 1;
    std::vector<std::unique_ptr<PosEventTrigger>> triggers;
    bool isProcessing = false;
    bool isClearRequested = false;

    // The triggers hold script callbacks: they go while Lua is there.
    void Clear() { triggers.clear(); }
};

engine::StateSlot<PosTriggerMgrState> posTriggerMgrState;

PosTriggerMgrState& TriggersS() { return posTriggerMgrState.Get("PosTriggerMgr"); }

}  // namespace

VANTOR_STATE(kPosTriggerMgrState, "PosTriggerMgr", posTriggerMgrState);

engine::Vector2 PosEventTrigger::oldPos2D() { return TriggersS().oldPos2D; }
engine::Vector2 PosEventTrigger::newPos2D() { return TriggersS().newPos2D; }
bool PosTriggerMgr::IsEnable() { return TriggersS().isEnable; }
void PosTriggerMgr::SetEnable(bool on) { TriggersS().isEnable = on; }
size_t PosTriggerMgr::Count() { return TriggersS().triggers.size(); }
bool PosTriggerMgr::IsProcessing() { return TriggersS().isProcessing; }

// The id comes from the shared counter at construction. The increment comes first, so a fresh
// state hands out 2 as its first id.
PosEventTrigger::PosEventTrigger(engine::CallablePtr func, LuaTablePtr params)
    : luaCallback(std::move(func)), luaCallbackParams(std::move(params)), triggerId(++TriggersS().triggerIdBase) {}

void PosEventTrigger::Call(BaseObject* obj, const engine::Variant* inside) {
    if (!luaCallback) return;
    // The guid is 0 without an object. The fourth argument is passed only when inside is given,
    // which the in/out circle does.
    engine::Variant args[4] = {
        luaCallbackParams ? engine::VariantTraits<LuaTablePtr>::To(luaCallbackParams) : engine::Variant(),
        engine::Variant(triggerId), engine::Variant(obj ? obj->ObjectGuid : int64_t(0)),
        inside ? *inside : engine::Variant()};
    std::vector<engine::Variant> results;
    luaCallback->Invoke(std::span<const engine::Variant>(args, inside ? 4 : 3), results);
}

// The step the rectangle and the plain circle share once their own test has passed. A limit of 2
// goes to 1, then 0, and then refuses; a negative count is not counted down. The count drops
// before the script runs, so a callback that calls SetTriggerTimes has the last word.
bool PosEventTrigger::OnTrigger(BaseObject* obj) {
    if (leftTriggerCount == 0) return false;
    if (leftTriggerCount > 0) --leftTriggerCount;
    Call(obj, nullptr);
    return true;
}

PosEventTriggerRect::PosEventTriggerRect(engine::CallablePtr func, LuaTablePtr params, Vector2 centerPos, float radius)
    : PosEventTrigger(std::move(func), std::move(params)) {
    rect.FromCenterPos(centerPos, radius);
    rect.DebugShow(1, kPurple);
}

PosEventTriggerRect::PosEventTriggerRect(engine::CallablePtr func, LuaTablePtr params, Vector2 p1, Vector2 p2,
                                         Vector2 p3, Vector2 p4)
    : PosEventTrigger(std::move(func), std::move(params)) {
    rect.FromPoints(p1, p2, p3, p4);
    rect.DebugShow(1, kPurple);
}

bool PosEventTriggerRect::OnTrigger(BaseObject* obj) {
    // An unmoved position has no path to intersect, so the point itself is tested; otherwise the
    // whole segment between both positions is handed to the rectangle.
    if (newPos2D() == oldPos2D()) {
        if (!rect.IsPointInRect(newPos2D())) return false;
    } else {
        if (!rect.IsLineCrossRect(oldPos2D(), newPos2D())) return false;
        rect.DebugShow((obj ? obj->DataPosition().y : 0) + 0.2f, kPurple);
    }
    return PosEventTrigger::OnTrigger(obj);
}

PosEventTriggerCircle::PosEventTriggerCircle(engine::CallablePtr func, LuaTablePtr params, Vector2 c, float radius,
                                             bool onOld)
    : PosEventTrigger(std::move(func), std::move(params)), centerPos(c), sqrRadius(radius * radius),
      triggerOnOldPos(onOld) {}

bool PosEventTriggerCircle::OnTrigger(BaseObject* obj) {
    // Unless triggerOnOldPos is set, the move must start outside, so moving about within the
    // circle does not fire again. The edge counts as outside for the old position and as inside
    // for the new one: with radius 5, going from distance 6 to 5 compares 36 and 25 with 25 and
    // fires, while 4 to 3 does not.
    if (!triggerOnOldPos && SqrDistance(oldPos2D(), centerPos) < sqrRadius) return false;
    if (SqrDistance(newPos2D(), centerPos) > sqrRadius) return false;
    return PosEventTrigger::OnTrigger(obj);
}

PosEventTriggerCircleInOut::PosEventTriggerCircleInOut(engine::CallablePtr func, LuaTablePtr params, Vector2 c,
                                                       float radius)
    : PosEventTrigger(std::move(func), std::move(params)), centerPos(c), sqrRadius(radius * radius) {}

// Reports a crossing of the border, true for entering and false for leaving, and also a move
// within the circle if nothing has been reported yet. With radius 5, distance 6 to 4 reports true,
// 4 to 3 after that nothing, and 4 to 6 false.
bool PosEventTriggerCircleInOut::OnTrigger(BaseObject* obj) {
    bool oldIn = SqrDistance(oldPos2D(), centerPos) < sqrRadius;
    bool newIn = SqrDistance(newPos2D(), centerPos) < sqrRadius;
    bool report;
    if (oldIn != newIn) {
        inCircle = newIn;
        report = newIn;
    } else if (newIn && !triggerOnOldPos) {
        report = true;
    } else {
        return false;
    }
    triggerOnOldPos = true;
    if (leftTriggerCount == 0) return true;
    if (leftTriggerCount > 0) --leftTriggerCount;
    engine::Variant inside(report);
    Call(obj, &inside);
    // While calls remain, or without a limit, the answer is false and the pass goes on to later
    // triggers; the last permitted call counts as fired and ends it.
    return leftTriggerCount == 0;
}

int32_t PosTriggerMgr::Add(std::unique_ptr<PosEventTrigger> t) {
    // The id is read first because t is empty after the move.
    int32_t id = t->triggerId;
    TriggersS().triggers.push_back(std::move(t));
    return id;
}

int32_t PosTriggerMgr::AddRectTrigger(engine::CallablePtr f, LuaTablePtr p, Vector2 centerPos, float radius) {
    return Add(std::make_unique<PosEventTriggerRect>(std::move(f), std::move(p), centerPos, radius));
}

int32_t PosTriggerMgr::AddRectTrigger(engine::CallablePtr f, LuaTablePtr p, Vector2 p1, Vector2 p2, Vector2 p3,
                                      Vector2 p4) {
    return Add(std::make_unique<PosEventTriggerRect>(std::move(f), std::move(p), p1, p2, p3, p4));
}

int32_t PosTriggerMgr::AddCircleTrigger(engine::CallablePtr f, LuaTablePtr p, Vector2 c, float radius, bool onBegin) {
    return Add(std::make_unique<PosEventTriggerCircle>(std::move(f), std::move(p), c, radius, onBegin));
}

int32_t PosTriggerMgr::AddInOutCircleTrigger(engine::CallablePtr f, LuaTablePtr p, Vector2 c, float radius) {
    return Add(std::make_unique<PosEventTriggerCircleInOut>(std::move(f), std::move(p), c, radius));
}

PosEventTrigger* PosTriggerMgr::Find(int32_t id) {
    for (auto& t : TriggersS().triggers)
        if (t->triggerId == id) return t.get();
    return nullptr;
}

// A count of 0 has the same effect as RemoveTrigger, a negative one lifts the limit, and an
// unknown id is ignored.
void PosTriggerMgr::SetTriggerTimes(int32_t id, int32_t times) {
    if (auto* t = Find(id)) t->leftTriggerCount = times;
}

void PosTriggerMgr::RemoveTrigger(int32_t id) {
    if (auto* t = Find(id)) t->leftTriggerCount = 0;
}

void PosTriggerMgr::ClearTrigger() {
    // Clearing during a pass would destroy the trigger whose callback is still running, so only a
    // request is noted.
    if (TriggersS().isProcessing) TriggersS().isClearRequested = true;
    else TriggersS().triggers.clear();
}

void PosTriggerMgr::OnObjectPosChange(BaseObject* obj, engine::Vector3 oldPos, engine::Vector3 newPos) {
    // A callback that moves the object cannot start a nested pass over the same list, and its move
    // is not queued. Being disabled also silences the TileHelper step below.
    if (!TriggersS().isEnable || TriggersS().isProcessing) return;
    TriggersS().isProcessing = true;
    size_t n = TriggersS().triggers.size();  // triggers added by callbacks wait for the next change
    TriggersS().newPos2D = {newPos.x, newPos.z};
    TriggersS().oldPos2D = {oldPos.x, oldPos.z};
    // A raising callback ends this evaluation only; later moves are evaluated again.
    try {
        TileHelper::OnObjectPosChange(newPos);
        for (size_t i = 0; i < n;) {
            // A callback may add triggers and make the vector reallocate, but each trigger is its
            // own heap object, so t stays valid.
            PosEventTrigger* t = TriggersS().triggers[i].get();
            bool fired = t->OnTrigger(obj);
            // Checked before t is used again, because the clear destroys it, along with triggers
            // added during this pass.
            if (TriggersS().isClearRequested) {
                TriggersS().isClearRequested = false;
                TriggersS().triggers.clear();
                break;
            }
            // Also drops triggers spent by RemoveTrigger, fired or not. After an erase the next
            // trigger has moved to index i, so i stays, and n shrinks to keep newly added triggers
            // out of the pass.
            if (t->leftTriggerCount == 0) {
                TriggersS().triggers.erase(TriggersS().triggers.begin() + std::ptrdiff_t(i));
                --n;
            } else {
                ++i;
            }
            if (fired) break;
        }
    } catch (const std::exception& e) {
        CoreFoundation::Log::Error(std::string("PosTriggerMgr: a position callback failed: ") + e.what());
        // The exception skipped the check in the loop, so a postponed clear is carried out here.
        if (TriggersS().isClearRequested) TriggersS().triggers.clear();
        TriggersS().isClearRequested = false;
    }
    TriggersS().isProcessing = false;
}

VANTOR_DEFINE_STATIC_LIBRARY(PosTriggerMgr, "PosTriggerMgr")
void PosTriggerMgr::Bind(engine::ClassBuilder<void>& b) {
    using F = engine::CallablePtr;
    // The two AddRectTrigger overloads go through lambdas, since the plain address of an
    // overloaded function would be ambiguous.
    b.StaticMethod("AddRectTrigger", [](F f, LuaTablePtr p, Vector2 c, float r) { return AddRectTrigger(f, p, c, r); })
        .StaticMethod("AddRectTrigger", [](F f, LuaTablePtr p, Vector2 p1, Vector2 p2, Vector2 p3,
                                           Vector2 p4) { return AddRectTrigger(f, p, p1, p2, p3, p4); })
        .StaticMethod("AddCircleTrigger", &PosTriggerMgr::AddCircleTrigger)
        .StaticMethod("AddInOutCircleTrigger", &PosTriggerMgr::AddInOutCircleTrigger)
        .StaticMethod("SetTriggerTimes", &PosTriggerMgr::SetTriggerTimes)
        .StaticMethod("RemoveTrigger", &PosTriggerMgr::RemoveTrigger)
        .StaticMethod("ClearTrigger", &PosTriggerMgr::ClearTrigger)
        .StaticMethod("OnObjectPosChange", &PosTriggerMgr::OnObjectPosChange)
        .StaticProperty<bool>(
            "IsEnable", [] { return IsEnable(); }, [](bool v) { SetEnable(v); });
}

}  // namespace vantor::GameWorld
