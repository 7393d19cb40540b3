#pragma once
#include <string>

#include "engine/script/LuaRef.h"

namespace vantor::app {

// Fetches script functions from named script tables for native code; main thread only.
class LuaHelper {
public:
    // The function `funcName` of the global table `tblName`, or null. The last table is cached
    // (per runtime).
    static engine::LuaFunctionPtr GetFunc(const std::string& tblName, const std::string& funcName);
};

}  // namespace vantor::app
