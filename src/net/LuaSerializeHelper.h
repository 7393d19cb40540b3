#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <thrift/protocol/TProtocol.h>

#include "engine/script/LuaApi.h"
#include "framework/data/EncodeHelper.h"
#include "framework/data/MemoryBuffer.h"

namespace vantor::net {

// Type codes of the blob stream.
enum class LuakvType : uint8_t { Null = 0, String = 1, Integer = 2, Number = 3, Boolean = 4, Binary = 5, Table = 6 };

// One key or value about to be written.
struct ValInfo {
    uint8_t type = uint8_t(LuakvType::Null);
    uint8_t headVal = 0;
    int64_t lVal = 0;
    double dbVal = 0;
    std::string strBytes;  // encoded text
    const uint8_t* binBytes = nullptr;  // byte array / BinaryData value, valid while on the stack
    int binLen = 0;
    CoreFoundation::ByteArrayPtr binKeep;
    const char* tblFilter = nullptr;
};

// Writes and reads Lua tables as blobs: pairs of (tag, key, value) and a terminating 0, numbers in
// the encoding of the protocol in force. Bounded against hostile blobs: every length is checked
// against the bytes left, and nesting deeper than MaxDepth is refused, as is a table that
// contains itself when writing.
class LuaSerializeHelper {
public:
    // The text encoding of the next blob (the runtime's; null: DefaultEncoding).
    static void SetEncoding(const CoreFoundation::Encoding* encoding);
    static const CoreFoundation::Encoding& DefaultEncoding();
    static constexpr int MaxDepth = 64;

    // Writes the table on top of the stack (left there). filter: string key to leave out, or null.
    // Raises a vantor::Error for an unsupported value, a cycle or too deep a nesting.
    static void SaveTable(lua_State* L, apache::thrift::protocol::TProtocol& protocol, const char* filter);
    // Reads one table from buffer (the protocol's transport) and pushes it. On a malformed blob it
    // logs "LoadTable错误." with the reason, pushes nothing and returns false.
    static bool LoadTable(lua_State* L, apache::thrift::protocol::TProtocol& protocol,
                          CoreFoundation::MemoryBuffer& buffer);

    // false: the pair is dropped.
    static bool GetKeyInfo(lua_State* L, int idx, const char* filter, ValInfo& info);
    static bool GetValInfo(lua_State* L, int idx, const char* filter, ValInfo& info);
    static void Write(apache::thrift::protocol::TProtocol& protocol, const ValInfo& info);
    static void Write(apache::thrift::protocol::TProtocol& protocol, const ValInfo& key, const ValInfo& val);

private:
    static const CoreFoundation::Encoding& Current();
    static void GetNumberInfo(double d, ValInfo& info);
    static void GetStringInfo(lua_State* L, int idx, ValInfo& info);
    struct Saver;
    struct Loader;
};

}  // namespace vantor::net
