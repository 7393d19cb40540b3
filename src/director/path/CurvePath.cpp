/*
 * Moves and turns a transform along a list of timed points. The clock comes either from a timeline
 * clip, which calls EditorPlay, Run and EditorStop, or from Update after Play. Both ways meet in
 * OnPathUpdate, which fires the events of the points passed since lastTime, locates the current
 * segment, places the runner and then turns it. The order matters: entering a point saves the
 * facing from which the turn blends, and the turn may need the movement just made. lastTime is
 * advanced only after the update, so each step covers the interval since the one before.
 */
#include "director/path/CurvePath.h"

#include <algorithm>
#include <cmath>

#include "director/DirectorAttributes.h"
#include "director/DirectorGroup.h"
#include "engine/core/RuntimeState.h"
#include "engine/math/Mathf.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace vantor::director {

using engine::Quaternion;
using engine::Vector3;

namespace {
struct PathManagerState {
    PathManager manager;
};
engine::StateSlot<PathManagerState> pathManagerState;

// Stands in for an index out of range or an empty list entry, so callers of P can read fields
// without checking.
const PathPointData& EmptyPoint() {
    static const PathPointData empty;
    return empty;
}
}  // namespace

VANTOR_STATE(kPathManagerState, "PathManager", pathManagerState);

PathManager& PathManager::Instance() { return pathManagerState.Get("PathManager").manager; }

// The path is disabled and its object deactivated before StopFunc runs, so the callback sees it
// already stopped. A null path still reports the id.
void PathManager::Stop(int32_t id, CurvePath* path) {
    if (path) {
        path->set_enabled(false);
        if (engine::GameObject* go = path->gameObject()) go->SetActive(false);
    }
    if (StopFunc) StopFunc(id);
}

VANTOR_DEFINE_SYSTEM_TYPE(PathPointData, "PathPointData", void)
void PathPointData::Bind(engine::ClassBuilder<PathPointData>& b) {
    b.Field("applyDefault", &PathPointData::applyDefault)
        .Field("tag", &PathPointData::tag)
        .Field("startTimeSub", &PathPointData::startTimeSub)
        .Field("stayTimeSub", &PathPointData::stayTimeSub)
        .Field("position", &PathPointData::position)
        .Field("speed", &PathPointData::speed)
        .Field("pointType", &PathPointData::pointType)
        .Field("forwardType", &PathPointData::forwardType)
        .Field("target", &PathPointData::target)
        .Field("targetPos", &PathPointData::targetPos)
        .Field("smoothness", &PathPointData::smoothness)
        .Field("pathLength", &PathPointData::pathLength)
        .Field("cEvent", &PathPointData::cEvent);
}

// A Catmull-Rom segment: s = 0 gives p1, s = 1 gives p2, and the outer points only shape the
// tangents. Evenly spaced values 0, 1, 2, 3 give 1.5 at s = 0.5.
Vector3 PathUtility::GetCurvePathPosition(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, float s) {
    s = engine::Mathf::Clamp01(s);
    const float s2 = s * s, s3 = s2 * s;
    return 0.5f * (2.0f * p1 + (p2 - p0) * s + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * s2 +
                   (3.0f * p1 - p0 - 3.0f * p2 + p3) * s3);
}

// Distance covered by time t when the speed changes linearly from vb to a middle speed over the
// first half, then to ve over the second. Testing t >= T first also keeps T = 0 away from the
// divisions.
float PathUtility::VariableSpeedMoveDistance(float vb, float ve, float T, float D, float t) {
    if (t >= T) return D;
    if (D <= 0 || t <= 0) return 0;
    const float h = T / 2;
    // Chosen so that both halves add up to D. With vb = ve = 0, T = 4 and D = 8 it is 4, and the
    // distance is 1 at t = 1, 4 at t = 2 and 7 at t = 3. End speeds too high for D make it
    // negative, and the distance can then pass D before returning; the caller clamps the fraction.
    const float vm = 2 * D / T - (vb - ve) / 2 - ve;
    if (t < h) return vb * t + (vm - vb) / h * 0.5f * t * t;
    const float tau = t - h;
    return h * (vb + vm) / 2 + vm * tau + (ve - vm) / h * 0.5f * tau * tau;
}

VANTOR_DEFINE_TYPE(CurvePath, "CurvePath")
void CurvePath::Bind(engine::ClassBuilder<CurvePath>& b) {
    b.Field("ExecuteId", &CurvePath::ExecuteId_)
        .Field("pathType", &CurvePath::pathType)
        .Field("speedType", &CurvePath::speedType)
        .Field("loopType", &CurvePath::loopType)
        .Field("pathTime", &CurvePath::pathTime)
        .Field("timeScale", &CurvePath::timeScale)
        .Field("isSmoothnessBegin", &CurvePath::isSmoothnessBegin)
        .Field("target", &CurvePath::target)
        .Field("points", &CurvePath::points)
        .Field("defaultForwardType", &CurvePath::defaultForwardType)
        .Field("defaultTarget", &CurvePath::defaultTarget)
        .Field("defaultTargetPos", &CurvePath::defaultTargetPos)
        .Field("defaultSmoothness", &CurvePath::defaultSmoothness)
        .Field("initForwards", &CurvePath::initForwards)
        .Field("isPlay", &CurvePath::isPlay)
        .Field("currentTime", &CurvePath::currentTime)
        .Field("lastTime", &CurvePath::lastTime)
        .Field("prePosition", &CurvePath::prePosition)
        .Field("originalPosition", &CurvePath::originalPosition)
        .Field("originalRatation", &CurvePath::originalRatation)
        .Property("LoopType", &CurvePath::LoopType, &CurvePath::SetLoopType)
        .Property("PType", &CurvePath::PType)
        .Property("SType", &CurvePath::SType)
        .Property("Count", &CurvePath::Count)
        .Property("PathTime", &CurvePath::PathTime)
        .Property("TimeScale", &CurvePath::TimeScale)
        .Property("MoveObject", &CurvePath::MoveObject, &CurvePath::SetMoveObject)
        .Property("DefaultLookTarget", &CurvePath::DefaultLookTarget);
}

engine::Transform* CurvePath::MoveObject() const { return target ? target->To<engine::Transform>() : nullptr; }

void CurvePath::SetMoveObject(engine::Transform* t) {
    // An existing agent is changed in place. Once PathClip::Path has bound the runner, the clip
    // shares that agent and sees the new object too.
    if (!target) target = std::make_shared<CoreFoundation::UObjectAgent>();
    target->set_Object(t);
}

engine::Transform* CurvePath::DefaultLookTarget() const {
    return defaultTarget ? defaultTarget->To<engine::Transform>() : nullptr;
}

// Length of a single pass. A looping path with pathTime 10 and timeScale 0.25 takes 2.5 per pass,
// so four passes fit in pathTime.
float CurvePath::LoopDuration() const { return loopType == DirectorLoopType::Once ? pathTime : pathTime * timeScale; }

void CurvePath::SetLoopDuration(float value) {
    // The value cannot exceed pathTime. With pathTime 10, a value of 4 sets timeScale to 0.4 on a
    // looping path, but shortens pathTime itself to 4 on a Once path, so a later 8 is cut to 4.
    const float v = engine::Mathf::Clamp(value, 0.0f, std::max(pathTime, 0.0f));
    if (loopType == DirectorLoopType::Once) {
        pathTime = v;
        timeScale = 1;
    } else {
        timeScale = pathTime > 0 ? v / pathTime : 0;
    }
}

const PathPointData& CurvePath::P(int i) const {
    if (i < 0 || size_t(i) >= points.size() || !points[size_t(i)]) return EmptyPoint();
    return *points[size_t(i)];
}

void CurvePath::EditorPlay() {
    engine::Transform* runner = MoveObject();
    // A path already playing is left alone; starting again would overwrite the original placement
    // with one from the middle of the run.
    if (!runner || isPlay) return;
    isPlay = true;
    currentTime = 0;
    // Lies before time 0, so the first update counts a point at time 0 as newly passed.
    lastTime = -1;
    originalPosition = runner->position();
    originalRatation = runner->rotation();
    initForwards.clear();
}

void CurvePath::Play() {
    if (isPlay || !MoveObject()) return;
    EditorPlay();
    // Lets Update advance the clock. A path started through EditorPlay alone leaves this unset and
    // moves only when Run is called.
    selfRun_ = true;
}

// The caller owns the clock here, and a time smaller than the last one makes the update fire
// events backwards.
void CurvePath::Run(float time) {
    if (!MoveObject()) return;
    currentTime = time;
    OnPathUpdate();
    lastTime = currentTime;
}

void CurvePath::Update() {
    if (!isPlay || !selfRun_) return;
    currentTime += engine::Time::deltaTime();
    OnPathUpdate();
    lastTime = currentTime;
    // Tested after the update, so points up to pathTime have fired before the runner is put back.
    // pathTime ends looping paths as well, whatever pass they are in.
    if (currentTime > pathTime) Stop();
}

void CurvePath::EditorStop() {
    engine::Transform* runner = MoveObject();
    if (!runner || !isPlay) return;
    runner->set_position(originalPosition);
    runner->set_rotation(originalRatation);
    isPlay = false;
}

void CurvePath::Stop() {
    if (!isPlay) return;
    EditorStop();
    selfRun_ = false;
    // EditorStop returns before clearing the flag when the runner is gone, so it is cleared here
    // too.
    isPlay = false;
    PathManager::Instance().Stop(ExecuteId_, this);
}

void CurvePath::OnReverseEnter() {
    currentTime = pathTime;
    // Lies past the end, so the last point, at time pathTime, counts as passed when the clock
    // first moves backwards.
    lastTime = pathTime + 1;
}

float CurvePath::GetPathTime(float c) const {
    const float L = LoopDuration();
    // Written as a negated test so that a NaN length is caught along with zero and negative ones.
    if (!(L > 0)) return 0;
    switch (loopType) {
        case DirectorLoopType::Loop: return std::fmod(c, L);
        case DirectorLoopType::PingPong: {
            const float m = std::fmod(c, L);
            // Odd passes run backwards: with L = 4, a clock of 5 gives 3, where Loop would give 1.
            // At exactly 4 the result is 4, the turning point.
            return (int64_t(std::floor(c / L)) & 1) ? L - m : m;
        }
        default: return engine::Mathf::Clamp(c, 0.0f, pathTime);
    }
}

// Finds the last point whose start fraction is not beyond p, so the fractions must ascend; of two
// equal ones the later wins. With starts 0, 0.25, 0.6 and 1, p = 5 and L = 10 give index 1.
int CurvePath::LocatePathPoint(float p) const {
    const float L = LoopDuration();
    const float u = L > 0 ? p / L : 0;
    int result = 0;
    for (int i = 0; i < Count(); ++i) {
        if (S(i) > u) break;
        result = i;
    }
    return result;
}

// True on odd passes of a ping-pong path: with L = 4, from 4 up to 8. It reads currentTime, so it
// must be asked after the clock is set.
bool CurvePath::ReturnLeg() const {
    const float L = LoopDuration();
    return loopType == DirectorLoopType::PingPong && L > 0 && (int64_t(std::floor(currentTime / L)) & 1);
}

// Separates the first start at point 0 from a later return to it.
bool CurvePath::ClockReachedLeg() const { return currentTime >= LoopDuration(); }

// Maps a point to its slot in initForwards, giving the way back slots of its own. With four points
// the way out uses 0 to 3, and the return through 2, 1 and 0 uses 4, 5 and 6. On a loop, point 0
// reached again shares the last point's slot.
int CurvePath::SaveIndex(int i) const {
    const int n = Count();
    if (ReturnLeg()) return 2 * n - i - 2;
    if (loopType == DirectorLoopType::Loop && i == 0 && ClockReachedLeg()) return n - 1;
    return i;
}

void CurvePath::OnPathUpdate() {
    // An unchanged clock takes the backward branch, whose window is then empty, so nothing fires.
    FirePointEvents(currentTime > lastTime);
    // Looked up after the events, because a handler may have changed the runner or the points.
    engine::Transform* runner = MoveObject();
    if (!runner) return;
    // Kept from before the move, so that a RunForward facing can use the step made in this update.
    prePosition = runner->position();
    if (Count() < 2) return;
    const float p = GetPathTime(currentTime);
    const int i = LocatePathPoint(p);
    // Time measured from the segment's lower point. On a ping-pong return it counts down, because
    // p does.
    const float t = p - S(i) * LoopDuration();
    UpdateTargetPosition(i, t);
    UpdateTargetForward(i, t);
}

void CurvePath::FirePointEvents(bool forward) {
    const int n = Count();
    if (n == 0) return;
    const float L = LoopDuration();
    const bool pingPong = loopType == DirectorLoopType::PingPong, loop = loopType == DirectorLoopType::Loop;
    // Cycle k's passes in time order: point index and time.
    const float cycle = pingPong ? 2 * L : L;
    const bool cycles = (pingPong || loop) && cycle > 0;
    auto passes = [&](int64_t k, auto&& visit) {
        const float base = cycles ? float(k) * cycle : 0;
        for (int i = 0; i < n; ++i)
            if (!visit(i, base + L * S(i))) return;
        if (pingPong)
            for (int i = n - 2; i >= 1; --i)
                if (!visit(i, base + cycle - L * S(i))) return;
    };
    auto passesReversed = [&](int64_t k, auto&& visit) {
        const float base = cycles ? float(k) * cycle : 0;
        if (pingPong)
            for (int i = 1; i <= n - 2; ++i)
                if (!visit(i, base + cycle - L * S(i))) return;
        for (int i = n - 1; i >= 0; --i)
            if (!visit(i, base + L * S(i))) return;
    };
    const float lo = std::min(lastTime, currentTime), hi = std::max(lastTime, currentTime);
    // The lower bound of 0 absorbs the starting lastTime of -1, which would otherwise give cycle
    // -1.
    const int64_t first = cycles ? std::max<int64_t>(0, int64_t(std::floor(lo / cycle))) : 0;
    const int64_t last = cycles ? std::max<int64_t>(0, int64_t(std::floor(hi / cycle))) : 0;
    // Going forward a point fires when its time is after lastTime and no later than currentTime;
    // going backward the included end is again currentTime. A point landed on therefore fires
    // once, and the next step in the same direction skips it.
    if (forward) {
        for (int64_t k = first; k <= last; ++k) {
            // Cycles strictly between the first and last lie wholly inside the window and need no
            // time tests.
            if (k != first && k != last) {
                passes(k, [&](int i, float) { return OnEnterPoint(i, true), true; });
                continue;
            }
            passes(k, [&](int i, float at) {
                // Visits come in time order, so the first one beyond the clock ends the walk.
                if (at > currentTime) return false;
                if (at > lastTime) OnEnterPoint(i, true);
                return true;
            });
        }
    } else {
        for (int64_t k = last; k >= first; --k) {
            if (k != first && k != last) {
                if (loop) {
                    for (int i = n - 1; i >= 1; --i) OnEnterPoint(i, false);
                } else {
                    passesReversed(k, [&](int i, float) { return OnEnterPoint(i, false), true; });
                }
                continue;
            }
            passesReversed(k, [&](int i, float at) {
                if (at < currentTime) return false;
                if (at < lastTime) OnEnterPoint(i, false);
                return true;
            });
        }
    }
}

void CurvePath::OnEnterPoint(int i, bool forward) {
    if (size_t(i) >= points.size()) return;
    // Held while it runs: the handler may drop the point from the list.
    if (const Point keep = points[size_t(i)]; keep && keep->cEvent) std::shared_ptr(keep->cEvent)->Dispatch();
    // Only forward entry saves a facing; UpdateTargetForward falls back to the runner's rotation
    // when a slot is absent.
    if (!forward) return;
    engine::Transform* runner = MoveObject();
    if (!runner) return;
    Vector3 f = runner->forward();
    Quaternion rotation;
    // A point reached from another starts its turn from the facing the earlier segment should have
    // ended with, which does not depend on where the last frame fell. The first start uses the
    // runner's original rotation or the point's own direction instead.
    if (i != 0 || ClockReachedLeg()) {
        PredictEndDirection(i, f);
        rotation = Quaternion::LookRotation(f);
    } else if (pathType == PathType::RelativePath || isSmoothnessBegin) {
        rotation = originalRatation;
    } else {
        TargetDirection(P(0), f);
        rotation = Quaternion::LookRotation(f);
    }
    const int at = SaveIndex(i);
    if (at < 0) return;
    // Appending relies on points being entered in order from slot 0, so that the next free
    // position is the slot wanted.
    if (size_t(at) < initForwards.size()) initForwards[size_t(at)] = rotation;
    else initForwards.push_back(rotation);
}

// Returns the point the runner came from, or -1 when there is none, as at the first start. With
// four ping-pong points, point 1 comes from 0 on the way out and from 2 on the way back.
int CurvePath::PreviousPoint(int i) const {
    const int n = Count();
    if (i < 0 || i >= n || (i == 0 && !ClockReachedLeg())) return -1;
    int pr;
    switch (loopType) {
        case DirectorLoopType::PingPong:
            if (ReturnLeg()) pr = i == n - 1 ? i - 1 : i + 1;
            else pr = i == 0 ? 1 : i - 1;
            break;
        // Skips the last point, which lies in the same place as point 0 and would give a segment
        // of no length.
        case DirectorLoopType::Loop: pr = i == 0 ? n - 2 : i - 1; break;
        default: pr = i - 1;
    }
    return pr >= 0 && pr < n ? pr : -1;
}

// Returns -1 at the end of a Once path and at point 0 on a ping-pong return, and the caller then
// leaves the facing unchanged.
int CurvePath::NextPoint(int i) const {
    const int n = Count();
    if (i < 0 || i >= n) return -1;
    int nx;
    switch (loopType) {
        case DirectorLoopType::PingPong:
            if (ReturnLeg()) nx = i - 1;
            else nx = i == n - 1 ? i - 1 : i + 1;
            break;
        case DirectorLoopType::Loop: nx = (i + 1) % n; break;
        default: nx = i + 1;
    }
    return nx >= 0 && nx < n ? nx : -1;
}

namespace {
// The four facing settings in force, taken together from the point or from the path's defaults.
// The target is borrowed, so the struct must not outlive the path or its points.
struct Facing {
    RunForwardType type;
    CoreFoundation::UObjectAgent* target;
    Vector3 targetPos;
    float smoothness;
};
}  // namespace

static Facing FacingOf(const CurvePath& path, const PathPointData& q) {
    if (q.applyDefault)
        return {path.defaultForwardType, path.defaultTarget.get(), path.defaultTargetPos, path.defaultSmoothness};
    return {q.forwardType, q.target.get(), q.targetPos, q.smoothness};
}

static engine::Transform* LookTarget(CoreFoundation::UObjectAgent* a) {
    return a ? a->To<engine::Transform>() : nullptr;
}

// On entry f holds a fallback that survives when a target or runner cannot be resolved. Look-at
// directions are measured from the point's position, not from the runner.
void CurvePath::TargetDirection(const PathPointData& q, Vector3& f) const {
    const Facing r = FacingOf(*this, q);
    switch (r.type) {
        case RunForwardType::LookAtPosition: f = r.targetPos - q.position; break;
        case RunForwardType::FixedDirection: f = r.targetPos; break;
        case RunForwardType::RunForward:
            if (engine::Transform* runner = MoveObject()) f = runner->position() - prePosition;
            break;
        case RunForwardType::LookAtTarget:
            if (engine::Transform* t = LookTarget(r.target)) f = t->position() - q.position;
            break;
        case RunForwardType::TargetForward:
            if (engine::Transform* t = LookTarget(r.target)) f = t->forward();
            break;
        default: break;
    }
    f = f.normalized();
}

// Uses the previous point's settings, measured at point i, because they govern the segment that
// ends there. Without a previous point f stays as passed in.
void CurvePath::PredictEndDirection(int i, Vector3& f) const {
    const int pr = PreviousPoint(i);
    if (pr < 0) return;
    const PathPointData& prev = P(pr);
    const PathPointData& at = P(i);
    const Facing r = FacingOf(*this, prev);
    switch (r.type) {
        case RunForwardType::LookAtPosition: f = r.targetPos - at.position; break;
        case RunForwardType::FixedDirection: f = r.targetPos; break;
        case RunForwardType::LookAtTarget:
            if (engine::Transform* t = LookTarget(r.target)) f = t->position() - at.position;
            break;
        case RunForwardType::TargetForward:
            if (engine::Transform* t = LookTarget(r.target)) f = t->forward();
            break;
        case RunForwardType::RunForward:
            if (prev.pointType == PointType::Liner) {
                // Takes the last hundredth of the line as the heading: from 0 to 10 it is 10 - 9.9
                // = 0.1, which still points along the travel once normalised.
                f = at.position - Vector3::Lerp(prev.position, at.position, 0.99f);
            } else {
                Vector3 p0, p1, p2, p3;
                GetParamer(i, p0, p1, p2, p3);
                f = at.position - PathUtility::GetCurvePathPosition(p0, p1, p2, p3, 0.99f);
            }
            break;
        default: break;
    }
    f = f.normalized();
}

void CurvePath::GetParamer(int i, Vector3& p0, Vector3& p1, Vector3& p2, Vector3& p3) const {
    const int n = Count();
    if (n < 2) {
        // With fewer than two points all four controls coincide, so the curve stays in one place.
        p0 = p1 = p2 = p3 = n == 1 ? P(0).position : Vector3();
        return;
    }
    i = std::clamp(i, 0, n - 2);
    auto at = [&](int k) { return P(k).position; };
    p1 = at(i);
    if (loopType == DirectorLoopType::Loop) {
        // The last point is the same place as the first.
        p0 = i == 0 ? at(n - 2) : at(i - 1);
        // With five loop points, where 4 repeats 0, segment 3 runs from point 3 to 0 with 1 as its
        // outer control, and segment 2 has 0 as its outer control.
        if (i == n - 2) {
            p2 = at(0);
            p3 = at(1);
        } else if (i == n - 3) {
            p2 = at(i + 1);
            p3 = at(0);
        } else {
            p2 = at(i + 1);
            p3 = at(i + 2);
        }
    } else {
        p0 = i == 0 ? at(1) : at(i - 1);
        p2 = at(i + 1);
        // Past an open end the outer control continues the last step: values 6 and 10 give 14.
        p3 = i + 2 > n - 1 ? 2.0f * at(n - 1) - at(n - 2) : at(i + 2);
    }
}

// Relies on OnPathUpdate having checked the runner. At the last point there is no segment left,
// and the runner stays where it is.
void CurvePath::UpdateTargetPosition(int i, float t) {
    const int n = Count();
    if (i >= n - 1) return;
    engine::Transform* runner = MoveObject();
    const PathPointData& a = P(i);
    const PathPointData& b = (loopType == DirectorLoopType::Loop && i == n - 2) ? P(0) : P(i + 1);
    const float L = LoopDuration();
    // Travel time without the stay. With starts 0.2 and 0.6, a stay of 0.1 and L = 10, the runner
    // moves for 3 s and waits at the next point for 1 s, held there by the clamp on u.
    const float M = (S(i + 1) - S(i) - a.stayTimeSub) * L;
    const bool fromStart = i == 0 && isSmoothnessBegin;
    // Remains 1 when there is no travel time or no usable length, which puts the runner at the
    // segment's end.
    float u = 1;
    if (M > 0) {
        if (speedType == SpeedType::FreeSpeed) {
            u = t / M;
        } else if (a.pathLength > 0) {
            const float D = fromStart ? Vector3::Distance(originalPosition, b.position) : a.pathLength;
            u = PathUtility::VariableSpeedMoveDistance(a.speed, b.speed, M, D, t) / a.pathLength;
        }
    }
    u = engine::Mathf::Clamp01(u);
    const Vector3 start = fromStart && pathType == PathType::AbsolutePath ? originalPosition : a.position;
    Vector3 point;
    if (a.pointType == PointType::Liner) {
        point = Vector3::Lerp(start, b.position, u);
    } else {
        Vector3 p0, p1, p2, p3;
        GetParamer(i, p0, p1, p2, p3);
        point = PathUtility::GetCurvePathPosition(p0, start, p2, p3, u);
    }
    // Points act as offsets from the first one, turned by the starting rotation: with P(0) at x =
    // 1, a point at x = 3 lies 2 along the runner's original x axis.
    if (pathType == PathType::RelativePath) point = originalPosition + originalRatation * (point - P(0).position);
    runner->set_position(point);
}

void CurvePath::UpdateTargetForward(int i, float t) {
    const bool back = ReturnLeg();
    // The segment was found by its lower index, but on the way back the runner leaves its upper
    // point. Exactly at the turn this runs past the list and the facing is left alone.
    if (back) i = i + 1;
    if (i < 0 || i >= Count()) return;
    const int nx = NextPoint(i);
    if (nx < 0) return;
    engine::Transform* runner = MoveObject();
    const PathPointData& q = P(i);
    Vector3 f = runner->forward();
    TargetDirection(q, f);
    const Quaternion goal = Quaternion::LookRotation(f, Vector3::up());
    // Without a saved facing (entered backwards or inside a segment) the blend starts from where
    // the runner faces now.
    const int at = SaveIndex(i);
    const Quaternion start =
        at >= 0 && size_t(at) < initForwards.size() ? initForwards[size_t(at)] : runner->rotation();
    const float L = LoopDuration();
    const float sm = FacingOf(*this, q).smoothness;
    float w = 1;
    if (back) {
        const float M = (S(i) - S(nx) - q.stayTimeSub) * L;
        // On the way back t falls towards 0, so elapsed travel is M - t. With M = 4 and smoothness
        // 0.5, t = 3 gives a weight of 0.5 and t = 2 completes the turn.
        if (M * sm > 0) w = (M - t) / (M * sm);
    } else {
        // Smoothness is the share of the travel time spent turning: 4 s at 0.5 finishes after 2 s.
        // With 0 the weight stays 1 and the runner turns at once.
        const float d = (S(nx) - S(i) - q.stayTimeSub) * L * sm;
        if (d > 0) w = t / d;
    }
    runner->set_rotation(Quaternion::Lerp(start, goal, engine::Mathf::Clamp01(w)));
}

VANTOR_DEFINE_TYPE(PathClip, "PathClip")
void PathClip::Bind(engine::ClassBuilder<PathClip>& b) {
    b.AddAttribute(std::make_shared<DirectorGraphAttribute>(
        "Path", std::vector<const engine::TypeInfo*>{&PathTrack::StaticType()}));
    b.Field("targetObject", &PathClip::targetObject);
}

CurvePath* PathClip::Path(bool bindRunner) {
    CurvePath* p = path;
    if (!p && go) p = go->GetComponent<CurvePath>();
    // Shares the clip's agent with the path. EditorPlay, EditorStop and Run do nothing without a
    // runner, so it must be bound before they are called.
    if (p && bindRunner) p->target = targetObject;
    return p;
}

void PathClip::OnCaching() {
    // Stores the runner's placement before the clip moves it; OnRestoring puts it back through
    // EditorStop.
    if (CurvePath* p = Path(true)) p->EditorPlay();
}

void PathClip::OnStay(float selfTime) {
    // Skips rebinding, as OnCaching and OnReverseEnter have already passed the runner on.
    if (CurvePath* p = Path(false)) p->Run(selfTime);
}

void PathClip::OnReverseEnter() {
    if (CurvePath* p = Path(true)) p->OnReverseEnter();
}

void PathClip::OnRestoring() {
    if (CurvePath* p = Path(true)) p->EditorStop();
}

void PathClip::OnOptimize() {
    // Caches the component so that Path need not search the object on each OnStay.
    if (go) path = go->GetComponent<CurvePath>();
    DirectorScaleableClip::OnOptimize();
}

VANTOR_DEFINE_TYPE(PathTrack, "PathTrack")
void PathTrack::Bind(engine::ClassBuilder<PathTrack>& b) {
    b.AddAttribute(std::make_shared<DirectorContainerAttribute>(
        "Path Track", std::vector<const engine::TypeInfo*>{&DirectorGlobalGroup::StaticType()}));
}

}  // namespace vantor::director
