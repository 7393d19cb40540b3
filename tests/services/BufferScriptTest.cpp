// Byte buffers as scripts use them: listeners, the shared scratch buffer, adopted and shared
// arrays, and ranges that do not fit.
#include "ServicesFixture.h"
#include "engine/EngineTypes.h"
#include "framework/FrameworkTypes.h"

namespace servicestest {
namespace {

class BufferScript : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        engine::RegisterEngineTypes();
        CoreFoundation::RegisterFrameworkTypes();
        StartScriptHost();
    }
};

TEST_F(BufferScript, ListenersScratchReadsAndSharedArrays) {
    // Script listeners hear each position change; the silent forms stay silent.
    EXPECT_EQ(Eval("b = MemoryBuffer.New(8) seen = {} "
                   "b.OnWritePosChange = function(p) seen[#seen + 1] = 'w' .. p end "
                   "b.OnReadPosChange = function(p) seen[#seen + 1] = 'r' .. p end "
                   "b:Write('abc,def') b:WriteByteWithoutNotify(33) b:ReadByteWithoutNotify() "
                   "r = table.concat(seen, ' ')"),
              "w7");
    // Up to and with the stop byte into the scratch buffer, which is one object for everyone.
    EXPECT_EQ(Eval("t = b:ReadToBuffUntil(44) r = t:ToByteArray() .. '|' .. tostring(t == MemoryBuffer.TempBuffer) .. '|' .. "
                   "b:ReadToBuff(2):ToByteArray() .. '|' .. b:ToByteArray(2) .. '|' .. table.concat(seen, ' ')"),
              "bc,|true|de|f!|w7 r4 r6");
    // Reset(rhs) shares the other buffer's array and positions; Clone copies its unread bytes.
    EXPECT_EQ(Eval("c = MemoryBuffer.New() c:Reset(b) d = MemoryBuffer.New() d:Clone(b) "
                   "r = c:ToByteArray() .. d:ToByteArray() .. '|' .. c.Size .. d.Size .. tostring(c.Buff == b.Buff) .. "
                   "tostring(d.Buff == b.Buff)"),
              "f!f!|22truefalse");
    EXPECT_EQ(Eval("e = MemoryBuffer.New() e:Reset('xyzw', 1, 2) r = e:ToByteArray() .. #e.Buff .. tostring(e.IsOpen)"), "yz4false");
    // Ranges beyond the bytes or the unread data raise script errors; nothing is read out of bounds.
    for (const char* bad : {"e:ToByteArray(3)", "e:Write('ab', 1, 2)", "e:Reset('ab', 1, 5)", "e:Reset(nil)", "e:Open()"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Eval(std::string("r = pcall(function() ") + bad + " end)"), "false");
    }
    EXPECT_EQ(Eval("d = BinaryData.New() d:WriteStrlen(300) r = d.Size .. ' ' .. d:ReadStrlen()"), "2 300");
}

}  // namespace
}  // namespace servicestest
