/*
 * Computes positions frame by frame for five kinds of movement: along a list of points, along a
 * timed line, in a throw, on a track whose target can change, and in a slide that brakes to rest.
 * A Start or PlayWithTime call sets up the state, then Update must be called each frame until the
 * move ends by itself or is stopped. The way and line movers keep their own position and report it
 * through OnUpdate, while the other three write to the object they are given. Every mover marks
 * itself as not moving before it raises its stop or end callback, so IsMoving is already false
 * inside that handler.
 */
#include "world/Movers.h"

#include <algorithm>
#include <cmath>

#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Time.h"
#include "world/BaseObject.h"
#include "world/GameObjectBase.h"

namespace vantor::GameWorld {

using engine::Vector3;

namespace {
// Scripts pass times and speeds of zero or less; a floor keeps every division finite.
constexpr float kMinTime = 0.001f;
// Used where a track's duration is derived from its speed: 5 m at speed 0 becomes a finite 50,000
// s instead of a division by zero.
constexpr float kMinSpeed = 0.0001f;

Vector3 Flat(Vector3 v) { return {v.x, 0, v.z}; }
}  // namespace

// ---------------------------------------------------------------- way mover

bool WayMover::Begin(Vector3 fromPos, float speed, int beginIdx, int wayCount, bool raiseStart, Vector3 reached) {
    currPosition = fromPos;
    // This is the position the closing OnUpdate reports if no later point can be placed.
    lineTargetPosition = reached;
    // MoveNext increments the index before using it, so the point at beginIdx counts as already
    // reached. With beginIdx 0 and three points, the walk heads for points 1 and 2.
    currPointIdx = beginIdx;
    stopPointIdx = wayCount;
    // OnStart receives the raised speed, not the requested one, and fires before the first
    // OnDirChange or OnComplete.
    MoveSpeed = std::max(speed, 0.1f);
    if (raiseStart && OnStart) OnStart(MoveSpeed);
    MoveNext(currPosition, 0);
    // False can mean that the way ran out inside this very call, in which case OnComplete and the
    // last OnUpdate have already been raised.
    return IsMoving();
}

bool WayMover::Start(Vector3 fromPos, float speed, const std::vector<Vector3>& way, int beginIdx, int wayCount) {
    return ReStartImpl(fromPos, speed, way, beginIdx, wayCount, true);
}

bool WayMover::ReStart(Vector3 fromPos, float speed, const std::vector<Vector3>& way, int beginIdx, int wayCount) {
    return ReStartImpl(fromPos, speed, way, beginIdx, wayCount, false);
}

bool WayMover::ReStartImpl(Vector3 fromPos, float speed, const std::vector<Vector3>& way, int beginIdx, int wayCount,
                           bool raiseStart) {
    // Refused before any state changes, so a walk in progress simply continues.
    if (way.size() < 2) return false;
    // Keeps the copied range inside the vector: 9 for a five-point way becomes 5, and a negative
    // count becomes an empty way.
    wayCount = std::clamp(wayCount, 0, int(way.size()));
    // The way must not be the mover's own GetWayPoints vector, since assign cannot take a range
    // from the container it fills.
    wayPoints.assign(way.begin(), way.begin() + wayCount);
    wayPoints2D.clear();
    serverWay = false;
    return Begin(fromPos, speed, beginIdx, wayCount, raiseStart, fromPos);
}

bool WayMover::Start(Vector3 fromPos, float speed, const Coodinate2DList& way) {
    wayPoints.clear();
    wayPoints2D = way;
    serverWay = true;
    // Set before PickPoint runs, because a server point has no height of its own and is probed at
    // currPosition.y.
    currPosition = fromPos;
    // A one-point way has nothing after its start point: it ends on that point, not on the last
    // point of the way before.
    Vector3 end = fromPos;
    // The pick may have written to end even though it failed, so the start position is put back.
    if (way.size() == 1 && !PickPoint(0, end)) end = fromPos;
    return Begin(fromPos, speed, 0, int(way.size()), true, end);
}

// Returns false for a null server point or one PickFunc cannot place, and MoveNext then skips that
// point. Point ways always succeed, but idx must be in range.
bool WayMover::PickPoint(int idx, Vector3& pt) const {
    if (!serverWay) {
        pt = wayPoints[size_t(idx)];
        return true;
    }
    const Coodinate2DPtr& c = wayPoints2D[size_t(idx)];
    if (!c) return false;
    // Centimetres to metres: x_ 1250 and y_ -300 give x 12.5 and z -3.
    Vector3 at(float(c->x_) / 100.0f, currPosition.y, float(c->y_) / 100.0f);
    if (!PickFunc) {
        pt = at;
        return true;
    }
    return PickFunc(at, pt);
}

// Height gained per metre walked on the flat: (3, 1, 4) covers 5 m and rises 1 m, giving 0.2. A
// vector without flat length would give infinity or NaN, so it counts as level.
float WayMover::CalcYRateToDistance(Vector3 v) {
    float r = v.y / std::sqrt(v.x * v.x + v.z * v.z);
    return std::isfinite(r) ? r : 0.0f;
}

void WayMover::Halt() {
    // The index -1 is what IsMoving tests. GetWayCount also returns -1 from here on, and the point
    // lists are empty by the time a callback runs.
    currPointIdx = stopPointIdx = -1;
    currLineLength = -1;
    wayPoints.clear();
    wayPoints2D.clear();
}

// A loop, not a recursion: a long way, or one with many points the pick cannot place, walks its
// skipped and overshot points without growing the stack.
void WayMover::MoveNext(Vector3 beginPos, float distanceOffset) {
    for (;;) {
        if (++currPointIdx >= stopPointIdx) {
            Halt();
            if (OnComplete) OnComplete();
            // Arrival reports the last target itself rather than a summed position. It comes after
            // OnComplete, so listeners get one more position once the way is complete.
            if (OnUpdate) OnUpdate(lineTargetPosition);
            return;
        }
        Vector3 pt;
        if (!PickPoint(currPointIdx, pt)) continue;
        lineTargetPosition = pt;
        Vector3 flat = Flat(pt - beginPos);
        float len = flat.magnitude();
        // A NaN length would fail every later comparison, and the leg would never end.
        if (std::isnan(len)) continue;
        xzDir = len > 0 ? flat * (1.0f / len) : Vector3::zero();
        // distanceOffset is zero or the negative overshoot of the previous leg. A 5 m leg entered
        // with -0.5 has 4.5 m left; a 1.5 m leg entered with -2 leaves -0.5, so its point is
        // passed as well.
        currLineLength = len + distanceOffset;
        if (currLineLength < 0) {
            // The overshoot passes this point too; the next one is measured from the same start.
            distanceOffset = currLineLength;
            continue;
        }
        // On a long leg the first slope is taken from the ground pickInterval metres ahead, not
        // from the far end. If that pick fails the point is skipped; without a PickFunc the slope
        // runs straight to the point.
        if (pickInterval > 0 && currLineLength > pickInterval) {
            Vector3 probe;
            if (!PickFunc || !PickFunc(beginPos + xzDir * pickInterval, probe)) {
                if (PickFunc) continue;
                probe = pt;
            }
            xyzDir = probe - beginPos;
        } else {
            xyzDir = pt - beginPos;
        }
        currPickLength = pickInterval;
        yRateToDistance = CalcYRateToDistance(xyzDir);
        if (OnDirChange) OnDirChange(xzDir);
        // Carries the overshoot round the corner: with -0.5 and a slope of 0.2, the position
        // starts 0.5 m along the new leg and 0.1 m higher.
        if (distanceOffset < 0) {
            currPosition = beginPos + xzDir * (-distanceOffset);
            currPosition.y = beginPos.y + (-distanceOffset) * yRateToDistance;
        }
        return;
    }
}

void WayMover::Update() {
    if (!IsMoving()) return;
    float step = engine::Time::deltaTime() * MoveSpeed;
    currLineLength -= step;
    if (currLineLength < 0) {
        // On a frame that turns onto a new leg the position is stored but not reported. The next
        // Update adds its own step and reports the result.
        MoveNext(lineTargetPosition, currLineLength);
        return;
    }
    // xzDir has no height, so the step measures flat distance and the climb is added separately.
    // Walking speed is therefore the same uphill and on level ground.
    currPosition = currPosition + xzDir * step;
    currPosition.y += step * yRateToDistance;
    if (pickInterval > 0) {
        currPickLength -= step;
        if (currPickLength < 0) {
            Vector3 goal = lineTargetPosition;
            // With more than one interval left, the slope aims at ground ahead. Closer than that
            // it aims at the target itself, so the leg ends at the target's height.
            if (currLineLength > pickInterval) {
                goal = currPosition + xzDir * pickInterval;
                // What the pick leaves in its result is used, also when it fails.
                if (PickFunc) PickFunc(goal, goal);
            }
            xyzDir = goal - currPosition;
            currPickLength = pickInterval;
            yRateToDistance = CalcYRateToDistance(xyzDir);
        }
    }
    if (OnUpdate) OnUpdate(currPosition);
}

void WayMover::Stop() {
    if (!IsMoving()) return;
    Halt();
    if (OnStop) OnStop();
}

// Raises OnComplete like an arrival, but reports no final position: the walk ends where it stands,
// not on the last point.
void WayMover::Complete() {
    if (!IsMoving()) return;
    Halt();
    if (OnComplete) OnComplete();
}

VANTOR_DEFINE_SYSTEM_TYPE(WayMover, "GameWorld::WayMover", void)
void WayMover::Bind(engine::ClassBuilder<WayMover>& b) {
    // The GetWayPoints lambda returns by value, so the caller holds a copy that survives Halt
    // clearing the list. Fields are written directly, so the 0.1 speed floor applies only when a
    // way begins.
    b.Method("Stop", &WayMover::Stop)
        .Method("Complete", &WayMover::Complete)
        .Method("IsMoving", &WayMover::IsMoving)
        .Method("GetWayPoints", [](WayMover& m) { return m.GetWayPoints(); })
        .Method("GetWayCount", &WayMover::GetWayCount)
        .Method("GetCurrPointIdx", &WayMover::GetCurrPointIdx)
        .Method("GetCurrLineLength", &WayMover::GetCurrLineLength)
        .Field("pickInterval", &WayMover::pickInterval, engine::PropNone)
        .Field("MoveSpeed", &WayMover::MoveSpeed, engine::PropNone);
}

VANTOR_DEFINE_SYSTEM_TYPE(Coodinate2D, "GameWorld::Coodinate2D", void)
void Coodinate2D::Bind(engine::ClassBuilder<Coodinate2D>& b) {
    b.StaticMethod("New", [] { return std::make_shared<Coodinate2D>(); })
        .StaticMethod("New", [](int32_t x, int32_t y) { return std::make_shared<Coodinate2D>(x, y); })
        .Field("x_", &Coodinate2D::x_, engine::PropNone)
        .Field("y_", &Coodinate2D::y_, engine::PropNone);
}

// ---------------------------------------------------------------- line mover

bool LineMover::Start(Vector3 fromPos, Vector3 targetPos, float time, float accTime) {
    time = std::max(time, kMinTime);
    currPosition = fromPos;
    moveTargetPos = targetPos;
    moveTime = time;
    currLineLength = (targetPos - fromPos).magnitude();
    // Written as a negated comparison so that a NaN length is refused too. A refused start also
    // ends any line already running, without a callback.
    if (!(currLineLength >= 0.001f)) {
        currLineLength = -1;
        return false;
    }
    moveSpeed = currLineLength / time;
    // A NaN time passes through std::max unchanged, because its comparison is false, and is caught
    // here.
    if (std::isnan(moveSpeed)) {
        currLineLength = -1;
        return false;
    }
    moveDir = (targetPos - fromPos) * (1.0f / currLineLength);
    // The first Update measures from this moment; a leftover value from an earlier line would
    // cause a jump.
    prevFrameTime = engine::Time::time();
    if (accTime > 0.0001f) {
        currSpeed = 0;
        moveSpeedDelta = moveSpeed / accTime;
    } else {
        // Starting just above moveSpeed keeps Update out of its acceleration branch, so the speed
        // stays constant.
        currSpeed = moveSpeed + 0.0001f;
    }
    return true;
}

void LineMover::Update() {
    if (!IsMoving()) return;
    float now = engine::Time::time();
    float dt = now - prevFrameTime;
    prevFrameTime = now;
    if (currSpeed < moveSpeed) {
        moveTime -= dt;
        currSpeed += dt * moveSpeedDelta;
        // At full speed the mover recomputes its speed from what is left, making up for the slow
        // start. For 10 m in 2 s with accTime 0.5, roughly 8.75 m remain for 1.5 s, so it goes on
        // at about 5.8 instead of 5. The 0.01 s floor covers an acceleration that used up the
        // whole time.
        if (currSpeed > moveSpeed) {
            moveTime = std::max(moveTime, 0.01f);
            currSpeed = currLineLength / moveTime;
        }
    }
    // Capping the step at the remaining length makes the last one leave exactly zero, which
    // triggers the arrival below.
    float step = std::min(dt * currSpeed, currLineLength);
    currLineLength -= step;
    currPosition = currPosition + moveDir * step;
    if (currLineLength <= 0) {
        currLineLength = -1;
        // Reports the exact target, dropping accumulated rounding. Here the position comes before
        // OnComplete, the reverse of the way mover.
        if (OnUpdate) OnUpdate(moveTargetPos);
        if (OnComplete) OnComplete();
    } else if (OnUpdate) {
        OnUpdate(currPosition);
    }
}

void LineMover::Stop() {
    if (!IsMoving()) return;
    currLineLength = -1;
    if (OnStop) OnStop();
}

// ---------------------------------------------------------------- throw

bool ParabolaMover::PlayWithTime(BaseObject* obj, Vector3 target, float height, float time) {
    time = std::max(time, kMinTime);
    // Runs before the position is read, so a handler that moves the object changes where the throw
    // starts.
    if (OnPlayHandler) OnPlayHandler(obj);
    moving = true;
    Vector3 p = obj->Position();
    Vector3 f = Flat(target - p);
    float flen = f.magnitude();
    zxDir = flen > 0 ? f * (1.0f / flen) : Vector3::zero();
    nowPos = p;
    targetPos = target;
    isOnFloor = false;
    stage = 1;
    zxDistance = flen;
    moveHeight = p.y + height;
    float half = time / 2;
    yMoveTime = half;
    // From height = g * t * t / 2 over half the time: height 2 in 2 s gives 4. The fall gets its
    // own value because its drop differs: landing 1 m below the start means falling 3 m in the
    // same second, giving 6.
    gravity = 2 * height / (half * half);
    // The height in target is ignored; the mesh height at its x and z replaces it.
    targetHeight = GameObjectBase::PickNavmeshY(target.x, p.y, target.z);
    targetPos.y = targetHeight;
    down_gravity = 2 * (moveHeight - targetHeight) / (half * half);
    zxMoveSpeed = flen / time;
    return true;
}

void ParabolaMover::Update(BaseObject* obj) {
    if (!moving) return;
    float dt = engine::Time::deltaTime();
    if (zxDistance > 0) {
        zxDistance -= dt * zxMoveSpeed;
        nowPos = nowPos + zxDir * (dt * zxMoveSpeed);
    }
    if (stage == 1) {
        // Time runs down to the apex, and the value before subtraction is used, so the first frame
        // is still at the starting height.
        float t = yMoveTime;
        yMoveTime -= dt;
        nowPos.y = moveHeight - gravity * t * t / 2;
        obj->SetPosition(nowPos);
        if (yMoveTime < 0) stage = 2;
    } else if (stage == 2) {
        float t = yMoveTime;
        yMoveTime += dt;
        float y = moveHeight - down_gravity * t * t / 2;
        if (y > targetHeight) {
            obj->SetPosition({nowPos.x, y, nowPos.z});
        } else {
            // Ground can be reached while flat distance remains, and this branch then runs for
            // several frames. The flag lets OnFloorHandler fire once per throw.
            if (!isOnFloor) {
                isOnFloor = true;
                if (OnFloorHandler) OnFloorHandler(obj);
            }
            obj->SetPosition({nowPos.x, targetHeight, nowPos.z});
            // The throw ends only when both the fall and the flat distance are done. The last flat
            // step may overshoot, which the snap to targetPos corrects.
            if (zxDistance <= 0) {
                stage = 0;
                obj->SetPosition(targetPos);
                moving = false;
                if (OnEndHandler) OnEndHandler(obj);
            }
        }
    }
}

void ParabolaMover::Stop(BaseObject* obj) {
    if (!moving) return;
    moving = false;
    // Raises the same handler as a landing, but leaves the object in mid-air where it was.
    if (OnEndHandler) OnEndHandler(obj);
}

// ---------------------------------------------------------------- track

bool TrackMover::PlayWithTime(BaseObject* obj, Vector3 target, float speed, float time) {
    OnPlay(obj);
    Vector3 p = obj->Position();
    float dist = (target - p).magnitude();
    moveDir = dist > 0 ? (target - p) * (1.0f / dist) : Vector3::zero();
    nowPos = p;
    targetPos = target;
    moveTime = 0;
    // Without a time the speed is fixed: 10 m at 5 lasts 2 s. With a time the duration is fixed:
    // 10 m in 4 s moves at 2.5. lockSpeed remembers which one a later revision must keep.
    if (time <= 0) {
        moveSpeed = std::max(speed, kMinSpeed);
        totleMoveTime = dist / moveSpeed;
        lockSpeed = true;
    } else {
        totleMoveTime = time;
        moveSpeed = dist / time;
        lockSpeed = false;
    }
    return true;
}

void TrackMover::ReviseTargetPos(BaseObject* obj, Vector3 target) {
    Vector3 p = obj->Position();
    float dist = (target - p).magnitude();
    moveDir = dist > 0 ? (target - p) * (1.0f / dist) : Vector3::zero();
    targetPos = target;
    // With 1 s elapsed, a locked speed of 5 and 20 m to go give a new total of 5 s. With a fixed
    // total of 4 s, 6 m to go are spread over the remaining 3 s at speed 2.
    if (lockSpeed) {
        totleMoveTime = dist / moveSpeed + moveTime;
    } else {
        // Revised at or after its end, the move keeps a sliver of time instead of dividing by zero.
        moveSpeed = dist / std::max(totleMoveTime - moveTime, kMinTime);
    }
}

void TrackMover::Update(BaseObject* obj) {
    if (!moving) return;
    // Ends in the first frame past the last 0.05 s, so a 2 s track stops once 1.95 s are exceeded.
    // The object is not snapped to the target.
    if (moveTime > totleMoveTime - 0.05f) {
        OnMoveEnd(obj);
        return;
    }
    float dt = engine::Time::deltaTime();
    moveTime += dt;
    // Steps add up in nowPos, so a position set on the object by other code during the track is
    // overwritten.
    nowPos = nowPos + moveDir * (dt * moveSpeed);
    obj->SetPosition(nowPos);
    obj->SetDirection(moveDir);
}

void TrackMover::Stop(BaseObject* obj) {
    if (moving) OnMoveEnd(obj);
}

void TrackMover::OnPlay(BaseObject* obj) {
    moving = true;
    if (OnPlayHandler) OnPlayHandler(obj);
}

void TrackMover::OnMoveEnd(BaseObject* obj) {
    moving = false;
    if (OnEndHandler) OnEndHandler(obj);
}

// ---------------------------------------------------------------- decelerating move

bool VariableMover::PlayWithTime(BaseObject* obj, Vector3 target, float distance, float time) {
    time = std::max(time, kMinTime);
    OnPlay(obj);
    // Braking from a * time to zero covers exactly the distance: 6 m in 2 s gives a = 3 and a
    // starting speed of 6.
    a = 2 * distance / (time * time);
    Vector3 p = obj->Position();
    Vector3 f = Flat(target - p);
    float flen = f.magnitude();
    zxDir = flen > 0 ? f * (1.0f / flen) : Vector3::zero();
    nowPos = InitPos = p;
    targetPos = target;
    totleTime = time;
    moveTime = 0;
    zxDistance = 0;
    realDistance = (target - p).magnitude();
    isMoveOver = false;
    nowZxSpeed = a * time;
    return true;
}

void VariableMover::Update(BaseObject* obj) {
    if (!moving) return;
    float dt = engine::Time::deltaTime();
    moveTime += dt;
    if (moveTime > totleTime) {
        OnMoveEnd(obj);
        return;
    }
    // Having reached the target early, the object waits there; OnEndHandler still comes only when
    // the time is up.
    if (isMoveOver) return;
    float v = nowZxSpeed;
    nowZxSpeed = v - dt * a;
    // Distance covered in this frame alone under steady braking: speed 6, a = 3 and dt 0.1 give
    // 0.6 - 0.015 = 0.585 m.
    zxDistance = dt * v - dt * dt * a / 2;
    Vector3 next = obj->Position() + zxDir * zxDistance;
    // The travelled length is measured from the start to the object's actual position, so outside
    // shifts count. Reaching the target's distance snaps onto it, height included.
    if ((next - InitPos).magnitude() >= realDistance) {
        isMoveOver = true;
        obj->SetPosition(targetPos);
    } else {
        obj->SetPosition(next);
    }
}

void VariableMover::Stop(BaseObject* obj) {
    if (moving) OnMoveEnd(obj);
}

void VariableMover::OnPlay(BaseObject* obj) {
    moving = true;
    if (OnPlayHandler) OnPlayHandler(obj);
}

void VariableMover::OnMoveEnd(BaseObject* obj) {
    moving = false;
    if (OnEndHandler) OnEndHandler(obj);
}

}  // namespace vantor::GameWorld
