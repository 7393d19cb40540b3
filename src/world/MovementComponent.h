/*
 * Holds one mover for each way of travelling (a way of points, a timed straight line, a throw, a
 * track) and a single member function pointer that can name only one of their step functions at a
 * time. Way and line movers hand positions back through callbacks, while throw and track movers
 * are given the object and place it themselves. The movers are held by pointer and can be absent:
 * the inline getters test for that and fall back to false or 0, but the step functions do not. A
 * step function may therefore be selected only once its mover exists.
 */
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Callable.h"
#include "engine/core/TypeRegistry.h"
#include "engine/navmesh/NavMesh.h"
#include "engine/script/LuaRef.h"
#include "world/BaseComponent.h"
#include "world/DynamicBlocks.h"
#include "world/Movers.h"
#include "world/WorldPeers.h"

namespace vantor::GameWorld {

// The numbers are explicit and the names are registered again at the end of the header, so a new
// kind of move needs an entry in both places. None matches the state in which no step function is
// set.
enum class MoveType : int32_t { None = 0, WayMove = 1, FastMove = 2, LineMove = 3, ParabolaMove = 4, TrackMove = 5 };

// The MOVEMENT slot: moves its object over the navigation mesh and through the air, one kind of
// move at a time, turns it smoothly, reports the local player's way moves to the registry and
// tells the scripts ("ObjectInterface") when a move starts, ends or changes speed.
class MovementComponent : public BaseComponent, public IMovementHooks {
    VANTOR_OBJECT(MovementComponent, BaseComponent)
public:
    using Vector3 = engine::Vector3;

    explicit MovementComponent(BaseObject* obj);
    ~MovementComponent() override;

    void ShutDown() override;
    void Reset() override;
    void Update() override;
    void OnReuse() override;
    void DoInit() override;
    virtual void OnTrackMoveComplete(BaseObject* obj);
    virtual void OnParabolaMoveComplete(BaseObject* obj);
    // The handler is taken by value and moved in, replacing the previous one. There is one
    // listener at a time, and an empty function removes it.
    void SetOnWayMove(OnWayMoveHandler handler) override { OnWayMove = std::move(handler); }

    OnWayMoveHandler OnWayMove;
    RaycastHandler DynRaycastFunc;

    // ---- commands ----
    // 0 moving or already there, 1 cannot move, 2 no path and already at the nearest reachable
    // point, 3 no path to the nearest reachable point.
    int32_t MoveToPos(bool needSync, Vector3 pos, float closeDistance, uint8_t moveType, float speed);
    bool MoveDirection(Vector3 dir, uint8_t moveType, float speed, float requestDistance);
    bool MoveDirection2(Vector3 dir, uint8_t moveType, float speed, float requestDistance);
    bool MoveServerWay(int32_t sequenceId, const Coodinate2DList& way, float speed);
    Coodinate2DList& GetTempWay(int32_t capacity);
    void ExecuteLineMover(Vector3 targetPos, float speed, float accTime);
    void ExecuteLineTo(Vector3 targetPos, float time);
    bool FastMove(Vector3 targetPos, float time, float targetRadius, bool turnDirection, float accTime);
    bool FastMoveWithOutBlock(Vector3 targetPos, float time, float targetRadius, bool turnDirection, float accTime);
    void ExecuteParabolaMover(Vector3 targetPos, float flyHeight, float flyTime);
    void ExecuteTrackMover(Vector3 targetPos, float flySpeed, float flyTime);
    void ReviseTrackMoverTargetPos(Vector3 targetPos, float defaut_height);
    void StopMove(bool stopOnly);
    void StopWayMove(bool stopOnly);
    void SendCancelMove();
    bool LookAt(Vector3 targetWillPos);
    bool TurnTo(Vector3 targetWillPos, float angularSpeed);
    // Clears just the flag. turnToDirection keeps its last value, so CurDirMoveDirection still
    // returns the old heading after a turn is stopped.
    void StopTurnTo() { isTurnning = false; }
    bool CanMove() const;
    bool IsMoving() const;
    bool IsWayMoving() const { return wayMover && wayMover->IsMoving(); }
    void EnableCallbackToLua(bool enable) { enableCallbackToLua = enable; }
    bool SetKeepAnimationOnMove(bool keep);
    WayMover* GetWayMover() const { return wayMover.get(); }
    WayMoveInfo* GetWayMoveInfo();

    // ---- reachability ----
    // Corner points of a mesh path (complete or partial) from the object to pos; none without one.
    std::optional<std::vector<Vector3>> InternalGetMoveWay(Vector3 pos);
    // The farthest point the object can walk to toward targetPos, keepDistance short of it.
    bool TryGetCanMovePos(Vector3 targetPos, float& keepDistance, Vector3& resultPos);
    bool Raycast(Vector3 target, Vector3& result);
    // Cuts the way at its first dynamic block (wayCount = points in use).
    bool CheckWayDynamicBlock(std::vector<Vector3>& way, int32_t& wayCount);
    bool CanMovePos(Vector3 targetPos, Vector3& result);
    bool CanMovePos(Vector3 targetPos, float targetRadius, Vector3& result);
    bool IsEnablePos2Pos(Vector3 src, Vector3 target);
    bool IsEnableArrivePos(Vector3 target);

    // ---- properties ----
    float IdleSpeed() const { return idleSpeed; }
    void SetIdleSpeed(float v) { idleSpeed = v; }
    bool KeepAnimationOnMove() const { return keepAnimationOnMove; }
    void SetKeepAnimationOnMoveProp(bool v) { keepAnimationOnMove = v; }
    // This is line length divided by move time, not the momentary speed: 10 m in 2 s reads 5 even
    // while the mover is still accelerating from rest. The value stays readable after the line has
    // ended, so it does not show that a move is running.
    float FastMoveSpeed() const { return lineMover ? lineMover->GetMoveSpeed() : 0; }
    Vector3 FastMoveEndPosition() const { return fastMoveEndPostion; }
    float MoveSpeed() const { return moveSpeed; }
    void SetMoveSpeed(float v);
    Vector3 Direction() const;
    void SetDirection(Vector3 v);
    float WayPickInterval() const { return wayMover ? wayMover->pickInterval : 0; }
    // Without a way mover the value is dropped, and the getter goes on returning 0. Zero or less
    // switches the periodic slope measuring off, so each leg keeps the slope found at its start.
    void SetWayPickInterval(float v) {
        if (wayMover) wayMover->pickInterval = v;
    }
    Vector3 Position() const;
    void SetPosition(Vector3 v);
    Vector3 TargetPos() const { return targetWayPos; }
    float Angle() const;
    void SetAngle(float v);
    Vector3 CurDirMoveDirection() const { return turnToDirection; }
    int32_t SequenceID = 0;
    float AngularSpeed() const { return angularSpeed; }
    void SetAngularSpeed(float v) { angularSpeed = v; }
    MoveType MoveStatus() const { return moveStatusType; }

    // Mesh queries made by direction moves (benchmarks and tests).
    static uint64_t navQueryCount();

private:
    using MoverStep = void (MovementComponent::*)();
    // The kind and the step must belong to the same mover, because the step functions below
    // dereference their mover without a null check.
    void SetMoveType(MoveType type, MoverStep step);
    bool DoStopMove();
    void OnMoveComplete();
    void OnLineMoveComplete();
    bool DoMoveWay(bool needSync, const std::vector<Vector3>& wayPoints, int32_t wayCount, uint8_t moveType,
                   float speed);
    void OnWayMoveStart(float speed);
    void OnWayMoveDirChange(Vector3 dir);
    void OnMoveUpdatePos(Vector3 pos);
    void UpdateDirection();
    void StopOnArrival(bool complete, Vector3 cur);
    bool StartLine(Vector3 end, float time, float accTime, bool stopped);
    void RaiseWayMove(bool needSync);
    void CallScript(const engine::LuaFunctionPtr& f) const;
    void StepWay() { wayMover->Update(); }
    void StepLine() { lineMover->Update(); }
    // Needs serviceObject because the throw reads and writes the object's position directly. The
    // way and line steps take no object, as their movers only report positions through OnUpdate.
    void StepParabola() { parabolaMover->Update(serviceObject); }
    void StepTrack() { trackMover->Update(serviceObject); }

    Vector3 fastMoveEndPostion;
    bool keepAnimationOnMove = false;
    bool enableCallbackToLua = false;
    std::shared_ptr<WayMoveInfo> tempWayInfo;
    Coodinate2DList tempWay;
    // Created with two elements because WayMover refuses a point vector with fewer than two: one
    // for the start and one for the end of a single leg.
    std::vector<Vector3> dirMoveWayPoints = std::vector<Vector3>(2);
    std::unique_ptr<LineMover> lineMover;
    std::unique_ptr<ParabolaMover> parabolaMover;
    // A newly built throw or track mover reads as moving before its first play, so IsMoving on
    // either does not prove that a move was started.
    std::unique_ptr<TrackMover> trackMover;
    // Another shared_ptr copy can keep the mover alive after this component lets go of it, so
    // whatever its callbacks capture must live as long or be detached first.
    std::shared_ptr<WayMover> wayMover;  // shared with the scripts (GetWayMover)
    engine::CallablePtr onWayMoveScript, dynRaycastScript;
    uint8_t wayMoveType = 0;
    float idleSpeed = 0;
    float moveSpeed = 0;
    float angularSpeed = 8;
    Vector3 targetWayPos;
    Vector3 turnToDirection;
    bool isTurnning = false;
    Vector3 lastMoveDir;
    float lastDirMoveSpeed = 0.0001f;
    engine::NavMeshPath path;
    // Null until a move is selected, in step with MoveType::None. Calling through a null member
    // pointer is undefined, so it has to be tested before use.
    MoverStep currMoverUpdateFunc = nullptr;
    MoveType moveStatusType = MoveType::None;
};

}  // namespace vantor::GameWorld

// Stands outside the namespace, hence the fully qualified names. The strings are the names under
// which the values are registered, so renaming one affects lookups by name even if the C++
// enumerator stays the same.
VANTOR_ENUM_TYPE(vantor::GameWorld::MoveType, "MoveType",
                 {{"None", vantor::GameWorld::MoveType::None},
                  {"WayMove", vantor::GameWorld::MoveType::WayMove},
                  {"FastMove", vantor::GameWorld::MoveType::FastMove},
                  {"LineMove", vantor::GameWorld::MoveType::LineMove},
                  {"ParabolaMove", vantor::GameWorld::MoveType::ParabolaMove},
                  {"TrackMove", vantor::GameWorld::MoveType::TrackMove}})
