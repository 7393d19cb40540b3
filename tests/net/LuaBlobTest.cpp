/*
 * Checks how Lua tables become byte blobs and come back, through table.toblob and table.loadblob
 * called from scripts, for the most part on a state the fixture owns. Scripts leave their results
 * in globals that the fixture reads as strings, and hex makes the bytes comparable with literals.
 * A blob is a run of entries, a tag byte followed by the key and value, closed by a zero byte; the
 * protocol in use decides how numbers and lengths are written. Wrong arguments raise Lua errors,
 * while a malformed blob gives nil and one line in the ErrorLog.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/host/Lua.h"
#include "engine/script/LuaState.h"
#include "framework/log/Log.h"
#include "net/ErrorLog.h"
#include "net/LuaByteArray.h"
#include "net/LuaCompactProtocol.h"
#include "net/LuaSerialize.h"
#include "net/LuaSerializeHelper.h"
#include "net/MsgHeader.h"
#include "net/NetParser.h"

using namespace vantor::net;
using vantor::CoreFoundation::Log;
using Bytes = std::vector<uint8_t>;

namespace {

class LuaBlobTest : public ::testing::Test {
protected:
    // A fresh ErrorLog per test keeps lines of an earlier test out of the checks. The table
    // functions must be registered on S before a script calls them.
    void SetUp() override {
        lines = std::make_shared<ErrorLog>();
        Log::SetLogHandler(lines);
        LuaSerialize::luaopen_TblSerialize(S.L());
        // Byte arrays as Lua strings, to compare with expected bytes from scripts.
        S.DoString(
            "function hex(b) return (b:ToString():gsub('.', function(c) return string.format('%02x', c:byte()) end)) "
            "end");
    }
    void TearDown() override {}
    // Booleans are handled first because lua_tolstring returns null for them. The string is copied
    // before the pop, while Lua still holds it, and with its length, so zero bytes inside it
    // survive. Both paths leave the stack as they found it.
    std::string Global(const char* name) {
        lua_getglobal(S.L(), name);
        if (lua_isboolean(S.L(), -1)) {
            const bool b = lua_toboolean(S.L(), -1);
            lua_pop(S.L(), 1);
            return b ? "true" : "false";
        }
        size_t n = 0;
        const char* s = lua_tolstring(S.L(), -1, &n);
        std::string out = s ? std::string(s, n) : "<nil>";
        lua_pop(S.L(), 1);
        return out;
    }
    // The code runs as a function body and must return its value; a missing or nil result of an
    // expression reads as "nil".
    std::string Run(const std::string& code) {
        S.DoString("r = tostring((function() " + code + " end)())");
        return Global("r");
    }
    // The error message of code run under pcall.
    std::string ErrorOf(const std::string& code) {
        // Callers search this text for a part of the message, so a script position in front of it
        // does no harm.
        S.DoString("local ok, e = pcall(function() " + code + " end) r = ok and '<no error>' or tostring(e)");
        return Global("r");
    }
    vantor::engine::LuaState S;
    std::shared_ptr<ErrorLog> lines;
};

}  // namespace

TEST_F(LuaBlobTest, BytesOfSmallTables) {
    EXPECT_EQ("00", Run("return hex(table.toblob({}))"));
    // The tag has the key type in its top three bits and the value type in the next three. 0x48 is
    // 010 010 00, integer and integer; 0x4c is 010 011 00, integer and double. A boolean has no
    // value bytes: 0x31 and 0x30 differ in the lowest bit, which is the value itself.
    EXPECT_EQ(
        "48"
        "0000000000000001"
        "0000000000000007"
        "00",
        Run("return hex(table.toblob({7}))"));
    EXPECT_EQ(
        "31"
        "00000001"
        "61"
        "00",
        Run("return hex(table.toblob({a = true}))"));
    EXPECT_EQ(
        "30"
        "00000001"
        "61"
        "00",
        Run("return hex(table.toblob({a = false}))"));
    // 3.0 is an integer; 2.5 and 2^31 are doubles.
    EXPECT_EQ(
        "48"
        "0000000000000001"
        "0000000000000003"
        "00",
        Run("return hex(table.toblob({3.0}))"));
    EXPECT_EQ(
        "4c"
        "0000000000000001"
        "4004000000000000"
        "00",
        Run("return hex(table.toblob({2.5}))"));
    EXPECT_EQ(
        "4c"
        "0000000000000001"
        "41e0000000000000"
        "00",
        Run("return hex(table.toblob({2^31}))"));
    // One below the signed 32-bit minimum is a double too, although an integer entry has 8 bytes
    // of room.
    EXPECT_EQ(
        "4c"
        "0000000000000001"
        "c1e0000000200000"
        "00",
        Run("return hex(table.toblob({-2^31 - 1}))"));
    // Nested table, booleans as keys and functions as values are dropped.
    EXPECT_EQ(
        "58"
        "0000000000000001"
        "00"
        "00",
        Run("return hex(table.toblob({{}, [true] = 1, f = print}))"));
}

TEST_F(LuaBlobTest, CompactProtocolEncodings) {
    NetParser::SetProtocolCreator([] { return std::make_shared<LuaCompactProtocol>(); });
    // Integers and lengths are zigzag varints here: key 1 becomes 02, value 7 becomes 0e, and the
    // length 1 of "a" in the next case is 02 as well.
    EXPECT_EQ(
        "48"
        "02"
        "0e"
        "00",
        Run("return hex(table.toblob({7}))"));
    EXPECT_EQ(
        "31"
        "02"
        "61"
        "00",
        Run("return hex(table.toblob({a = true}))"));
    // The double has the same eight bytes as in the binary form, lowest byte first.
    EXPECT_EQ(
        "4c"
        "02"
        "0000000000000440"
        "00",
        Run("return hex(table.toblob({2.5}))"));
    EXPECT_EQ("ok", Run("local t = table.loadblob(table.toblob({x = {1, 2.5, 'z'}})) "
                        "return (t.x[1] == 1 and t.x[2] == 2.5 and t.x[3] == 'z') and 'ok' or 'bad'"));
}

TEST_F(LuaBlobTest, Filter) {
    // Third argument: pairs keyed by the filter string are left out, nested tables too.
    EXPECT_EQ("00", Run("return hex(table.toblob({secret = 1}, nil, 'secret'))"));
    // An inner table emptied by the filter is still written, as an empty table.
    EXPECT_EQ(Run("return hex(table.toblob({a = {}}))"),
              Run("return hex(table.toblob({a = {secret = 2}, secret = 1}, nil, 'secret'))"));
    // Two arguments: no filter.
    EXPECT_EQ(Run("return hex(table.toblob({secret = 1}))"), Run("return hex(table.toblob({secret = 1}, 'secret'))"));
}

TEST_F(LuaBlobTest, RoundTripsNestedTables) {
    // same first looks up each pair of a in b, then looks for keys that b has in excess, so lost
    // and invented entries both fail. The second result of loadblob is the number of bytes read
    // and must equal the blob's length. The bin field evaluates to nil and so adds no entry.
    S.DoString(R"(
        local src = {1, 2.5, -7, 'text', true, false, name = 'hero', hp = 100, ratio = 0.25,
                     inner = {list = {10, 20, {deep = 'yes'}}, flag = true, [3.5] = 'float key'},
                     bin = table.loadblob(table.toblob({b = 1})) and nil}
        local blob = table.toblob(src)
        local t, used = table.loadblob(blob)
        local function same(a, b)
            if type(a) ~= type(b) then return false end
            if type(a) ~= 'table' then return a == b end
            for k, v in pairs(a) do if not same(v, b[k]) then return false end end
            for k in pairs(b) do if a[k] == nil then return false end end
            return true
        end
        ok = same(src, t) and used == #blob
        -- Also from the blob's bytes as a Lua string, and with byte-array values.
        local t2, used2 = table.loadblob(blob:ToString())
        ok2 = same(src, t2) and used2 == #blob
        local withBin = table.toblob({data = blob})
        local t3 = table.loadblob(withBin)
        ok3 = t3.data:ToString() == blob:ToString()
    )");
    EXPECT_EQ("true", Global("ok"));
    EXPECT_EQ("true", Global("ok2"));
    EXPECT_EQ("true", Global("ok3"));
    // loadblob reports bad data through the log, so an empty list shows that no read failed on the
    // way.
    EXPECT_TRUE(lines->errors.empty());
}

TEST_F(LuaBlobTest, ReadsGbkText) {
    // A blob with the string value "中文" in GBK bytes, under key 's'.
    S.DoString(
        R"(gbk = string.char(0x24, 0,0,0,1, 0x73 --[[ tag String/String, key 's' ]], 0,0,0,4, 0xD6,0xD0,0xCE,0xC4, 0))");
    EXPECT_EQ("\xe4\xb8\xad\xe6\x96\x87", Run("return table.loadblob(gbk, 1).s"));
    EXPECT_EQ("\xd6\xd0\xce\xc4", Run("return table.loadblob(gbk).s"));  // encoding 0 keeps the bytes
    // The count is of blob bytes, not of converted text: tag 1, key length 4, key 1, value length
    // 4, value 4 and end byte 1 make 15.
    EXPECT_EQ("15", Run("local _, n = table.loadblob(gbk, 1) return n"));
}

TEST_F(LuaBlobTest, ArgumentErrors) {
    EXPECT_NE(std::string::npos, ErrorOf("table.toblob()").find("lua_TblSaveToBlob: 参数个数错误."));
    EXPECT_NE(std::string::npos, ErrorOf("table.toblob({}, 1, 2, 3)").find("lua_TblSaveToBlob: 参数个数错误."));
    EXPECT_NE(std::string::npos, ErrorOf("table.toblob(5)").find("lua_TblSaveToBlob: 参数不正确."));
    EXPECT_NE(std::string::npos, ErrorOf("table.loadblob()").find("lua_TblFromBlob: 参数个数错误."));
    // A number is refused even though Lua would convert it to a string.
    EXPECT_NE(std::string::npos, ErrorOf("table.loadblob(5)").find("lua_TblFromBlob: 参数错误."));
    // Lua sees '\0', a valid empty blob, so the encoding number 4 is the one thing wrong.
    EXPECT_NE(std::string::npos,
              ErrorOf("table.loadblob('\\0', 4)").find("lua_TblFromBlob: 用于指定文本编码的参数2错误."));
    EXPECT_NE(std::string::npos, ErrorOf("table.create(1)").find("lua_Createtable: 参数个数错误."));
    EXPECT_EQ("table", Run("return type(table.create(8, 4))"));
    EXPECT_NE(std::string::npos,
              ErrorOf("table.toblob({x = newproxy(true)})").find("neither a byte array nor a BinaryData"));
}

// A cycle is a table met again inside itself, so the check must not reject a table merely because
// it was written before, as with s. The chain of 200 tables has no cycle and fails on depth alone.
TEST_F(LuaBlobTest, SelfReferenceAndDepthAreErrors) {
    EXPECT_NE(std::string::npos, ErrorOf("local t = {} t.me = t table.toblob(t)").find("contains itself"));
    EXPECT_NE(std::string::npos,
              ErrorOf("local a, b = {}, {} a.b = b b.a = a table.toblob(a)").find("contains itself"));
    // A table reached twice without a cycle is fine.
    EXPECT_EQ("<no error>", ErrorOf("local s = {1} table.toblob({s, s})"));
    EXPECT_NE(
        std::string::npos,
        ErrorOf("local t = {} local c = t for i = 1, 200 do c.n = {} c = c.n end table.toblob(t)").find("too deep"));
}

TEST_F(LuaBlobTest, MalformedBlobsAreLoggedNotCrashed) {
    // Nil and NaN cannot be keys of a Lua table, so the reader has to reject them before storing
    // the pair.
    const std::vector<std::string> blobs = {
        "string.char(0x08, 0)",  // nil key
        "string.char(0x6c, 0x7f,0xf8,0,0,0,0,0,1, 0x7f,0xf8,0,0,0,0,0,1)",  // NaN key
        "string.char(0xe0)",  // type 7
        "string.char(0x24, 0x7f,0xff,0xff,0xff)",  // string longer than the blob
        "string.char(0x24, 0xff,0xff,0xff,0xff)",  // negative length
        "string.char(0x48, 0,0,0)",  // truncated integer
        "string.rep(string.char(0x58, 0,0,0,0,0,0,0,1), 300)",  // nesting beyond the limit
    };
    for (const std::string& b : blobs) {
        lines->errors.clear();
        // The inner parentheses cut the results of loadblob to exactly one value, so type gets an
        // argument even if nothing was returned.
        EXPECT_EQ("nil", Run("return type((table.loadblob(" + b + ")))")) << b;
        ASSERT_EQ(1u, lines->errors.size()) << b;
        // rfind from position 0 can match at the start only, so 0 means the line begins with this
        // text.
        EXPECT_EQ(0u, lines->errors[0].rfind("LoadTable错误.", 0)) << lines->errors[0];
    }
    // A blob may end without its terminating 0.
    EXPECT_EQ("7", Run("return table.loadblob(string.char(0x48, 0,0,0,0,0,0,0,1, 0,0,0,0,0,0,0,7))[1]"));
}

TEST_F(LuaBlobTest, InitRegistersOnTheMainState) {
    vantor::app::Lua::Prepare();
    LuaSerialize::Init(S);  // not the main state: logged, then registered on the main one anyway
    EXPECT_EQ(std::vector<std::string>{"lua state not correct!"}, lines->exceptions);
    // This reference is good until the Shutdown at the end, so everything that uses main comes
    // before it.
    vantor::app::QVLuaState& main = *vantor::app::Lua::lua();
    lines->exceptions.clear();
    LuaSerialize::Init(main);
    EXPECT_TRUE(lines->exceptions.empty());
    main.DoString("r = #table.toblob({a = 1})");
    lua_getglobal(main.L(), "r");
    EXPECT_EQ(15, lua_tonumber(main.L(), -1));  // tag, length and "a", the 8-byte integer, the end byte
    lua_pop(main.L(), 1);
    vantor::app::Lua::Shutdown();
}
