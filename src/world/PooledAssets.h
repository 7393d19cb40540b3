#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/Ref.h"
#include "framework/handles/YieldHandle.h"
#include "engine/scene/GameObject.h"
#include "world/DelayPopLookAsideList.h"

namespace vantor::assets {
class AssetHandle;
}

namespace vantor::GameWorld {

// Calls `done` when the batcher's load completes, at once when it already has.
void WhenLoaded(const std::shared_ptr<assets::AssetHandle>& handle,
                std::function<void(CoreFoundation::YieldHandle*)> done);

// A pool hit owed to its requester; answered at the next update.
struct PendingHandler {
    std::function<void(engine::GameObject*)> handler;
    engine::Ref<engine::GameObject> obj;
};

// Parks instantiated copies of model templates by asset path (keyed by the full path) under
// "Objects/PooledAssets"; fresh copies hang under "Objects/UsingAssets". Idle pools shed one copy
// per 0.2 s after DelayToDestory seconds of game time. Main thread only.
class PooledAssets {
public:
    using Handler = std::function<void(engine::GameObject*)>;
    using Pool = DelayPopLookAsideList<engine::GameObject, engine::Ref<engine::GameObject>>;

    static float& DelayToDestory();  // 120 s unless set

    static void Load(const std::string& assetPath, bool loadImmediately, Handler handler);
    static void Create(const std::string& assetPath, int count, bool loadImmediately);
    static void Free(engine::GameObject* obj);
    static void Update();
    static void Clear();

    static int ParkedCount(const std::string& assetPath);
    static bool IsIndexed(const engine::GameObject* obj);

private:
    static Pool& PoolOf(const std::string& assetPath);
    static engine::GameObject* Copy(engine::Object* asset, Pool& pool);
    static void Park(engine::GameObject* copy, Pool& pool);
    static engine::Transform* ParentNode(engine::Ref<engine::Transform>& slot, const char* name);
};

}  // namespace vantor::GameWorld
