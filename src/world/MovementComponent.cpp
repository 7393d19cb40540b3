/*
 * Moves one world object by handing the motion to a way, line, parabola or track mover, and turns
 * it towards its heading. Starting a move ends or restarts the current one, starts a mover, and
 * records the move kind with the step that Update runs. The movers report back through callbacks
 * wired in DoInit, and completion sets the kind to None and calls the script. Walking targets are
 * tested against the navmesh and, when DynRaycastFunc is set, against dynamic obstacles. Way moves
 * and cancels are reported through OnWayMove, while the script functions and query count are
 * shared by all components.
 */
#include "world/MovementComponent.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/RuntimeState.h"
#include "app/host/Lua.h"
#include "app/host/LuaHelper.h"
#include "engine/core/Ref.h"
#include "engine/core/TypeRegistry.h"
#include "engine/math/Quaternion.h"
#include "engine/navmesh/NavMeshAgent.h"
#include "engine/physics/DebugDraw.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "framework/log/Log.h"
#include "world/BaseObject.h"
#include "world/GameObjectBase.h"

namespace vantor::GameWorld {

using CoreFoundation::Log;
using engine::Vector3;

namespace {

// The script's move callbacks, fetched by the first component that readies, and the query count.
struct MovementComponentState {
    engine::LuaFunctionPtr luaMoveStartFunc, luaMoveCompleteFunc, luaMoveSpeedChangeFunc;
    // Counts the reach tests made by MoveDirection, one for each heading tried. Other users of
    // TryGetCanMovePos do not add to it.
    uint64_t navQueryCount = 0;

    // Lets go of the script functions but keeps navQueryCount. The next DoInit finds the functions
    // missing and fetches them again.
    void Clear() { luaMoveStartFunc = luaMoveCompleteFunc = luaMoveSpeedChangeFunc = nullptr; }
};

engine::StateSlot<MovementComponentState> movementComponentState;

MovementComponentState& MovesS() { return movementComponentState.Get("MovementComponent"); }

}  // namespace

VANTOR_STATE(kMovementComponentState, "MovementComponent", movementComponentState);

uint64_t MovementComponent::navQueryCount() { return MovesS().navQueryCount; }

namespace {
const char* MoveTypeName(MoveType t) {
    switch (t) {
        case MoveType::None: return "None";
        case MoveType::WayMove: return "WayMove";
        case MoveType::FastMove: return "FastMove";
        case MoveType::LineMove: return "LineMove";
        case MoveType::ParabolaMove: return "ParabolaMove";
        case MoveType::TrackMove: return "TrackMove";
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler can still
    // warn when a new kind is left out above.
    return "?";
}
bool IsNaN(Vector3 v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }
// Height is left out, so slopes and steps add nothing: (0, 0, 0) to (3, 10, 4) is 5.
float FlatDistance(Vector3 a, Vector3 b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z)); }
float FlatSqr(Vector3 a, Vector3 b) { return (a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z); }
std::string Str(Vector3 v) { return fmt::format("({:.2f}, {:.2f}, {:.2f})", v.x, v.y, v.z); }
// `v` turned about the vertical axis by `degrees` (clockwise seen from above, as the engine turns).
Vector3 Yaw(Vector3 v, float degrees) { return engine::Quaternion::AngleAxis(degrees, Vector3::up()) * v; }
}  // namespace

MovementComponent::MovementComponent(BaseObject* obj) : BaseComponent(obj) {
    type = ComponentType::MOVEMENT;
    DoInit();
}

MovementComponent::~MovementComponent() = default;

// Without an object this returns before any mover exists and isReady stays unset, which is why
// other methods test wayMover or lineMover for null.
void MovementComponent::DoInit() {
    BaseObject* o = serviceObject;
    if (!o) return;
    // The component moves the object itself; an agent on the node would fight it.
    if (engine::GameObject* node = o->Graph())
        if (auto* agent = node->GetComponent<engine::NavMeshAgent>()) agent->set_enabled(false);
    // The node starts from the direction and position held in the object's data.
    o->SetDirection(o->DataDirection());
    o->SetPosition(o->DataPosition());
    lineMover = std::make_unique<LineMover>();
    parabolaMover = std::make_unique<ParabolaMover>();
    trackMover = std::make_unique<TrackMover>();
    // Shared, unlike the other movers, because the script binding GetWayMover hands it out.
    wayMover = std::make_shared<WayMover>();
    lineMover->OnUpdate = [this](Vector3 p) { OnMoveUpdatePos(p); };
    lineMover->OnComplete = [this] { OnLineMoveComplete(); };
    parabolaMover->OnEndHandler = [this](BaseObject* b) { OnParabolaMoveComplete(b); };
    trackMover->OnEndHandler = [this](BaseObject* b) { OnTrackMoveComplete(b); };
    wayMover->OnStart = [this](float s) { OnWayMoveStart(s); };
    wayMover->OnDirChange = [this](Vector3 d) { OnWayMoveDirChange(d); };
    wayMover->OnUpdate = [this](Vector3 p) { OnMoveUpdatePos(p); };
    wayMover->OnComplete = [this] { OnMoveComplete(); };
    wayMover->PickFunc = [](Vector3 p, Vector3& r) { return GameObjectBase::PickNavmeshPosSafe(p, r); };
    // A function whose IsAlive is false counts as missing. Only the start and complete functions
    // are tested, so if either is still alive nothing is fetched, and scripts that define neither
    // are asked again by each new component.
    auto held = [](const engine::LuaFunctionPtr& f) { return f && f->IsAlive(); };
    if (!held(MovesS().luaMoveStartFunc) && !held(MovesS().luaMoveCompleteFunc) && app::Lua::lua() &&
        !app::Lua::lua()->disposed()) {
        auto fetch = [](const char* name) -> engine::LuaFunctionPtr {
            try {
                return app::LuaHelper::GetFunc("ObjectInterface", name);
            } catch (const std::exception&) {
                return nullptr;  // scripts without the function are skipped
            }
        };
        MovesS().luaMoveStartFunc = fetch("OnMoveStart");
        MovesS().luaMoveCompleteFunc = fetch("OnMoveComplete");
        MovesS().luaMoveSpeedChangeFunc = fetch("OnMoveSpeedChange");
    }
    isReady = true;
}

void MovementComponent::ShutDown() {
    // The end handlers go first, so that tearing down the movers cannot report a completed move to
    // a component that is shutting down.
    if (parabolaMover) parabolaMover->OnEndHandler = nullptr;
    if (trackMover) trackMover->OnEndHandler = nullptr;
    lineMover.reset();
    parabolaMover.reset();
    trackMover.reset();
    wayMover.reset();
    // The step works on a mover released just above, so it must not stay callable from Update.
    currMoverUpdateFunc = nullptr;
    BaseComponent::ShutDown();
}

void MovementComponent::Reset() {
    StopMove(false);
    // StopMove runs first because its callbacks may still act on the object. A half-finished turn
    // then jumps to its final direction instead of being left between two headings.
    if (isTurnning && serviceObject) serviceObject->SetDirection(turnToDirection);
    isTurnning = false;
}

void MovementComponent::OnReuse() { Reset(); }

void MovementComponent::Update() {
    if (!serviceObject) return;
    // The mover steps before the turn, so a direction change it reports through OnWayMoveDirChange
    // begins turning in the same Update. The step may also finish the move and clear
    // currMoverUpdateFunc.
    if (currMoverUpdateFunc) (this->*currMoverUpdateFunc)();
    if (isTurnning) UpdateDirection();
}

// The script receives the object's instance ID, not the object. A std::exception from the script
// is logged and goes no further, so the move logic that called this carries on with its own
// clean-up.
void MovementComponent::CallScript(const engine::LuaFunctionPtr& f) const {
    if (!enableCallbackToLua || !f || !f->IsAlive() || !serviceObject) return;
    if (!app::Lua::lua() || app::Lua::lua()->disposed()) return;
    try {
        app::Lua::CallNoRet(f, serviceObject->InstanceID());
    } catch (const std::exception& e) {
        Log::Error(std::string("ObjectInterface: ") + e.what());
    }
}

// ---- move kinds, stops and completion ----

void MovementComponent::SetMoveType(MoveType t, MoverStep step) {
    if (moveStatusType == MoveType::None) targetWayPos = Vector3::zero();
    // Kind and step are set together, so that Update runs the step that belongs to the current
    // kind.
    moveStatusType = t;
    currMoverUpdateFunc = step;
}

// A fast move is the one kind that other moves may not replace. StopMove, MoveServerWay and
// FastMoveWithOutBlock do not ask this, so they can still end one.
bool MovementComponent::CanMove() const {
    if (moveStatusType != MoveType::FastMove) return true;
    Log::Warning(std::string("移动操作无法覆盖，当前移动操作:") + MoveTypeName(moveStatusType));
    return false;
}

// A parabola move is not counted, so DoStopMove returns false when that was the only move running.
bool MovementComponent::IsMoving() const {
    return (lineMover && lineMover->IsMoving()) || (wayMover && wayMover->IsMoving()) ||
           (trackMover && trackMover->IsMoving());
}

void MovementComponent::SetMoveSpeed(float v) {
    moveSpeed = v;
    if (wayMover) wayMover->MoveSpeed = v;
    // The script is told on each call, even when the value is unchanged.
    CallScript(MovesS().luaMoveSpeedChangeFunc);
    if (keepAnimationOnMove || !serviceObject) return;
    // The speed is passed on to the object named by PosSyncTo, which passes it on in turn, so
    // these links must not form a loop. keepAnimationOnMove stops the passing here.
    if (BaseObject* to = serviceObject->PosSyncTo())
        if (auto* m = dynamic_cast<MovementComponent*>(to->GetComponent(ComponentType::MOVEMENT))) m->SetMoveSpeed(v);
}

bool MovementComponent::DoStopMove() {
    BaseObject* o = serviceObject;
    if (!o || !wayMover) return false;
    // Read before the movers are stopped, since afterwards it would be false. The result tells
    // callers whether a move was cut short and a cancel has to be reported.
    bool was = IsMoving();
    // OnStop is dropped before Stop, so a handler set for the old way does not hear of this stop.
    wayMover->OnStop = nullptr;
    wayMover->Stop();
    if (lineMover->IsMoving()) lineMover->Cancel();
    if (parabolaMover->IsMoving()) parabolaMover->Stop(o);
    if (trackMover->IsMoving()) trackMover->Stop(o);
    lastMoveDir = Vector3::zero();
    // The kind is already None when OnMoveComplete runs below, so its WayMove branch does not zero
    // the speed. Callers that want the object at rest call SetMoveSpeed(0) themselves, and a
    // caller starting a new move sets the new speed instead.
    SetMoveType(MoveType::None, nullptr);
    if (!was) return false;
    OnMoveComplete();
    return true;
}

// The kind is tested before it is reset. The script is called last, so a move it starts from the
// callback is not wiped by the resets above it.
void MovementComponent::OnMoveComplete() {
    if (moveStatusType == MoveType::WayMove) SetMoveSpeed(0);
    SetMoveType(MoveType::None, nullptr);
    fastMoveEndPostion = Vector3::zero();
    CallScript(MovesS().luaMoveCompleteFunc);
}

void MovementComponent::OnLineMoveComplete() {
    // LineMove and FastMove share lineMover. Only the former set the move speed at its start, so
    // only it is zeroed here, and the test must come before OnMoveComplete resets the kind.
    if (moveStatusType == MoveType::LineMove) SetMoveSpeed(0);
    OnMoveComplete();
}

void MovementComponent::OnTrackMoveComplete(BaseObject*) { OnMoveComplete(); }
void MovementComponent::OnParabolaMoveComplete(BaseObject*) { OnMoveComplete(); }

// stopOnly leaves out the cancel report. When DoStopMove finds nothing moving, neither the report
// nor the speed change follows.
void MovementComponent::StopMove(bool stopOnly) {
    if (!serviceObject || !DoStopMove()) return;
    if (!stopOnly) SendCancelMove();
    SetMoveSpeed(0);
}

// Ends a way move only; line, parabola and track moves run on. Unlike DoStopMove it leaves OnStop
// in place, and the kind is still WayMove when OnMoveComplete runs.
void MovementComponent::StopWayMove(bool stopOnly) {
    if (!wayMover || !wayMover->IsMoving()) return;
    wayMover->Stop();
    OnMoveComplete();
    if (!stopOnly) SendCancelMove();
    SetMoveSpeed(0);
}

void MovementComponent::RaiseWayMove(bool needSync) {
    if (!OnWayMove) return;
    // The registry reads the report up to a send interval later; the object may be gone by then.
    engine::Ref<MovementComponent> self(this);
    // What is passed is a function, not the data. The report is built when that function is
    // called, so it shows the way, index and speed of that moment and not of this call.
    OnWayMove(serviceObject, needSync, [self]() -> WayMoveInfo* {
        MovementComponent* m = self.get();
        return m && m->serviceObject ? m->GetWayMoveInfo() : nullptr;
    });
}

// A cancel has no form of its own. It is the ordinary way report with sync on, sent by the
// stopping methods after the mover has been stopped.
void MovementComponent::SendCancelMove() { RaiseWayMove(true); }

// One report object is filled again on each call, so a caller that keeps it must copy it. Without
// a way mover the way, count, index and speed keep their earlier values.
WayMoveInfo* MovementComponent::GetWayMoveInfo() {
    if (!tempWayInfo) tempWayInfo = std::make_shared<WayMoveInfo>();
    WayMoveInfo& i = *tempWayInfo;
    if (wayMover) {
        i.way = wayMover->GetWayPoints();
        i.count = wayMover->GetWayCount();
        i.beginIdx = wayMover->GetCurrPointIdx();
        i.speed = wayMover->MoveSpeed;
    }
    i.sequenceId = SequenceID;
    i.type = wayMoveType;
    return &i;
}

// Returns the former setting so that a caller can put it back later.
bool MovementComponent::SetKeepAnimationOnMove(bool keep) {
    bool old = keepAnimationOnMove;
    keepAnimationOnMove = keep;
    return old;
}

// ---- way moves ----

void MovementComponent::OnWayMoveStart(float speed) {
    // The speed is set before the start callback, so a script that reads MoveSpeed there gets the
    // new value.
    SetMoveSpeed(speed);
    CallScript(MovesS().luaMoveStartFunc);
}

void MovementComponent::OnWayMoveDirChange(Vector3 dir) {
    if (!serviceObject) return;
    Vector3 flat(dir.x, 0, dir.z);
    // Mostly vertical directions give no usable heading. With (0.05, 1, 0.05) the squared flat
    // length is 0.005, so the object keeps its facing.
    if (flat.sqrMagnitude() < 0.01f) return;
    // The data direction changes at once, while the visible rotation follows over the next frames
    // in UpdateDirection.
    serviceObject->SetDataDirection(flat);
    turnToDirection = flat;
    isTurnning = true;
}

void MovementComponent::OnMoveUpdatePos(Vector3 pos) {
    if (serviceObject) serviceObject->SetPosition(pos);
}

// A running way is redirected in place and keeps its SequenceID, so no completion or cancel is
// raised between the two ways. Otherwise the other movers are stopped and the way starts under a
// new SequenceID. Both paths end in one report through RaiseWayMove.
bool MovementComponent::DoMoveWay(bool needSync, const std::vector<Vector3>& wayPoints, int32_t wayCount,
                                  uint8_t moveType, float speed) {
    BaseObject* o = serviceObject;
    if (!o || !wayMover) return false;
    if (wayMover->IsMoving()) {
        if (!wayMover->ReStart(o->Position(), speed, wayPoints, 0, wayCount)) {
            DoStopMove();
            SendCancelMove();
            SetMoveSpeed(0);
            return false;
        }
    } else {
        bool stopped = DoStopMove();
        // The loop is bounded by wayCount as well as the list size, because MoveToPos may cut a
        // way short by lowering the count and leaving the old points behind it.
        if (o->IsBlongToLocalPlayer() && Log::LogLevel() > 1)
            for (int i = 1; i < wayCount && i < int(wayPoints.size()); ++i)
                engine::DebugDraw::DrawLine(wayPoints[size_t(i - 1)], wayPoints[size_t(i)], engine::Color(0, 0, 1, 1),
                                            10);
        // MoveServerWay compares against this number for the local player. Once it goes from 7 to
        // 8, a server way numbered 7 is refused as outdated.
        SequenceID += 1;
        if (!wayMover->Start(o->Position(), speed, wayPoints, 0, wayCount)) {
            // The old move has been stopped and no new one replaces it, so the stop must be
            // reported now. When the start succeeds, the new way's report does that job.
            if (stopped) {
                SendCancelMove();
                SetMoveSpeed(0);
            }
            return false;
        }
        wayMoveType = moveType;
        SetMoveType(MoveType::WayMove, &MovementComponent::StepWay);
    }
    RaiseWayMove(needSync);
    return true;
}

// With complete set, completion is raised even when nothing was moving, so a request for a spot
// already reached still ends in the script's callback. cur was read before the stop and is written
// back last.
void MovementComponent::StopOnArrival(bool complete, Vector3 cur) {
    if (DoStopMove()) {
        SendCancelMove();
        SetMoveSpeed(0);
    }
    if (complete) OnMoveComplete();
    serviceObject->SetPosition(cur);
}

// Returns 0 when the move started or the object is already close enough, 1 when it is refused or
// cannot start, and 2 or 3 when no path was found. With 2 the object already stands at the nearest
// reachable point; with 3 the second path query failed as well.
int32_t MovementComponent::MoveToPos(bool needSync, Vector3 pos, float closeDistance, uint8_t moveType, float speed) {
    if (!serviceObject || !CanMove()) return 1;
    Vector3 cur = serviceObject->Position();
    // The extra 0.01 gives a tolerance of 0.1 units when closeDistance is 0. With closeDistance 2
    // the squared distance must be below 4.01.
    if ((pos - cur).sqrMagnitude() < closeDistance * closeDistance + 0.01f) {
        StopOnArrival(true, cur);
        return 0;
    }
    targetWayPos = pos;
    std::optional<std::vector<Vector3>> way = InternalGetMoveWay(pos);
    if (!way || way->size() < 2) {
        int32_t r = way ? 0 : 2;
        // With no usable path, pos is moved to a point reachable in a straight line. That point
        // already stands closeDistance short of the target, so a successful call leaves
        // closeDistance at 0 and it is not taken off twice. The target is passed by value, so pos
        // can also receive the result.
        if (!TryGetCanMovePos(pos, closeDistance, pos)) return 1;
        if ((pos - cur).sqrMagnitude() < closeDistance * closeDistance + 0.01f) {
            StopOnArrival(r == 0, cur);
            return r;
        }
        way = InternalGetMoveWay(pos);
        if (!way) return 3;
        if (way->size() < 2) return r == 2 ? 3 : 1;
    }
    std::vector<Vector3>& w = *way;
    // The path may end short of the wanted target, and that gap already counts towards
    // closeDistance. With closeDistance 3 and a path ending 1 unit short, 2 units remain to be
    // trimmed.
    if (closeDistance > 0) closeDistance -= Vector3::Distance(w.back(), targetWayPos);
    int32_t wayCount = int32_t(w.size());
    if (closeDistance > 0) {
        float remain = closeDistance;
        // Walks back from the end until the remaining distance is used up. With segments of 5 and
        // 1 and 2 to trim, the last takes 1, the first leaves remain at -4, and the stop point
        // lies 4 units along the first, with wayCount 2. A way shorter than the distance is not
        // trimmed.
        for (int i = wayCount - 2; i >= 0; --i) {
            float seg = Vector3::Distance(w[size_t(i)], w[size_t(i + 1)]);
            remain -= seg;
            if (remain <= 0) {
                Vector3 d = seg > 0 ? (w[size_t(i + 1)] - w[size_t(i)]) * (1.0f / seg) : Vector3::zero();
                w[size_t(i + 1)] = GameObjectBase::PickPos(w[size_t(i)] + d * (-remain));
                wayCount = i + 2;
                break;
            }
        }
    }
    // Runs after the trimming, so that only the part that will be walked is tested.
    if (DynRaycastFunc) CheckWayDynamicBlock(w, wayCount);
    if (DoMoveWay(needSync, w, wayCount, moveType, speed)) return 0;
    serviceObject->LogWarning("无法移动到目标点 {0} => {1}", {Str(cur), Str(pos)});
    return 1;
}

bool MovementComponent::MoveDirection(Vector3 dir, uint8_t moveType, float speed, float requestDistance) {
    if (!serviceObject || dir.sqrMagnitude() < 0.001f || !CanMove()) return false;
    // lastDirMoveSpeed is divided by below only when it equals speed, so this floor also keeps
    // that division away from zero.
    speed = std::max(speed, 0.0001f);
    Vector3 p = serviceObject->Position();
    dirMoveWayPoints[0] = p;
    // True while a two-point way at the same speed has a current line worth at least 0.3 seconds.
    // At speed 5 a line of 3 units lasts 0.6 seconds and passes.
    bool same = speed == lastDirMoveSpeed && wayMover->GetWayCount() == 2 &&
                wayMover->GetCurrLineLength() / lastDirMoveSpeed >= 0.3f;
    float dist = requestDistance < 0 ? 20.0f : requestDistance;
    float keep = 0;
    // 0, 0, -3, +6, -9, +12, ... degrees: the plain heading twice, then the sides in turn.
    auto heading = [](int j) -> float {
        if (j == 0) return 0;
        return j % 2 == 1 ? 3.0f * float(j - 1) : -3.0f * float(j - 1);
    };
    Vector3 unit = dir.normalized();
    int counter = 0;
    for (int j = 0;; ++j) {
        Vector3 h = Yaw(unit, heading(j));
        Vector3 r;
        ++MovesS().navQueryCount;
        bool ok = TryGetCanMovePos(p + h * dist, keep, r);
        Vector3 next = Yaw(unit, heading(j + 1));
        counter += 3;
        // The counter passes 90 in round 31, so j = 29, at +84 degrees, is the last heading that
        // can be taken.
        if (counter > 90) return false;
        // A step under 0.2 units is not worth a move, so the next heading is tried.
        if (!ok || (r - p).magnitude() < 0.2f) continue;
        // Both sides hold the heading one place after the one tried, so repeated input that
        // settles on the same j compares equal. The running way is then kept, not restarted and
        // reported again.
        if (same && std::fabs(Vector3::Dot(lastMoveDir, next) - 1.0f) < 1e-5f) return true;
        dirMoveWayPoints[1] = r;
        if (DoMoveWay(true, dirMoveWayPoints, 2, moveType, speed)) {
            lastDirMoveSpeed = speed;
            // Must follow DoMoveWay, which may go through DoStopMove and zero lastMoveDir.
            lastMoveDir = next;
            return true;
        }
    }
}

bool MovementComponent::MoveDirection2(Vector3 dir, uint8_t moveType, float speed, float requestDistance) {
    if (!serviceObject || !CanMove()) return false;
    Vector3 p = serviceObject->Position();
    dirMoveWayPoints[0] = p;
    float dist = requestDistance < 0 ? 20.0f : requestDistance;
    // The goal is kept 1.5 units short. With a unit dir and the default 20 it lies at most about
    // 18.5 away, and a request of 1.5 or less is refused by TryGetCanMovePos. Only the given
    // heading is tried, and dir is not normalised, so its length scales the distance.
    float keep = 1.5f;
    Vector3 r;
    if (!TryGetCanMovePos(p + dir * dist, keep, r)) return false;
    dirMoveWayPoints[1] = r;
    return DoMoveWay(true, dirMoveWayPoints, 2, moveType, speed);
}

bool MovementComponent::MoveServerWay(int32_t sequenceId, const Coodinate2DList& way, float speed) {
    BaseObject* o = serviceObject;
    if (!o || !wayMover) return false;
    // The local player's own move is ahead of the server, so an older number, or the same number
    // at the same speed, is ignored. Other objects follow each server way.
    if (o->IsBlongToLocalPlayer() &&
        (sequenceId < SequenceID || (sequenceId == SequenceID && wayMover->MoveSpeed == speed)))
        return false;
    bool was = IsMoving();
    DoStopMove();
    SequenceID = sequenceId;
    // An empty way acts as a stop. Its sequence number has been taken over all the same.
    if (way.empty()) return false;
    // Set before the start: a one-point way completes inside it.
    SetMoveType(MoveType::WayMove, &MovementComponent::StepWay);
    if (!wayMover->Start(o->Position(), speed, way)) {
        // Completion inside Start has already set the kind to None, so it is put back only if it
        // is still WayMove. A one-point way counts as success although nothing is left running.
        if (moveStatusType == MoveType::WayMove) SetMoveType(MoveType::None, nullptr);
        if (was) SetMoveSpeed(0);
        return way.size() == 1;
    }
    return true;
}

// The same list is cleared and handed out on each call, so its contents last only until the next
// one. A negative capacity is raised to 0, since as size_t it would be huge.
Coodinate2DList& MovementComponent::GetTempWay(int32_t capacity) {
    tempWay.clear();
    tempWay.reserve(size_t(std::max(capacity, 0)));
    return tempWay;
}

// ---- line, fast, throw and track moves ----

bool MovementComponent::StartLine(Vector3 end, float time, float accTime, bool stopped) {
    if (lineMover->Start(serviceObject->Position(), end, time, accTime)) return true;
    // The caller had already stopped a move to make room for this line. As the line did not start,
    // that stop is reported as a cancel and the speed is zeroed.
    if (stopped) {
        SendCancelMove();
        SetMoveSpeed(0);
    }
    return false;
}

void MovementComponent::ExecuteLineMover(Vector3 targetPos, float speed, float accTime) {
    if (!serviceObject || !CanMove()) return;
    speed = std::max(speed, 0.0001f);
    bool stopped = DoStopMove();
    // The mover works with a duration, so 10 units at speed 5 become 2 seconds. The target is not
    // tested against the navmesh.
    float time = Vector3::Distance(serviceObject->Position(), targetPos) / speed;
    if (!StartLine(targetPos, time, accTime, stopped)) return;
    SetMoveSpeed(speed);
    SetMoveType(MoveType::LineMove, &MovementComponent::StepLine);
}

void MovementComponent::ExecuteLineTo(Vector3 targetPos, float time) {
    if (!serviceObject || !CanMove()) return;
    time = std::max(time, 0.001f);
    bool stopped = DoStopMove();
    // Here the duration is given and the speed follows from it: 6 units in 2 seconds set a move
    // speed of 3.
    float dist = Vector3::Distance(serviceObject->Position(), targetPos);
    if (!StartLine(targetPos, time, 0, stopped)) return;
    SetMoveSpeed(dist / time);
    SetMoveType(MoveType::LineMove, &MovementComponent::StepLine);
}

bool MovementComponent::FastMove(Vector3 targetPos, float time, float targetRadius, bool turnDirection, float accTime) {
    if (!serviceObject || !CanMove()) return false;
    Vector3 end;
    if (!TryGetCanMovePos(targetPos, targetRadius, end)) return false;
    Vector3 p = serviceObject->Position();
    if (FlatSqr(targetPos, p) < 0.01f) return false;
    // An object in the air keeps a raised target height instead of being drawn down to the mesh.
    // At y 3 over a picked height of 0, with target y 2 and end y 0, the move ends at y 2.
    if (p.y - GameObjectBase::PickPos(p).y > 0.01f && targetPos.y > end.y) end.y = targetPos.y;
    if (turnDirection) LookAt(targetPos);
    bool stopped = DoStopMove();
    if (!StartLine(end, time, accTime, stopped)) return false;
    fastMoveEndPostion = end;
    // From here CanMove refuses the moves that ask it, until this one completes or is stopped. The
    // move speed is left as it was.
    SetMoveType(MoveType::FastMove, &MovementComponent::StepLine);
    return true;
}

// Asks neither CanMove nor the navmesh ray, so it can replace a running fast move and pass through
// obstacles. The unnamed radius has no effect.
bool MovementComponent::FastMoveWithOutBlock(Vector3 targetPos, float time, float, bool turnDirection, float accTime) {
    if (!serviceObject) return false;
    time = std::max(time, 0.001f);
    Vector3 p = serviceObject->Position();
    if (FlatSqr(targetPos, p) < 0.01f) return false;
    if (turnDirection) LookAt(targetPos);
    Vector3 end(targetPos.x, GameObjectBase::PickY(targetPos.x, targetPos.y, targetPos.z), targetPos.z);
    // A picked height more than 10 above the object is not climbed. From y 2, a picked 13 leaves
    // the end at y 2.
    if (end.y - p.y > 10) end.y = p.y;
    bool stopped = DoStopMove();
    if (!StartLine(end, time, accTime, stopped)) return false;
    fastMoveEndPostion = end;
    SetMoveType(MoveType::FastMove, &MovementComponent::StepLine);
    return true;
}

void MovementComponent::ExecuteParabolaMover(Vector3 targetPos, float flyHeight, float flyTime) {
    if (!serviceObject || !CanMove()) return;
    // Must come before the mover starts, since it stops each mover and clears the kind. No cancel
    // report is sent for the move it ends.
    DoStopMove();
    parabolaMover->PlayWithTime(serviceObject, targetPos, flyHeight, flyTime);
    SetMoveType(MoveType::ParabolaMove, &MovementComponent::StepParabola);
}

void MovementComponent::ExecuteTrackMover(Vector3 targetPos, float flySpeed, float flyTime) {
    if (!serviceObject || !CanMove()) return;
    DoStopMove();
    trackMover->PlayWithTime(serviceObject, targetPos, flySpeed, flyTime);
    SetMoveType(MoveType::TrackMove, &MovementComponent::StepTrack);
}

void MovementComponent::ReviseTrackMoverTargetPos(Vector3 targetPos, float) {
    if (serviceObject && trackMover) trackMover->ReviseTargetPos(serviceObject, targetPos);
}

// ---- turning ----

bool MovementComponent::TurnTo(Vector3 targetWillPos, float speed) {
    if (!serviceObject) return false;
    Vector3 d = targetWillPos - serviceObject->Position();
    // Flattened before the length test, so a target straight above or below is refused.
    d.y = 0;
    if (d.sqrMagnitude() < 0.01f) return false;
    turnToDirection = d;
    isTurnning = true;
    // The speed stays in force for later turns too, including those begun by OnWayMoveDirChange.
    angularSpeed = speed;
    return true;
}

bool MovementComponent::LookAt(Vector3 targetWillPos) {
    // A pending smooth turn is dropped first, or UpdateDirection would rotate the object away from
    // the new facing.
    isTurnning = false;
    if (!serviceObject) return false;
    Vector3 d = targetWillPos - serviceObject->Position();
    if (d.sqrMagnitude() < 0.01f) return false;
    d.y = 0;
    serviceObject->SetDirection(d);
    return true;
}

void MovementComponent::UpdateDirection() {
    engine::Transform* t = serviceObject->GetTransform();
    if (!t) {
        isTurnning = false;
        return;
    }
    Vector3 f = t->forward();
    f.y = 0;
    // Each frame covers only a fraction of the remaining angle, so the turn would creep towards
    // its goal; below 1 degree it snaps and ends.
    if (Vector3::Angle(f, turnToDirection) < 1.0f) {
        serviceObject->SetDirection(turnToDirection);
        isTurnning = false;
        return;
    }
    // With angularSpeed 10 and a frame of 0.02 seconds the fraction is 0.2, so 90 degrees left
    // become 72. The turn is quick at first and slows near the end.
    t->set_rotation(engine::Quaternion::Slerp(t->rotation(), engine::Quaternion::LookRotation(turnToDirection),
                                              angularSpeed * engine::Time::deltaTime()));
}

// ---- properties ----

Vector3 MovementComponent::Direction() const {
    // Reads the node's actual facing, so during a turn this is the heading in between and not
    // turnToDirection.
    engine::Transform* t = serviceObject ? serviceObject->GetTransform() : nullptr;
    return t ? t->forward() : Vector3::forward();
}
void MovementComponent::SetDirection(Vector3 v) {
    if (serviceObject) serviceObject->SetDirection(v);
}
Vector3 MovementComponent::Position() const { return serviceObject ? serviceObject->Position() : Vector3::zero(); }
void MovementComponent::SetPosition(Vector3 v) {
    if (serviceObject) serviceObject->SetPosition(v);
}
float MovementComponent::Angle() const { return serviceObject ? serviceObject->Angle() : 0.0f; }
void MovementComponent::SetAngle(float v) {
    if (serviceObject) serviceObject->SetAngle(v);
    // A turn still pending would rotate the object off this angle at the next Update.
    isTurnning = false;
}

// ---- reachability ----

std::optional<std::vector<Vector3>> MovementComponent::InternalGetMoveWay(Vector3 pos) {
    // The stored path is emptied before the early returns, so a failed query leaves no corners of
    // an older one.
    path.corners.clear();
    path.status = engine::NavMeshPathStatus::PathInvalid;
    if (std::isnan(pos.y) || !serviceObject) return std::nullopt;
    engine::NavMesh* mesh = engine::NavMesh::Active();
    if (!mesh) return std::nullopt;
    try {
        // Only an invalid path is refused, so one that stops short of pos is accepted and
        // MoveToPos allows for the gap. No path gives nullopt, which MoveToPos tells apart from a
        // path with fewer than two corners.
        if (!mesh->CalculatePath(serviceObject->Position(), pos, path) ||
            path.status == engine::NavMeshPathStatus::PathInvalid || path.corners.empty())
            return std::nullopt;
        return path.corners;
    } catch (const std::exception& e) {
        serviceObject->LogError("InternalGetMoveWay:{0}", {e.what()});
        return std::nullopt;
    }
}

// Finds how far the object can go in a straight line towards targetPos while staying keepDistance
// short of it. Once the ray has given a usable direction, keepDistance is set to 0, as it is then
// part of the result. A false return means there is no usable step.
bool MovementComponent::TryGetCanMovePos(Vector3 targetPos, float& keepDistance, Vector3& resultPos) {
    if (!serviceObject) return false;
    Vector3 p = serviceObject->Position();
    resultPos = p;
    float d = FlatDistance(p, targetPos);
    if (d < 0.0001f || d <= keepDistance) return false;
    Vector3 flatDir((targetPos.x - p.x) / d, 0, (targetPos.z - p.z) / d);
    // The ray runs 100 units along the heading and not just to the target, so an edge shortly
    // behind the target is seen and the 0.3 margin can be kept from it.
    Vector3 far = p + flatDir * 100.0f;
    // A dynamic obstacle pulls far in to its stop point, and the navmesh ray below then ends
    // there.
    if (DynRaycastFunc) DynRaycastFunc(p, far, far);
    Vector3 c;
    if (!Raycast(far, c)) return false;
    Vector3 u = (c - p).normalized();
    if (IsNaN(u)) return false;
    float m = std::max(FlatDistance(p, c), 0.00001f);
    float L = d - keepDistance;
    keepDistance = 0;
    // With the target 10 away and keepDistance 2, L is 8. An edge at 9 leaves it at 8, one at 8.2
    // cuts it to 7.9, and one nearer than 0.3 means no move.
    if (m > L + 0.3f) {
        // free past the target
    } else if (m >= 0.3f) {
        L = m - 0.3f;
    } else {
        resultPos = GameObjectBase::PickPos(p);
        return false;
    }
    Vector3 q = p + u * L;
    // Height follows the line to the ray's end in proportion: if that end is 10 away and 2 higher,
    // a stop at 5 starts from 1 higher. PickNavmeshYSafe must then accept the point.
    resultPos = {q.x, p.y + (c.y - p.y) / m * L, q.z};
    if (!GameObjectBase::PickNavmeshYSafe(resultPos.x, resultPos.y, resultPos.z) || IsNaN(resultPos)) {
        resultPos = serviceObject->Position();
        return false;
    }
    return true;
}

// True means that result holds a usable end point, whether or not the ray was blocked. The start
// must be found on the navmesh, while a failed pick for the target does not end the test.
bool MovementComponent::Raycast(Vector3 target, Vector3& result) {
    engine::NavMesh* mesh = engine::NavMesh::Active();
    if (!serviceObject || !mesh) return false;
    Vector3 s;
    if (!GameObjectBase::PickNavmeshPosSafe(serviceObject->Position(), s)) return false;
    Vector3 t = target;
    GameObjectBase::PickNavmeshPosSafe(target, t);
    engine::NavMeshHit hit;
    bool blocked = mesh->Raycast(s, t, hit);
    result = hit.position;
    if (blocked) {
        // The end is drawn back from the edge by a tenth of the distance, between 0.001 and 0.02.
        // A hit 0.1 away gives 0.01, and one 5 away gives 0.02.
        float back = std::clamp(0.1f * Vector3::Distance(s, hit.position), 0.001f, 0.02f);
        result = hit.position + (s - hit.position).normalized() * back;
        return true;
    }
    // An unblocked ray may leave no finite position; the start is then returned with false.
    if (!std::isfinite(result.x)) {
        result = s;
        return false;
    }
    return true;
}

bool MovementComponent::CheckWayDynamicBlock(std::vector<Vector3>& way, int32_t& wayCount) {
    if (!DynRaycastFunc || wayCount < 2) return false;
    int32_t n = std::min<int32_t>(wayCount, int32_t(way.size()));
    for (int32_t i = 1; i < n; ++i) {
        // The stop point overwrites the end of the blocked segment and the count ends there. A
        // block between points 1 and 2 gives a count of 3; later points stay in the list but are
        // no longer counted.
        if (DynRaycastFunc(way[size_t(i - 1)], way[size_t(i)], way[size_t(i)])) {
            wayCount = i + 1;
            return true;
        }
    }
    return false;
}

bool MovementComponent::CanMovePos(Vector3 targetPos, Vector3& result) {
    float keep = 0;
    return TryGetCanMovePos(targetPos, keep, result);
}

bool MovementComponent::CanMovePos(Vector3 targetPos, float targetRadius, Vector3& result) {
    // TryGetCanMovePos changes only this local copy of targetRadius, so the caller does not see it
    // become 0.
    return TryGetCanMovePos(targetPos, targetRadius, result);
}

// Tests the straight line alone. A target that can be reached only around a corner gives false,
// and dynamic obstacles are not asked about.
bool MovementComponent::IsEnablePos2Pos(Vector3 src, Vector3 target) {
    engine::NavMesh* mesh = engine::NavMesh::Active();
    if (!mesh) return false;
    src.y = GameObjectBase::PickNavmeshY(src.x, src.y, src.z);
    target.y = GameObjectBase::PickNavmeshY(target.x, target.y, target.z);
    engine::NavMeshHit hit;
    return !mesh->Raycast(src, target, hit);
}

bool MovementComponent::IsEnableArrivePos(Vector3 target) { return IsEnablePos2Pos(Position(), target); }

// ---- script surface ----

void MovementComponent::Bind(engine::ClassBuilder<MovementComponent>& b) {
    using M = MovementComponent;
    b.StaticMethod("New", [](BaseObject* obj) { return BaseComponent::Create<MovementComponent>(obj); })
        .Method("MoveToPos", &M::MoveToPos)
        .Method("MoveDirection", &M::MoveDirection)
        .Method("MoveDirection2", &M::MoveDirection2)
        .Method("MoveServerWay", &M::MoveServerWay)
        .Method("GetTempWay", [](M& m, int32_t capacity) { return m.GetTempWay(capacity); })
        .Method("ExecuteLineMover", &M::ExecuteLineMover)
        .Method("ExecuteLineTo", &M::ExecuteLineTo)
        .Method("FastMove", &M::FastMove)
        .Method("FastMoveWithOutBlock", &M::FastMoveWithOutBlock)
        .Method("ExecuteParabolaMover", &M::ExecuteParabolaMover)
        .Method("ExecuteTrackMover", &M::ExecuteTrackMover)
        .Method("ReviseTrackMoverTargetPos", &M::ReviseTrackMoverTargetPos)
        .Method("StopMove", &M::StopMove)
        .Method("StopWayMove", &M::StopWayMove)
        .Method("SendCancelMove", &M::SendCancelMove)
        .Method("LookAt", &M::LookAt)
        .Method("TurnTo", &M::TurnTo)
        .Method("StopTurnTo", &M::StopTurnTo)
        .Method("CanMove", &M::CanMove)
        .Method("IsMoving", &M::IsMoving)
        .Method("IsWayMoving", &M::IsWayMoving)
        .Method("EnableCallbackToLua", &M::EnableCallbackToLua)
        .Method("SetKeepAnimationOnMove", &M::SetKeepAnimationOnMove)
        .Method("GetWayMover", [](M& m) { return m.wayMover; })
        .Method("GetWayMoveInfo",
                [](M& m) {
                    // The call fills tempWayInfo, and the shared pointer is returned so that the
                    // script can hold it. Its contents change with the next report.
                    m.GetWayMoveInfo();
                    return m.tempWayInfo;
                })
        .Method("InternalGetMoveWay",
                [](M& m, Vector3 pos) -> engine::Variant {
                    auto way = m.InternalGetMoveWay(pos);
                    // No path becomes an empty Variant, which a script can tell from a list.
                    if (!way) return {};
                    engine::VariantList l;
                    for (const Vector3& p : *way) l.emplace_back(p);
                    return engine::Variant(std::move(l));
                })
        // `ref` arguments come in by value and go back as results: (ok, keepDistance, resultPos).
        .Method("TryGetCanMovePos",
                [](M& m, Vector3 target, float keep, float& keepOut, Vector3& result) {
                    bool ok = m.TryGetCanMovePos(target, keep, result);
                    keepOut = keep;
                    return ok;
                })
        .Method("Raycast", &M::Raycast)
        // (blocked, wayCount, the way with its stop point)
        .Method("CheckWayDynamicBlock",
                [](M& m, std::vector<Vector3> way, int32_t count, int32_t& countOut, std::vector<Vector3>& wayOut) {
                    bool blocked = m.CheckWayDynamicBlock(way, count);
                    countOut = count;
                    wayOut = std::move(way);
                    return blocked;
                })
        .Method("CanMovePos", static_cast<bool (M::*)(Vector3, Vector3&)>(&M::CanMovePos))
        .Method("CanMovePos", static_cast<bool (M::*)(Vector3, float, Vector3&)>(&M::CanMovePos))
        .Method("IsEnablePos2Pos", &M::IsEnablePos2Pos)
        .Method("IsEnableArrivePos", &M::IsEnableArrivePos)
        .Property("IdleSpeed", &M::IdleSpeed, &M::SetIdleSpeed)
        .Property("KeepAnimationOnMove", &M::KeepAnimationOnMove, &M::SetKeepAnimationOnMoveProp)
        .Property("FastMoveSpeed", &M::FastMoveSpeed)
        .Property("FastMoveEndPosition", &M::FastMoveEndPosition)
        .Property("MoveSpeed", &M::MoveSpeed, &M::SetMoveSpeed)
        .Property("Direction", &M::Direction, &M::SetDirection)
        .Property("WayPickInterval", &M::WayPickInterval, &M::SetWayPickInterval)
        .Property("Position", &M::Position, &M::SetPosition)
        .Property("TargetPos", &M::TargetPos)
        .Property("Angle", &M::Angle, &M::SetAngle)
        .Property("Moving", &M::IsMoving)
        .Property("CurDirMoveDirection", &M::CurDirMoveDirection)
        .Field("SequenceID", &M::SequenceID, engine::PropNone)
        .Property("AngularSpeed", &M::AngularSpeed, &M::SetAngularSpeed)
        .Property(
            "OnWayMove", [](M& m) { return m.onWayMoveScript; },
            [](M& m, engine::CallablePtr f) {
                // A script hook hears (object, needSync, report); the report is read at once.
                m.onWayMoveScript = f;
                // Clearing the hook must clear OnWayMove as well, so that RaiseWayMove returns
                // early instead of calling a wrapper around nothing.
                if (!f) {
                    m.OnWayMove = nullptr;
                    return;
                }
                m.OnWayMove = [f](BaseObject* o, bool needSync, WayMoveInfoProvider p) {
                    WayMoveInfo* i = p ? p() : nullptr;
                    // The report object is filled again by the next GetWayMoveInfo, so the script
                    // gets a copy it can keep.
                    std::shared_ptr<WayMoveInfo> copy = i ? std::make_shared<WayMoveInfo>(*i) : nullptr;
                    engine::Variant args[] = {engine::Variant(static_cast<const engine::Object*>(o)),
                                              engine::Variant(needSync),
                                              engine::VariantTraits<std::shared_ptr<WayMoveInfo>>::To(copy)};
                    std::vector<engine::Variant> out;
                    f->Invoke(args, out);
                };
            })
        .Property(
            "DynRaycastFunc", [](M& m) { return m.dynRaycastScript; },
            [](M& m, engine::CallablePtr f) {
                // A script test answers (blocked, stop point).
                m.dynRaycastScript = f;
                // With DynRaycastFunc empty, the movement code skips its dynamic tests and relies
                // on the navmesh alone.
                if (!f) {
                    m.DynRaycastFunc = nullptr;
                    return;
                }
                m.DynRaycastFunc = [f](Vector3 from, Vector3 to, Vector3& cross) {
                    engine::Variant args[] = {engine::Variant(from), engine::Variant(to)};
                    std::vector<engine::Variant> out;
                    f->Invoke(args, out);
                    // A script that returns nothing counts as not blocked.
                    bool blocked = !out.empty() && out[0].AsBool();
                    // cross changes only for a real Vector3, so CheckWayDynamicBlock, which passes
                    // the segment's own end here, keeps that point otherwise.
                    if (out.size() > 1 && out[1].kind() == engine::VariantKind::Vector3) cross = out[1].AsVector3();
                    return blocked;
                };
            });
}
VANTOR_DEFINE_TYPE(MovementComponent, "GameWorld::MovementComponent")

VANTOR_DEFINE_SYSTEM_TYPE(WayMoveInfo, "GameWorld::WayMoveInfo", void)
void WayMoveInfo::Bind(engine::ClassBuilder<WayMoveInfo>& b) {
    b.Field("way", &WayMoveInfo::way, engine::PropNone)
        .Field("beginIdx", &WayMoveInfo::beginIdx, engine::PropNone)
        .Field("count", &WayMoveInfo::count, engine::PropNone)
        .Field("sequenceId", &WayMoveInfo::sequenceId, engine::PropNone)
        .Field("type", &WayMoveInfo::type, engine::PropNone)
        .Field("speed", &WayMoveInfo::speed, engine::PropNone);
}

}  // namespace vantor::GameWorld
