#pragma once
#include "framework/application/SingletonComponent.h"

namespace vantor::app {

// Marks the application node that hosts the interpreter; the game application adds it as the last
// step of interpreter set-up. No behaviour of its own beyond the singleton registration.
class LuaLooper : public CoreFoundation::SingletonComponent<LuaLooper> {
    VANTOR_OBJECT(LuaLooper, CoreFoundation::SingletonComponent<LuaLooper>)
};

}  // namespace vantor::app
