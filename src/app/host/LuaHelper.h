#pragma once
#include <string>

#include "engine/script/LuaRef.h"

namespace vantor::app {

// Fetches script functions from named script tables for native code; main thread only.
class LuaHelper {
public:
    // The function `funcName` of the global table `tblName`, or null. The last table is cached.
    static engine::LuaFunctionPtr GetFunc(const std::string& tblName, const std::string& funcName);
    static void ResetForTests();

private:
    static inline std::string lastTblName;
    static inline engine::LuaTablePtr lastTbl;
};

}  // namespace vantor::app
