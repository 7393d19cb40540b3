#pragma once
#include <optional>
#include <span>

#include "engine/script/LuaApi.h"
#include "framework/data/MemoryBuffer.h"

namespace vantor::net {

// How table blobs meet byte arrays and byte buffers on the Lua stack. The binding layer has no
// byte-array class of its own, so a byte array is a small userdata (metatable "ByteArray", with #
// for its length and :ToString() for its bytes).
class LuaByteArray {
public:
    static void Push(lua_State* L, CoreFoundation::ByteArrayPtr bytes);
    // The byte array at idx, or null when the value is not one.
    static CoreFoundation::ByteArrayPtr To(lua_State* L, int idx);
    // The unread bytes of a MemoryBuffer or BinaryData object at idx; nothing when it is not one.
    static std::optional<std::span<const uint8_t>> Buffer(lua_State* L, int idx, bool binaryDataOnly);

    static constexpr const char* kMetaName = "ByteArray";
};

}  // namespace vantor::net
