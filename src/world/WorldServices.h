#pragma once
#include <cstdint>

namespace vantor::GameWorld {

// The world as the game loop and the input handler see it: the registry's start-up and frame
// passes, the pools' idle sweeps, the area-of-interest pass, and whether a node is a world object.
class WorldServices {
public:
    static WorldServices& Instance();

    void Init();
    void AoiUpdate(float now);
    void Update(float now);
    void LateUpdate(float now);
    void PooledObjectsUpdate();
    void PooledAssetsUpdate();
    bool IsWorldObject(int32_t instanceId) const;
};

}  // namespace vantor::GameWorld
