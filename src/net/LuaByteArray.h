#pragma once
#include <functional>
#include <optional>
#include <span>

#include "engine/script/LuaApi.h"
#include "framework/data/MemoryBuffer.h"

namespace vantor::net {

// How table blobs meet byte arrays and byte buffers on the Lua stack. The binding layer has no
// byte-array class of its own yet, so the default is a small userdata (metatable "ByteArray",
// with # for its length and :ToString() for its bytes); the hooks let the binding layer take over.
class LuaByteArray {
public:
    using PushFn = std::function<void(lua_State*, CoreFoundation::ByteArrayPtr)>;
    using ToFn = std::function<CoreFoundation::ByteArrayPtr(lua_State*, int)>;
    // The unread bytes of a MemoryBuffer or BinaryData object at idx; nothing when it is not one.
    using BufferFn = std::function<std::optional<std::span<const uint8_t>>(lua_State*, int, bool binaryDataOnly)>;

    static inline PushFn PushHook;
    static inline ToFn ToHook;
    static inline BufferFn BufferHook;

    static void Push(lua_State* L, CoreFoundation::ByteArrayPtr bytes);
    // The byte array at idx, or null when the value is not one.
    static CoreFoundation::ByteArrayPtr To(lua_State* L, int idx);
    static std::optional<std::span<const uint8_t>> Buffer(lua_State* L, int idx, bool binaryDataOnly);

    static constexpr const char* kMetaName = "ByteArray";
};

}  // namespace vantor::net
