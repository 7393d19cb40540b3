/*
 * Keeps a list of blocking ground rectangles and tells whether a straight move crosses one, where
 * it has to stop, and how to bring a position out of one. Queries first reduce world points to (x,
 * z). Moves skip blocks that are off or let the travel direction through before any geometry is
 * tested, and corrected points get their height back from the navigation mesh. GetTransformBoxRect
 * stands apart from the list: it works out a node's footprint in buffers shared by all callers, so
 * a result has to be used before the next call.
 */
#include "world/DynamicBlocks.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Collider.h"
#include "engine/physics/DebugDraw.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "framework/log/Log.h"
#include "world/GameObjectBase.h"

namespace vantor::GameWorld {

using engine::Vector2;
using engine::Vector3;

namespace {
constexpr engine::Color kRectColor(0, 0.5f, 0.5f, 1);
constexpr engine::Color kStopColor(1, 0, 0.5f, 1);
Vector2 Ground(Vector3 p) { return Vector2(p.x, p.z); }

// The last box's ground rectangle (handed out by pointer) and its corners.
struct DynamicBlocksState {
    std::array<Vector2, 5> rectOfBox{};
    std::array<Vector3, 8> boxVectors{};
};

engine::StateSlot<DynamicBlocksState> dynamicBlocksState;

std::array<Vector2, 5>& RectOfBox() { return dynamicBlocksState.Get("DynamicBlocks").rectOfBox; }
std::array<Vector3, 8>& BoxVectors() { return dynamicBlocksState.Get("DynamicBlocks").boxVectors; }
}  // namespace

VANTOR_STATE(kDynamicBlocksState, "DynamicBlocks", dynamicBlocksState);

// -1 is kept as the mark for "stops every direction"; other values are wrapped to 0..359, so -90
// is stored as 270.
void DynBlock::SetPassDir(int16_t passDir) { passDirection = passDir == -1 ? int16_t(-1) : FixAngle(passDir); }

int16_t DynBlock::FixAngle(int16_t angle) {
    int a = angle % 360;
    // The remainder keeps the sign of the angle, so a negative one is lifted by a full turn: -450
    // leaves -90, which becomes 270.
    if (a < 0) a += 360;
    return int16_t(a);
}

bool DynBlock::IsDirPassable(int16_t dir) const {
    if (passDirection < 0) return false;
    // Wrapping the difference makes the test work across 0. With pass direction 350, a move at 20
    // gives -330, wrapped to 30, and passes; a move at 180 gives -170, wrapped to 190, and is
    // stopped.
    int16_t d = FixAngle(int16_t(dir - passDirection));
    return d <= 90 || d >= 270;
}

int16_t DynamicBlocks::TravelDirection(Vector2 from, Vector2 to) {
    // x comes first so that 0 degrees points along +z and 90 along +x. A move straight toward -x
    // gives -90, stored as 270; a move of zero length gives 0.
    double deg = std::atan2(double(to.x) - from.x, double(to.y) - from.y) * 57.29577951308232;
    return DynBlock::FixAngle(int16_t(std::trunc(deg)));
}

void DynamicBlocks::AddBlock(int32_t no, int16_t passDir, Vector2 p1, Vector2 p2, Vector2 p3, Vector2 p4) {
    DynBlock b;
    b.no = no;
    b.SetPassDir(passDir);
    b.rect.FromPoints(p1, p2, p3, p4);
    // Numbers are not checked for duplicates. Switch and RemoveBlock reach only the earliest block
    // with a number, so a later one stays out of reach until the earlier is removed.
    blockInfos.push_back(b);
}

void DynamicBlocks::AddBlock(int32_t no, int16_t passDir, Vector3 p1, Vector3 p2, Vector3 p3, Vector3 p4) {
    AddBlock(no, passDir, Ground(p1), Ground(p2), Ground(p3), Ground(p4));
}

void DynamicBlocks::AddBlockEx(int32_t no, int16_t passDir, Vector2 centerPos, float xRadius, float yRadius) {
    DynBlock b;
    b.no = no;
    b.SetPassDir(passDir);
    b.rect.FromCenterPos(centerPos, xRadius, yRadius);
    blockInfos.push_back(b);
}

// The pointer leads into the vector's storage, so it must not be kept across an add or a remove.
DynBlock* DynamicBlocks::First(int32_t no) {
    auto it = std::find_if(blockInfos.begin(), blockInfos.end(), [no](const DynBlock& b) { return b.no == no; });
    return it == blockInfos.end() ? nullptr : &*it;
}

void DynamicBlocks::RemoveBlock(int32_t no) {
    if (DynBlock* b = First(no)) blockInfos.erase(blockInfos.begin() + (b - blockInfos.data()));
}

void DynamicBlocks::Switch(int32_t no, bool enable) {
    if (DynBlock* b = First(no)) b->enable = enable;
}

bool DynamicBlocks::IsPassable(Vector3 from3d, Vector3 to3D) const {
    Vector2 s = Ground(from3d), e = Ground(to3D);
    int16_t dir = TravelDirection(s, e);
    for (const DynBlock& b : blockInfos) {
        if (!b.enable || b.IsDirPassable(dir)) continue;
        if (b.rect.IsLineCrossRect(s, e)) return false;
    }
    return true;
}

bool DynamicBlocks::Raycast(Vector3 from3d, Vector3 to3d, Vector3& result) const {
    result = to3d;
    Vector2 s = Ground(from3d), e = Ground(to3d);
    // Taken from the whole move before the loop shortens e, so each block is judged by the same
    // direction.
    int16_t dir = TravelDirection(s, e);
    float best = 10000000;
    const DynBlock* hitBlock = nullptr;
    for (const DynBlock& b : blockInfos) {
        if (!b.enable || b.IsDirPassable(dir)) continue;
        Vector2 p;
        if (!b.rect.GetLineNearCrossPoint(s, e, p)) continue;
        e = p;  // later blocks are tested on the shortened move
        float d2 = (p - s).sqrMagnitude();
        if (d2 < best) {
            best = d2;
            hitBlock = &b;
            result.x = p.x;
            result.z = p.y;
        }
    }
    if (best > 10000 || !hitBlock) return false;
    float y = from3d.y + 0.2f;
    hitBlock->rect.DebugShow(y, kRectColor);
    DebugLine(s, Vector2(result.x, result.z), y, kStopColor);
    // The start is given back whole, with its own height, so no mesh height is picked in this
    // case.
    if (hitBlock->rect.IsPointInRect(Vector2(result.x, result.z)) || hitBlock->rect.IsPointInRect(s)) {
        result = from3d;
        return true;
    }
    // The destination's height seeds the pick and is also what remains when no mesh is found near
    // the stop point.
    result.y = GameObjectBase::PickNavmeshY(result.x, to3d.y, result.z);
    return true;
}

Vector3 DynamicBlocks::GetFixedPos(Vector3 pos) const {
    Vector2 q = Ground(pos);
    for (const DynBlock& b : blockInfos) {
        // Only blocks that stop every direction push a position out; standing inside a one-way
        // block is allowed.
        if (!b.enable || b.passDirection != -1 || !b.rect.IsPointInRect(q)) continue;
        Vector2 u = q - b.rect.centerPos;
        float len = u.magnitude();
        u = len > 1e-6f ? u / len : Vector2(0, 1);  // the very centre has no direction of its own
        // Steps of 0.1 m leave the rectangle within its diagonal; the bound stops a degenerate one.
        float diag = (b.rect.p1 - b.rect.p3).magnitude() + (b.rect.p2 - b.rect.p4).magnitude();
        // Both diagonals are added, which leaves ample room: a 3 by 4 m rectangle gives 5 + 5 =
        // 10, so at most 102 steps, while a corner is only 2.5 m from the centre.
        int maxSteps = int(std::ceil(diag / 0.1f)) + 2;
        int steps = 0;
        do {
            q = q + u * 0.1f;
        } while (b.rect.IsPointInRect(q) && ++steps < maxSteps);
        b.rect.DebugShow(pos.y + 0.2f, kStopColor);
        // The first block that contains the point decides; the new point is not tested against the
        // other blocks.
        return Vector3(q.x, GameObjectBase::PickNavmeshY(q.x, 1, q.y), q.y);
    }
    return pos;
}

// Height decides first, then x, then z, so sorting brings the lowest box corners to the front for
// GetTransformBoxRect.
int DynamicBlocks::Compare(Vector3 l, Vector3 r) {
    for (int i : {1, 0, 2}) {
        if (l[i] < r[i]) return -1;
        if (l[i] > r[i]) return 1;
    }
    return 0;
}

Vector3 DynamicBlocks::ProcessScale(Vector3 pos, Vector3 scale, bool isApply) {
    if (isApply) return Vector3::Scale(pos, scale);
    Vector3 r = pos;
    for (int i = 0; i < 3; ++i)
        if (scale[i] != 0) r[i] = pos[i] / scale[i];
    return r;
}

void DynamicBlocks::DebugLine(Vector2 from, Vector2 to, float y, engine::Color color) {
    engine::DebugDraw::DrawLine(Vector3(from.x, y, from.y), Vector3(to.x, y, to.y), color, 5);
}

const std::array<Vector2, 5>* DynamicBlocks::GetTransformBoxRect(engine::Transform* node) {
    if (!node) {
        CoreFoundation::Log::Error("GetTransformBoxRect trans为null.");
        return nullptr;
    }
    engine::GameObject* go = node->gameObject();
    auto* box = go->GetComponent<engine::BoxCollider>();
    engine::Quaternion inv = engine::Quaternion::Inverse(node->rotation());
    // The box made here stays on the node, so later calls find it and do not measure the renderers
    // again.
    if (!box) {
        Vector3 lp = node->localPosition();
        engine::Bounds all(lp, Vector3());
        std::vector<engine::Renderer*> renderers;
        go->GetComponentsInChildren(true, renderers);
        for (engine::Renderer* r : renderers) all.Encapsulate(r->bounds());
        box = go->AddComponent<engine::BoxCollider>();
        box->center = ProcessScale(inv * (all.center - lp), node->localScale(), false);
        box->size = ProcessScale(inv * all.size(), node->localScale(), false);
        box->enabled = false;  // it only keeps the box
    }
    Vector3 c = node->TransformPoint(box->center);
    Vector3 h = box->size * 0.5f;
    engine::Quaternion rot = node->rotation();
    Vector3 scale = node->lossyScale();
    auto& corners = BoxVectors();
    int i = 0;
    // The order in which the corners are filled does not matter, because they are sorted below.
    for (float y : {h.y, -h.y})
        for (Vector2 xz : {Vector2(h.x, h.z), Vector2(-h.x, h.z), Vector2(-h.x, -h.z), Vector2(h.x, -h.z)})
            corners[size_t(i++)] = c + ProcessScale(rot * Vector3(xz.x, y, xz.y), scale, true);
    std::sort(corners.begin(), corners.end(), [](Vector3 l, Vector3 r) { return Compare(l, r) < 0; });
    auto& rect = RectOfBox();
    // Sorted corners 0, 1, 3, 2 walk around the lowest face without crossing it. For a face with x
    // and z at -1 and 1, the sort gives (-1,-1), (-1,1), (1,-1), (1,1), and this order visits
    // (-1,-1), (-1,1), (1,1), (1,-1). The corners fill indexes 1 to 4; index 0 is not written.
    rect[1] = Ground(corners[0]);
    rect[2] = Ground(corners[1]);
    rect[3] = Ground(corners[3]);
    rect[4] = Ground(corners[2]);
    return &rect;
}

VANTOR_DEFINE_SYSTEM_TYPE(DynamicBlocks, "GameWorld::DynamicBlocks", void)
void DynamicBlocks::Bind(engine::ClassBuilder<DynamicBlocks>& b) {
    b.StaticMethod("New", [] { return std::make_shared<DynamicBlocks>(); });
    // Both overloads go under one script name; the casts tell the compiler which AddBlock is
    // meant.
    b.Method("AddBlock", static_cast<void (DynamicBlocks::*)(int32_t, int16_t, Vector2, Vector2, Vector2, Vector2)>(
                             &DynamicBlocks::AddBlock))
        .Method("AddBlock", static_cast<void (DynamicBlocks::*)(int32_t, int16_t, Vector3, Vector3, Vector3, Vector3)>(
                                &DynamicBlocks::AddBlock))
        .Method("AddBlockEx", &DynamicBlocks::AddBlockEx)
        .Method("RemoveBlock", &DynamicBlocks::RemoveBlock)
        .Method("Switch", &DynamicBlocks::Switch)
        .Method("Disable", &DynamicBlocks::Disable)
        .Method("Enable", &DynamicBlocks::Enable)
        .Method("IsPassable", &DynamicBlocks::IsPassable)
        .Method("GetFixedPos", &DynamicBlocks::GetFixedPos)
        .Method("Raycast", &DynamicBlocks::Raycast)
        .StaticMethod("GetTransformBoxRect", [](engine::Transform* node) -> engine::Variant {
            const auto* rect = GetTransformBoxRect(node);
            if (!rect) return engine::Variant();
            // Scripts receive a copy of the points, so a later call that overwrites the shared
            // array does not change what they hold.
            return engine::VariantTraits<std::vector<Vector2>>::To(std::vector<Vector2>(rect->begin(), rect->end()));
        });
}

}  // namespace vantor::GameWorld
