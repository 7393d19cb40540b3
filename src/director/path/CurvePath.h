#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "director/DirectorClip.h"
#include "director/DirectorTrack.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Behaviour.h"
#include "variables/UEventAgent.h"
#include "variables/UObjectAgent.h"

namespace vantor::director {

enum class PathType : int32_t { RelativePath = 0, AbsolutePath = 1 };
enum class SpeedType : int32_t { DesignatedSpeed = 0, FreeSpeed = 1 };
// Any value other than Liner is a curve.
enum class PointType : int32_t { Liner = 1, Curve = 2 };
enum class RunForwardType : int32_t {
    LookAtPosition = 0,
    FixedDirection = 1,
    RunForward = 2,
    LookAtTarget = 3,
    TargetForward = 4
};

// One authored point; the segment that starts here takes its shape, rest and facing rule.
class PathPointData {
    VANTOR_SYSTEM_TYPE(PathPointData)
public:
    virtual ~PathPointData() = default;
    bool applyDefault = false;
    std::string tag;
    float startTimeSub = 1;
    float stayTimeSub = 0;
    engine::Vector3 position;
    float speed = 0;
    PointType pointType = PointType::Liner;
    RunForwardType forwardType = RunForwardType::LookAtPosition;
    std::shared_ptr<CoreFoundation::UObjectAgent> target = std::make_shared<CoreFoundation::UObjectAgent>();
    engine::Vector3 targetPos;
    float smoothness = 0.3f;
    float pathLength = 0;
    std::shared_ptr<CoreFoundation::UEventAgent> cEvent = std::make_shared<CoreFoundation::UEventAgent>();
};

struct PathUtility {
    // Uniform Catmull-Rom point from p1 (s = 0) to p2 (s = 1); s is limited to 0..1.
    static engine::Vector3 GetCurvePathPosition(engine::Vector3 p0, engine::Vector3 p1, engine::Vector3 p2,
                                                engine::Vector3 p3, float s);
    // Distance covered after t of T when the speed rises linearly from vb to a peak at T/2 and
    // then changes linearly to ve, the peak chosen so that the whole move covers D.
    static float VariableSpeedMoveDistance(float vb, float ve, float T, float D, float t);
};

class CurvePath;

// Told when a self-running path stops; one per runtime.
class PathManager {
public:
    using ExcuteFunc = std::function<void(int32_t)>;
    ExcuteFunc StopFunc;
    std::string finder = "UOAActorFinder";

    static PathManager& Instance();
    // Switches the path off (component disabled, node inactive), then calls StopFunc(id) if set.
    void Stop(int32_t id, CurvePath* path);
    void GetStopPathFunc() {}
};

// Moves its runner (the transform `target` names) along `points`, by itself after Play() or at
// the times a PathClip hands it.
class CurvePath : public engine::Behaviour {
    VANTOR_OBJECT(CurvePath, engine::Behaviour)
public:
    using Point = std::shared_ptr<PathPointData>;

    // Authored.
    int32_t ExecuteId_ = 0;
    PathType pathType = PathType::RelativePath;
    SpeedType speedType = SpeedType::FreeSpeed;
    DirectorLoopType loopType = DirectorLoopType::Once;
    float pathTime = 1;
    float timeScale = 1;
    bool isSmoothnessBegin = false;
    std::shared_ptr<CoreFoundation::UObjectAgent> target = std::make_shared<CoreFoundation::UObjectAgent>();
    std::vector<Point> points;
    RunForwardType defaultForwardType = RunForwardType::LookAtPosition;
    std::shared_ptr<CoreFoundation::UObjectAgent> defaultTarget = std::make_shared<CoreFoundation::UObjectAgent>();
    engine::Vector3 defaultTargetPos;
    float defaultSmoothness = 1;
    // Run state.
    std::vector<engine::Quaternion> initForwards;
    bool isPlay = false;
    float currentTime = 0, lastTime = 0;
    engine::Vector3 prePosition, originalPosition;
    engine::Quaternion originalRatation = engine::Quaternion::identity();

    DirectorLoopType LoopType() const { return loopType; }
    void SetLoopType(DirectorLoopType t) { loopType = t; }
    PathType PType() const { return pathType; }
    SpeedType SType() const { return speedType; }
    const std::vector<Point>& Points() const { return points; }
    int Count() const { return int(points.size()); }
    float PathTime() const { return pathTime; }
    float TimeScale() const { return timeScale; }
    engine::Transform* MoveObject() const;
    void SetMoveObject(engine::Transform* t);
    engine::Transform* DefaultLookTarget() const;
    int32_t ExecuteId() const { return ExecuteId_; }
    void SetExecuteId(int32_t id) { ExecuteId_ = id; }
    // The leg length L.
    float LoopDuration() const;
    void SetLoopDuration(float value);
    // Playing by itself: only Play() starts the per-frame run, so a timeline that drives the path
    // through EditorPlay and Run is never advanced a second time by the frame loop.
    bool IsSelfRunning() const { return selfRun_; }

    void EditorPlay();
    void Play();
    void Run(float time);
    void EditorStop();
    void Stop();
    void OnReverseEnter();

    // The path maths, public for tools and tests.
    float GetPathTime(float clock) const;
    int LocatePathPoint(float pathTime) const;
    void GetParamer(int i, engine::Vector3& p0, engine::Vector3& p1, engine::Vector3& p2, engine::Vector3& p3) const;
    // The save index of point i's facing at the current clock.
    int SaveIndex(int i) const;

protected:
    void Update() override;

private:
    bool ReturnLeg() const;
    bool ClockReachedLeg() const;
    void OnPathUpdate();
    void FirePointEvents(bool forward);
    void OnEnterPoint(int i, bool forward);
    int PreviousPoint(int i) const;
    int NextPoint(int i) const;
    void TargetDirection(const PathPointData& q, engine::Vector3& f) const;
    void PredictEndDirection(int i, engine::Vector3& f) const;
    void UpdateTargetPosition(int i, float t);
    void UpdateTargetForward(int i, float t);
    // Bounds-checked: a point event's handler may edit the list while it is scanned.
    float S(int i) const {
        return i >= 0 && size_t(i) < points.size() && points[size_t(i)] ? points[size_t(i)]->startTimeSub : 0;
    }
    const PathPointData& P(int i) const;

    bool selfRun_ = false;
};

// Hands the CurvePath on its own node the clip's self time while inside.
class PathClip : public DirectorScaleableClip {
    VANTOR_OBJECT(PathClip, DirectorScaleableClip)
public:
    std::shared_ptr<CoreFoundation::UObjectAgent> targetObject = std::make_shared<CoreFoundation::UObjectAgent>();
    CurvePath* path = nullptr;

    void OnCaching() override;
    void OnStay(float selfTime) override;
    void OnReverseEnter() override;
    void OnRestoring() override;
    void OnOptimize() override;

private:
    CurvePath* Path(bool bindRunner);
};

class PathTrack : public DirectorTrack {
    VANTOR_OBJECT(PathTrack, DirectorTrack)
};

}  // namespace vantor::director

VANTOR_ENUM_TYPE(vantor::director::PathType, "CurvePath.PathType",
                 {{"RelativePath", vantor::director::PathType::RelativePath},
                  {"AbsolutePath", vantor::director::PathType::AbsolutePath}})
VANTOR_ENUM_TYPE(vantor::director::SpeedType, "CurvePath.SpeedType",
                 {{"DesignatedSpeed", vantor::director::SpeedType::DesignatedSpeed},
                  {"FreeSpeed", vantor::director::SpeedType::FreeSpeed}})
VANTOR_ENUM_TYPE(vantor::director::PointType, "CurvePath.PointType",
                 {{"Liner", vantor::director::PointType::Liner}, {"Curve", vantor::director::PointType::Curve}})
VANTOR_ENUM_TYPE(vantor::director::RunForwardType, "CurvePath.RunForwardType",
                 {{"LookAtPosition", vantor::director::RunForwardType::LookAtPosition},
                  {"FixedDirection", vantor::director::RunForwardType::FixedDirection},
                  {"RunForward", vantor::director::RunForwardType::RunForward},
                  {"LookAtTarget", vantor::director::RunForwardType::LookAtTarget},
                  {"TargetForward", vantor::director::RunForwardType::TargetForward}})
