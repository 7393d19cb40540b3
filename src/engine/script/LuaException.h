#pragma once
#include <string>

#include "engine/core/Error.h"

namespace vantor::engine {

// A script error seen from C++: a failed protected call, a chunk that does not compile, a file the
// reader cannot supply, or a result that cannot be converted. what() is the Lua message followed by
// the traceback when there is one.
class LuaException : public Error {
public:
    explicit LuaException(const std::string& full) : Error(full) {
        auto pos = full.find("\nstack traceback:");
        luaMessage_ = pos == std::string::npos ? full : full.substr(0, pos);
        if (pos != std::string::npos) traceback_ = full.substr(pos + 1);
    }
    const std::string& luaMessage() const { return luaMessage_; }
    const std::string& traceback() const { return traceback_; }

private:
    std::string luaMessage_;
    std::string traceback_;
};

}  // namespace vantor::engine
