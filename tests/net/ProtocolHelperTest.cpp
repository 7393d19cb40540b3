/*
 * Calls the ProtocolHelper functions from Lua and checks them on two sides: the bytes that reach
 * the protocol's buffer and the values that come back to the script. The fixture puts a binary and
 * a compact protocol into one Lua state as the globals bp and cp, while the tests keep the C++
 * objects to inspect their buffers. Writes and reads go through the same buffer, so a test resets
 * it when it needs to start from nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/LuaState.h"
#include "net/LuaBinaryProtocol.h"
#include "net/LuaCompactProtocol.h"
#include "net/LuaProtocolHelper.h"

using namespace vantor::net;
using Bytes = std::vector<uint8_t>;

namespace {

class ProtocolHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The table exists before the library is opened, and its keep entry is read back in the
        // last test: opening must add to the table, not replace it.
        S.DoString("ProtocolHelper = {keep = 'mine'}");
        LuaProtocolHelper::luaopen_LuaProtocolHelper(S.L());
        S.BeginModule("");
        S.BeginClass(LuaBinaryProtocol::StaticType(), nullptr);
        S.EndClass();
        S.BeginClass(LuaCompactProtocol::StaticType(), nullptr);
        S.EndClass();
        S.EndModule();
        S.PushSystem({binary, &LuaBinaryProtocol::StaticType()});
        lua_setglobal(S.L(), "bp");
        S.PushSystem({compact, &LuaCompactProtocol::StaticType()});
        lua_setglobal(S.L(), "cp");
    }
    // Wraps the code in a function so that it can use return, and passes the value out through the
    // global r. Numbers come back as text and nil as "<nil>". The string is copied before the pop
    // because Lua's pointer is only sure to be valid while the value is on the stack.
    std::string Run(const std::string& code) {
        S.DoString("r = (function() " + code + " end)()");
        lua_getglobal(S.L(), "r");
        size_t n = 0;
        const char* s = lua_tolstring(S.L(), -1, &n);
        std::string out = s ? std::string(s, n) : "<nil>";
        lua_pop(S.L(), 1);
        return out;
    }
    // Turns a Lua error into its message; code that runs through gives "<no error>", so a missing
    // error can be tested as well.
    std::string ErrorOf(const std::string& code) {
        return Run("local ok, e = pcall(function() " + code + " end) return ok and '<no error>' or tostring(e)");
    }
    std::shared_ptr<LuaBinaryProtocol> binary = std::make_shared<LuaBinaryProtocol>();
    std::shared_ptr<LuaCompactProtocol> compact = std::make_shared<LuaCompactProtocol>();
    // Declared last and so destroyed first, while the two protocol objects above are still held.
    vantor::engine::LuaState S;
};

}  // namespace

TEST_F(ProtocolHelperTest, BinaryFieldAndContainerHeaders) {
    Run("ProtocolHelper.WriteFieldBegin(bp, 'f', 8, 3)");
    // One type byte, then the field id in two bytes, highest first. The name 'f' is not written,
    // which is why reading gives nil for it.
    EXPECT_EQ(Bytes({0x08, 0x00, 0x03}), binary->Buffer()->ToByteArray());
    EXPECT_EQ("nil 8 3",
              Run("local a, b, c = ProtocolHelper.ReadFieldBegin(bp) return tostring(a) .. ' ' .. b .. ' ' .. c"));

    binary->Reset();
    Run("ProtocolHelper.WriteListBegin(bp, 11, 2)");
    EXPECT_EQ(Bytes({0x0B, 0, 0, 0, 2}), binary->Buffer()->ToByteArray());
    EXPECT_EQ("11 2", Run("local t, n = ProtocolHelper.ReadListBegin(bp) return t .. ' ' .. n"));

    binary->Reset();
    // The count 1.9 is cut to 1. Set and map headers are written back to back and then read in the
    // same order, so a wrong header length would upset the second read.
    Run("ProtocolHelper.WriteSetBegin(bp, 8, 0) ProtocolHelper.WriteMapBegin(bp, 11, 8, 1.9)");
    EXPECT_EQ(Bytes({0x08, 0, 0, 0, 0, 0x0B, 0x08, 0, 0, 0, 1}), binary->Buffer()->ToByteArray());
    EXPECT_EQ("8 0 11 8 1",
              Run("local t, n = ProtocolHelper.ReadSetBegin(bp) local k, v, m = ProtocolHelper.ReadMapBegin(bp) "
                  "return table.concat({t, n, k, v, m}, ' ')"));
}

TEST_F(ProtocolHelperTest, MessagesAndStructsThroughBothProtocols) {
    // The same script runs on both protocols, because the helper has to give the same values
    // whatever the encoding underneath.
    for (const char* p : {"bp", "cp"}) {
        const std::string P = p;
        EXPECT_EQ("Ping 1 42 5", Run("ProtocolHelper.WriteMessageBegin(" + P +
                                     ", 'Ping', 1, 42) "
                                     "ProtocolHelper.WriteStructBegin(" +
                                     P +
                                     ", 'Args') "
                                     "ProtocolHelper.WriteFieldBegin(" +
                                     P + ", 'n', 8, 1) " + P + ":WriteI32(5) " + P + ":WriteFieldEnd() " + P +
                                     ":WriteFieldStop() " + P + ":WriteStructEnd() " + P +
                                     ":WriteMessageEnd() "
                                     "local name, ty, seq = ProtocolHelper.ReadMessageBegin(" +
                                     P +
                                     ") "
                                     "ProtocolHelper.ReadStructBegin(" +
                                     P +
                                     ") "
                                     "local _, ft, id = ProtocolHelper.ReadFieldBegin(" +
                                     P +
                                     ") "
                                     "return table.concat({name, ty, seq, " +
                                     P + ":ReadI32()}, ' ')"))
            << p;
    }
    // The compact protocol writes field headers as deltas: id 1, type i32 -> 0x15.
    compact->Reset();
    // Beginning the struct restarts the field numbering at 0 and writes nothing itself, so id 1 is
    // a delta of 1: 1 in the high half of the byte, type code 5 in the low half.
    Run("ProtocolHelper.WriteStructBegin(cp, 'S') ProtocolHelper.WriteFieldBegin(cp, 'a', 8, 1)");
    EXPECT_EQ(Bytes({0x15}), compact->Buffer()->ToByteArray());
}

TEST_F(ProtocolHelperTest, ArgumentChecks) {
    // The argument count must match exactly: one too few and one too many are both refused. The
    // calls after these have the right count and fail on the type of an argument instead.
    EXPECT_NE(std::string::npos, ErrorOf("ProtocolHelper.WriteSetBegin(bp, 8)").find("expected 3 arguments"));
    EXPECT_NE(std::string::npos, ErrorOf("ProtocolHelper.ReadFieldBegin(bp, 1)").find("expected 1 arguments"));
    EXPECT_NE(std::string::npos, ErrorOf("ProtocolHelper.WriteListBegin({}, 8, 1)").find("not a Thrift protocol"));
    EXPECT_NE(std::string::npos, ErrorOf("ProtocolHelper.WriteListBegin(bp, 'x', 1)").find("number expected"));
    // Reading past the data is an error, not a crash.
    binary->Reset();
    EXPECT_NE("<no error>", ErrorOf("ProtocolHelper.ReadListBegin(bp)"));
    EXPECT_EQ("mine", Run("return ProtocolHelper.keep"));
}
