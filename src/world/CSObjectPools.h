#pragma once
#include "framework/pool/LookAsideList.h"

namespace vantor::GameWorld {

// The shared pool of small plain records (the animation components' clip records), made on first
// use and kept by the runtime. Main thread only.
class CSObjectPools : public CoreFoundation::ObjectPool {
public:
    static CSObjectPools& Instance();
};

}  // namespace vantor::GameWorld
