#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/TypeHooks.h"
#include "engine/math/Vector3.h"

namespace vantor::GameWorld {

class BaseObject;

// A point of a server way in centimetres; y_ is the world z.
struct Coodinate2D {
    VANTOR_SYSTEM_TYPE(Coodinate2D)
public:
    Coodinate2D() = default;
    Coodinate2D(int32_t x, int32_t y) : x_(x), y_(y) {}
    virtual ~Coodinate2D() = default;
    int32_t x_ = 0;
    int32_t y_ = 0;
};
using Coodinate2DPtr = std::shared_ptr<Coodinate2D>;
using Coodinate2DList = std::vector<Coodinate2DPtr>;

struct Coodinate2DHelper {
    static engine::Vector3 GetVector3(const Coodinate2D& val) {
        return {float(val.x_) / 100.0f, 0.0f, float(val.y_) / 100.0f};
    }
};

using UpdateHandler = std::function<void(engine::Vector3 position)>;
using StopHandler = std::function<void()>;
using CompleteHandler = std::function<void()>;
using StartHandler = std::function<void(float speed)>;
using MoveDirHandler = std::function<void(engine::Vector3 direction)>;
using PickHandler = std::function<bool(engine::Vector3 pos, engine::Vector3& result)>;
// The throw, track and decelerating movers' start and end hooks.
using MoverObjectHandler = std::function<void(BaseObject* obj)>;

// Walks a list of points (or a server way, whose heights are picked on arrival) at a speed; the
// height follows the ground by slopes re-measured every pickInterval metres. It reports positions
// through OnUpdate and never moves the object itself.
class WayMover {
    VANTOR_SYSTEM_TYPE(WayMover)
public:
    virtual ~WayMover() = default;

    bool Start(engine::Vector3 fromPos, float speed, const std::vector<engine::Vector3>& way, int beginIdx,
               int wayCount);
    bool Start(engine::Vector3 fromPos, float speed, const std::vector<engine::Vector3>& way, int wayCount) {
        return Start(fromPos, speed, way, 0, wayCount);
    }
    bool Start(engine::Vector3 fromPos, float speed, const Coodinate2DList& way);
    // A new point way without the start callback.
    bool ReStart(engine::Vector3 fromPos, float speed, const std::vector<engine::Vector3>& way, int beginIdx,
                 int wayCount);
    void Update();
    void Stop();
    void Complete();
    bool IsMoving() const { return currPointIdx != -1; }

    const std::vector<engine::Vector3>& GetWayPoints() const { return wayPoints; }
    int GetWayCount() const { return stopPointIdx; }
    int GetCurrPointIdx() const { return currPointIdx; }
    float GetCurrLineLength() const { return currLineLength; }
    engine::Vector3 CurrPosition() const { return currPosition; }

    PickHandler PickFunc;
    StartHandler OnStart;
    MoveDirHandler OnDirChange;
    UpdateHandler OnUpdate;
    StopHandler OnStop;
    CompleteHandler OnComplete;
    float pickInterval = 3;
    float MoveSpeed = 0;

private:
    // `reached` stands for the last point reached until the walk reaches one.
    bool Begin(engine::Vector3 fromPos, float speed, int beginIdx, int wayCount, bool raiseStart,
               engine::Vector3 reached);
    bool ReStartImpl(engine::Vector3 fromPos, float speed, const std::vector<engine::Vector3>& way, int beginIdx,
                     int wayCount, bool raiseStart);
    void MoveNext(engine::Vector3 beginPos, float distanceOffset);
    bool PickPoint(int idx, engine::Vector3& pt) const;
    void Halt();
    static float CalcYRateToDistance(engine::Vector3 v);

    std::vector<engine::Vector3> wayPoints;
    Coodinate2DList wayPoints2D;
    bool serverWay = false;
    int currPointIdx = -1;
    int stopPointIdx = 0;
    float currLineLength = 0;
    float currPickLength = 0;
    float yRateToDistance = 0;
    engine::Vector3 xyzDir;
    engine::Vector3 xzDir;
    engine::Vector3 currPosition;
    engine::Vector3 lineTargetPosition;
};

// A straight move in a given time, optionally accelerating from rest first. Its steps are measured
// on the engine clock (Time.time) between updates, not by the frame delta.
class LineMover {
public:
    bool Start(engine::Vector3 fromPos, engine::Vector3 targetPos, float time, float accTime);
    void Update();
    void Stop();
    bool IsMoving() const { return currLineLength > 0; }
    float GetMoveSpeed() const { return moveSpeed; }
    float CurrSpeed() const { return currSpeed; }
    // Ends the move without a callback (the movement component's stop).
    void Cancel() { currLineLength = -1; }

    UpdateHandler OnUpdate;
    StopHandler OnStop;
    CompleteHandler OnComplete;

private:
    engine::Vector3 currPosition;
    engine::Vector3 moveDir;
    engine::Vector3 moveTargetPos;
    float currLineLength = -1;
    float moveSpeed = 0;
    float moveTime = 0;
    float prevFrameTime = 0;
    float currSpeed = 0;
    float moveSpeedDelta = 0;
};

// A throw: rises to a height over half the time, falls to the mesh height at the target.
class ParabolaMover {
public:
    bool PlayWithTime(BaseObject* obj, engine::Vector3 targetWillPos, float height, float time);
    void Update(BaseObject* obj);
    void Stop(BaseObject* obj);
    bool IsMoving() const { return moving; }
    int Stage() const { return stage; }

    MoverObjectHandler OnEndHandler;
    MoverObjectHandler OnFloorHandler;
    MoverObjectHandler OnPlayHandler;
    MoverObjectHandler OnInteruptHandler;
    // Set at construction, like a mover that is already running (a fresh component reads moving).
    bool moving = true;

private:
    float zxMoveSpeed = 0;
    float yMoveTime = 0;
    float zxDistance = 0;
    float moveHeight = 0;
    float targetHeight = 0;
    engine::Vector3 targetPos;
    engine::Vector3 nowPos;
    uint8_t stage = 0;
    engine::Vector3 zxDir;
    float gravity = 49.8f;
    float down_gravity = 49.8f;
    bool isOnFloor = false;
};

// A straight move toward a target that can be revised: by time (same end) or by speed.
class TrackMover {
public:
    bool PlayWithTime(BaseObject* obj, engine::Vector3 targetWillPos, float speed, float time);
    void ReviseTargetPos(BaseObject* obj, engine::Vector3 targetWillPos);
    void Update(BaseObject* obj);
    void Stop(BaseObject* obj);
    void OnPlay(BaseObject* obj);
    void OnMoveEnd(BaseObject* obj);
    bool IsMoving() const { return moving; }
    float MoveSpeed() const { return moveSpeed; }
    float TotalTime() const { return totleMoveTime; }

    MoverObjectHandler OnEndHandler;
    MoverObjectHandler OnPlayHandler;
    bool moving = true;  // as the throw mover

private:
    float moveSpeed = 0;
    engine::Vector3 nowPos;
    engine::Vector3 targetPos;
    engine::Vector3 moveDir;
    float totleMoveTime = 0;
    float moveTime = 0;
    bool lockSpeed = false;
};

// A flat move over a distance in a time, slowing evenly to rest at the end.
class VariableMover {
public:
    bool PlayWithTime(BaseObject* obj, engine::Vector3 targetWillPos, float distance, float time);
    void Update(BaseObject* obj);
    void Stop(BaseObject* obj);
    void OnPlay(BaseObject* obj);
    void OnMoveEnd(BaseObject* obj);
    bool IsMoving() const { return moving; }
    float Speed() const { return nowZxSpeed; }
    float Deceleration() const { return a; }

    MoverObjectHandler OnEndHandler;
    MoverObjectHandler OnPlayHandler;

private:
    engine::Vector3 zxDir;
    engine::Vector3 targetPos;
    engine::Vector3 nowPos;
    engine::Vector3 InitPos;
    float a = 0;
    float moveTime = 0;
    float totleTime = 0;
    bool moving = false;
    float nowZxSpeed = 0;
    float zxDistance = 0;
    float realDistance = 0;
    bool isMoveOver = false;
};

}  // namespace vantor::GameWorld
