#pragma once
#include "director/DirectorPlayer.h"
#include "framework/pool/ObjectSpawner.h"

namespace vantor::director {

// A timeline player that lives in an object pool: the pool's user plays it (OnUsed), and when it
// finishes it goes back to its pool instead of applying its stop method.
class EffectPlayer : public DirectorPlayer, public CoreFoundation::IPoolObject {
    VANTOR_OBJECT(EffectPlayer, DirectorPlayer)
public:
    CoreFoundation::SpawnerRecycler recycler;

    // A copy of the whole node; its EffectPlayer.
    EffectPlayer* CloneNode() const;

    void OnFinished() override;
    void OnBuilded(const CoreFoundation::SpawnerRecycler& r) override;
    void OnSpawned() override {}
    void OnUsed(const engine::VariantList& args) override;
    void OnRecycled() override;
    bool OnDestroying() override;
};

}  // namespace vantor::director
