#pragma once
#include "framework/pool/LookAsideList.h"

namespace vantor::GameWorld {

// A look-aside list whose parked entries are not destroyed before PopTime (game time, seconds).
// The pools make them without automatic generation.
template <class T, class Ptr>
class DelayPopLookAsideList : public CoreFoundation::LookAsideList<T, Ptr> {
public:
    DelayPopLookAsideList() : CoreFoundation::LookAsideList<T, Ptr>(false) {}
    float PopTime = 0;
};

}  // namespace vantor::GameWorld
