#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/TypeHooks.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "world/WorldRectX.h"

namespace vantor::engine {
class Transform;
}

namespace vantor::GameWorld {

// The movement component's ray test: false when the straight ground move is free; otherwise true
// with where the mover has to stop.
using RaycastHandler = std::function<bool(engine::Vector3 from, engine::Vector3 to, engine::Vector3& result)>;

// One blocking rectangle on the ground with its switch and pass direction (degrees from +z toward
// +x; -1 stops every direction).
struct DynBlock {
    int16_t passDirection = -1;
    bool enable = true;
    int32_t no = -1;
    WorldRectX rect;

    void SetPassDir(int16_t passDir);
    static int16_t FixAngle(int16_t angle);
    // Within 90 degrees either side of the pass direction, both limits included.
    bool IsDirPassable(int16_t dir) const;
};

// The scene's dynamic blocks: gates, barriers and one-way passages placed by the scripts on top of
// the navigation mesh. Ground points are (world x, world z).
class DynamicBlocks {
    VANTOR_SYSTEM_TYPE(DynamicBlocks)
public:
    using Vector2 = engine::Vector2;
    using Vector3 = engine::Vector3;

    virtual ~DynamicBlocks() = default;

    std::vector<DynBlock> blockInfos;

    void AddBlock(int32_t no, int16_t passDir, Vector2 p1, Vector2 p2, Vector2 p3, Vector2 p4);
    void AddBlock(int32_t no, int16_t passDir, Vector3 p1, Vector3 p2, Vector3 p3, Vector3 p4);
    void AddBlockEx(int32_t no, int16_t passDir, Vector2 centerPos, float xRadius, float yRadius);
    // By number: the first block that has it; nothing when none has.
    void RemoveBlock(int32_t no);
    void Switch(int32_t no, bool enable);
    void Disable(int32_t no) { Switch(no, false); }
    void Enable(int32_t no) { Switch(no, true); }

    // False as soon as the ground move crosses the border of a block that is on and stops its
    // direction.
    bool IsPassable(Vector3 from3d, Vector3 to3D) const;
    // Where the move first meets such a block: true with result = the stop point (at the mesh
    // height), or from3d when it starts inside or stops at the border; false with result = to3d.
    bool Raycast(Vector3 from3d, Vector3 to3d, Vector3& result) const;
    // A position inside a block that stops everything, pushed out in 0.1 m steps along the line
    // from the block's centre (along +z from the very centre); others come back unchanged.
    Vector3 GetFixedPos(Vector3 pos) const;

    // The ground footprint of the node's box: five points, the first (0, 0), then the lowest
    // face's corners around it. Makes a switched-off box collider around the node's renderers when
    // it has none. The array is shared: the next call overwrites it. Empty for a null node.
    static const std::array<Vector2, 5>* GetTransformBoxRect(engine::Transform* node);
    static int Compare(Vector3 l, Vector3 r);
    // Component-wise product (isApply) or quotient; a zero scale component leaves its axis as is.
    static Vector3 ProcessScale(Vector3 pos, Vector3 scale, bool isApply);
    static void DebugLine(Vector2 from, Vector2 to, float y, engine::Color color);

    static int16_t TravelDirection(Vector2 from, Vector2 to);

private:
    DynBlock* First(int32_t no);
};

}  // namespace vantor::GameWorld
