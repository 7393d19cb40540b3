/*
 * Finds ground points and heights for world positions, and runs script callbacks so that their
 * exceptions are logged instead of reaching the caller. Navigation mesh picks sample from above
 * the given height and then refuse hits too far to the side; terrain picks cast a ray down against
 * a layer mask. The variants that return bool report a miss, and the plain mesh variants wrap them
 * and drop that answer. The sample distance and the mask sit in one runtime state, so changing
 * either affects later picks by every caller that relies on it.
 */
#include "world/GameObjectBase.h"

#include <fmt/format.h>

#include <optional>

#include "engine/core/RuntimeState.h"
#include "engine/navmesh/NavMesh.h"
#include "engine/physics/Physics.h"
#include "engine/runtime/Console.h"
#include "engine/script/LuaException.h"
#include "framework/log/Log.h"
#include "world/LayerHelper.h"

namespace vantor::GameWorld {

using engine::Vector3;

namespace {
constexpr float kDefaultSampleDistance = 15;

struct GameObjectBaseState {
    float defaultPosSampleDistance = kDefaultSampleDistance;
    std::optional<int> moveableMask;  // from the layer names at first use unless set
};

engine::StateSlot<GameObjectBaseState> gameObjectBaseState;

GameObjectBaseState& PickS() { return gameObjectBaseState.Get("GameObjectBase"); }

// Having no active mesh counts as a miss, so callers need no check of their own.
bool Sample(Vector3 at, float radius, engine::NavMeshHit& hit) {
    const engine::NavMesh* mesh = engine::NavMesh::Active();
    return mesh && mesh->SamplePosition(at, hit, radius);
}
float SqrHorizontal(Vector3 a, Vector3 b) { return (a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z); }
}  // namespace

VANTOR_STATE(kGameObjectBaseState, "GameObjectBase", gameObjectBaseState);

float& GameObjectBase::DefaultPosSampleDistance() { return PickS().defaultPosSampleDistance; }

int GameObjectBase::moveableMask() {
    if (!PickS().moveableMask) PickS().moveableMask = LayerHelper::Terrain() | LayerHelper::Building();
    return *PickS().moveableMask;
}
void GameObjectBase::set_moveableMask(int mask) { PickS().moveableMask = mask; }

bool GameObjectBase::PickNavmeshPosSafe(Vector3 pos, Vector3& result) {
    const float d = DefaultPosSampleDistance();
    result = pos;
    // Starting half the distance higher shifts the search upward: with 15 and pos.y = 10 the
    // sample sits at 17.5 and reaches from 2.5 to 32.5 straight above and below.
    Vector3 s(pos.x, pos.y + d / 2, pos.z);
    engine::NavMeshHit hit;
    if (!Sample(s, d, hit)) return false;
    // Both sides are squared, so the limit is about 0.89 m; height plays no part here.
    if (SqrHorizontal(s, hit.position) >= 0.8f) return false;
    result.x = hit.position.x;
    result.z = hit.position.z;
    // For pos.y = 10 a mesh height of 12.4 is accepted and 12.5 is refused.
    if (std::fabs(hit.position.y - pos.y) >= 2.5f) return false;
    result.y = hit.position.y;
    return true;
}

// A miss is not reported. When only the height test failed, the point returned has the mesh x and
// z with the original y.
Vector3 GameObjectBase::PickNavmeshPos(Vector3 pos) {
    Vector3 r;
    (void)PickNavmeshPosSafe(pos, r);
    return r;
}

bool GameObjectBase::PickNavmeshYSafe(float x, float& fromY, float z) {
    const float d = DefaultPosSampleDistance();
    Vector3 s(x, fromY + d / 2, z);
    engine::NavMeshHit hit;
    // 0.04 is the square of 0.2 m. fromY is written only after this test, so a miss leaves the
    // caller's height as it was.
    if (!Sample(s, d, hit) || SqrHorizontal(s, hit.position) > 0.04f) return false;
    fromY = hit.position.y;
    return true;
}

float GameObjectBase::PickNavmeshY(float x, float fromY, float z) {
    float y = fromY;
    return PickNavmeshYSafe(x, y, z) ? y : fromY;
}

float GameObjectBase::PickTerrainY(float x, float fromY, float z) {
    const float d = DefaultPosSampleDistance();
    engine::RaycastHit hit;
    // With 15 and fromY = 10 the ray runs from 17.5 down to 2.5.
    if (engine::Physics::Raycast(Vector3(x, fromY + d / 2, z), Vector3::down(), hit, d, moveableMask()))
        return hit.point.y;
    // A miss looks the same as ground at height 0, and PickTerrainPos passes that 0 on as y.
    return 0;
}

Vector3 GameObjectBase::PickTerrainPos(Vector3 pos) { return Vector3(pos.x, PickTerrainY(pos.x, pos.y, pos.z), pos.z); }

bool GameObjectBase::HighPickNavmeshYSafe(float x, float z, float& fromY) {
    const engine::NavMesh* mesh = engine::NavMesh::Active();
    engine::NavMeshHit hit;
    // One query over the column answers what the 100,000 samples of 1 m would.
    if (!mesh || !mesh->SampleColumn(x, z, fromY + 50000, fromY - 50000, 1, 2, hit)) return false;
    // fromY sets the middle of the searched column and also carries the result, so it changes only
    // on a hit.
    fromY = hit.position.y;
    engine::Console::Error(fmt::format("HighPickNavmeshYSafe {} {} {}", hit.position.x, fromY, hit.position.z));
    return true;
}

Vector3 GameObjectBase::HighPickNavmeshPos(Vector3 pos) {
    float y = pos.y;
    // Only the height comes from the mesh; x and z stay exactly as given, even if the hit lies a
    // little to the side.
    return Vector3(pos.x, HighPickNavmeshYSafe(pos.x, pos.z, y) ? y : pos.y, pos.z);
}

bool GameObjectBase::IsValidCallback(const engine::CallablePtr& func) {
    if (!func) return false;
    // A script callback can be non-null and still have lost its function, so that is checked too;
    // other callables pass once they are non-null.
    if (auto* cb = dynamic_cast<engine::LuaCallback*>(func.get())) return cb->func() && cb->func()->IsAlive();
    return true;
}

void GameObjectBase::ExecuteLuaCallBack(const LuaTablePtr& table, const engine::CallablePtr& func) {
    if (!IsValidCallback(func)) return;
    // One argument is passed even without a table, so the function's parameter count does not
    // vary.
    engine::Variant arg = table ? engine::VariantTraits<LuaTablePtr>::To(table) : engine::Variant();
    std::vector<engine::Variant> results;
    try {
        func->Invoke(std::span<const engine::Variant>(&arg, 1), results);
    } catch (const std::exception& e) {
        CoreFoundation::Log::Error(std::string("ExecuteLuaCallBack: ") + e.what());
    }
}

void GameObjectBase::Bind(engine::ClassBuilder<GameObjectBase>& b) {
    b.Method("ExecuteLuaCallBack", &GameObjectBase::ExecuteLuaCallBack);
    b.StaticProperty<float>(
        "DefaultPosSampleDistance", [] { return DefaultPosSampleDistance(); },
        [](float v) { DefaultPosSampleDistance() = v; });
    b.StaticProperty<int>(
        "moveableMask", [] { return moveableMask(); }, [](int v) { set_moveableMask(v); });
    b.StaticMethod("PickNavmeshPosSafe", [](Vector3 pos, Vector3& result) { return PickNavmeshPosSafe(pos, result); });
    b.StaticMethod("PickNavmeshPos", [](Vector3 pos) { return PickNavmeshPos(pos); });
    b.StaticMethod("PickPos", [](Vector3 pos) { return PickPos(pos); });
    // Height given by reference: passed in, and the picked (or unchanged) height comes back as an
    // extra result.
    b.StaticMethod("PickNavmeshYSafe", [](float x, float fromY, float z, float& y) {
        // y has to be set first, because the pick reads it as the start height and leaves it alone
        // on a miss.
        y = fromY;
        return PickNavmeshYSafe(x, y, z);
    });
    b.StaticMethod("PickNavmeshY", [](float x, float fromY, float z) { return PickNavmeshY(x, fromY, z); });
    b.StaticMethod("PickY", [](float x, float fromY, float z) { return PickY(x, fromY, z); });
    b.StaticMethod("PickTerrainY", [](float x, float fromY, float z) { return PickTerrainY(x, fromY, z); });
    b.StaticMethod("PickTerrainPos", [](Vector3 pos) { return PickTerrainPos(pos); });
    b.StaticMethod("HighPickNavmeshYSafe", [](float x, float z, float fromY, float& y) {
        y = fromY;
        return HighPickNavmeshYSafe(x, z, y);
    });
    b.StaticMethod("HighPickNavmeshPos", [](Vector3 pos) { return HighPickNavmeshPos(pos); });
}

VANTOR_DEFINE_TYPE(GameObjectBase, "GameWorld::GameObjectBase")

}  // namespace vantor::GameWorld
