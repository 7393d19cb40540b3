// Framework objects as scripts use them: the pool of scene nodes (growth, events, recycling,
// items destroyed behind the pool's back) and byte buffers (listeners, the shared scratch buffer,
// adopted and shared arrays, ranges that do not fit).
#include "ServicesFixture.h"
#include "engine/EngineTypes.h"
#include "framework/FrameworkTypes.h"

namespace servicestest {
namespace {

class FrameworkScript : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        engine::RegisterEngineTypes();
        CoreFoundation::RegisterFrameworkTypes();
        StartScriptHost();
    }
    void MakeTemplate() {
        app::Lua::Execute(R"(
            templ = GameObject.Create("Coin")
            log = {}
            function Note(what) return function(go) log[#log + 1] = what .. ":" .. (go and go.name or "nil") end end
        )");
    }
};

TEST_F(FrameworkScript, SpawnerGrowsByItsModeAndReportsEachStep) {
    MakeTemplate();
    // mode, first build, spawns, then: capacity, free items
    struct Case {
        int mode, count, spawns, capacity, residue;
    };
    for (const Case c : {Case{0, 3, 4, 6, 2}, Case{-1, 4, 5, 8, 3}, Case{5, 2, 3, 7, 4}, Case{-2, 3, 4, 3, 0}}) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(Eval("s = ObjectSpawner.New() s.IncreaseMode = " + std::to_string(c.mode) +
                       " r = tostring(s:Build(templ, " + std::to_string(c.count) + ")) .. s.Capacity"),
                  "true" + std::to_string(c.count));
        EXPECT_EQ(Eval("got = {} for i = 1, " + std::to_string(c.spawns) +
                       " do got[i] = s:Spawn() end r = s.Capacity .. '/' .. s.ResidueCount"),
                  std::to_string(c.capacity) + "/" + std::to_string(c.residue));
        // Every item is a copy of the template, never the template itself.
        EXPECT_EQ(Eval("r = got[1] ~= templ and got[1].name == 'Coin(Clone)' and s.Template == templ"), "true");
        app::Lua::Execute("s:DestroyAll(false)");
    }
    // -2 takes the oldest item back by force and hands it straight out again.
    EXPECT_EQ(Eval("s = ObjectSpawner.New(templ, 2) s.IncreaseMode = -2 a = s:Spawn() b = s:Spawn() "
                   "s.Recycled:Add(Note('recycled')) s.Spawned:Add(Note('spawned')) "
                   "r = tostring(s:Spawn() == a) .. #log .. log[1] .. ' ' .. log[2]"),
              "true2recycled:Coin(Clone) spawned:Coin(Clone)");
    // A handler removed again hears nothing.
    EXPECT_EQ(Eval("log = {} h = Note('x') s.Builded:Add(h) s.Builded:Remove(h) s.Capacity = 4 r = #log .. s.Capacity"),
              "04");
}

TEST_F(FrameworkScript, SpawnerRecyclesByIdentityAndSurvivesItemsDestroyedElsewhere) {
    MakeTemplate();
    EXPECT_EQ(
        Eval("s = ObjectSpawner.New(templ, 2) a = s:Spawn() "
             "r = tostring(s:Recycle(a)) .. tostring(s:Recycle(a)) .. tostring(s:Recycle(templ)) .. s.ResidueCount"),
        "truetruefalse2");
    // An item destroyed by someone else reads as nil; the pool neither crashes nor hands it out.
    EXPECT_EQ(Eval("a = s:Spawn() GameObject.DestroyImmediate(a) n = 0 "
                   "s:Foreach(function(go, used) if go == nil then n = n + 1 end return false end) "
                   "r = n .. tostring(s:Recycle(a))"),
              "1false");
    EXPECT_EQ(Eval("s.Destroying:Add(Note('gone')) s:DestroyAll(true) r = #log .. s.Capacity .. tostring(s.Template)"),
              "10nil");
    // Bad arguments are reported, not raised.
    EXPECT_EQ(Eval("r = tostring(ObjectSpawner.New():Build(nil, 3))"), "false");
    EXPECT_EQ(Logged("template or count"), 1u);
    EXPECT_EQ(Eval("s = ObjectSpawner.New(templ, 1) s.IncreaseMode = -3 r = s.IncreaseMode"), "0");
}

TEST_F(FrameworkScript, BufferListenersScratchReadsAndSharedArrays) {
    // Script listeners hear each position change; the silent forms stay silent.
    EXPECT_EQ(Eval("b = MemoryBuffer.New(8) seen = {} "
                   "b.OnWritePosChange = function(p) seen[#seen + 1] = 'w' .. p end "
                   "b.OnReadPosChange = function(p) seen[#seen + 1] = 'r' .. p end "
                   "b:Write('abc,def') b:WriteByteWithoutNotify(33) b:ReadByteWithoutNotify() "
                   "r = table.concat(seen, ' ')"),
              "w7");
    // Up to and with the stop byte into the scratch buffer, which is one object for everyone.
    EXPECT_EQ(
        Eval("t = b:ReadToBuffUntil(44) r = t:ToByteArray() .. '|' .. tostring(t == MemoryBuffer.TempBuffer) .. '|' .. "
             "b:ReadToBuff(2):ToByteArray() .. '|' .. b:ToByteArray(2) .. '|' .. table.concat(seen, ' ')"),
        "bc,|true|de|f!|w7 r4 r6");
    // Reset(rhs) shares the other buffer's array and positions; Clone copies its unread bytes.
    EXPECT_EQ(Eval("c = MemoryBuffer.New() c:Reset(b) d = MemoryBuffer.New() d:Clone(b) "
                   "r = c:ToByteArray() .. d:ToByteArray() .. '|' .. c.Size .. d.Size .. tostring(c.Buff == b.Buff) .. "
                   "tostring(d.Buff == b.Buff)"),
              "f!f!|22truefalse");
    EXPECT_EQ(Eval("e = MemoryBuffer.New() e:Reset('xyzw', 1, 2) r = e:ToByteArray() .. #e.Buff .. tostring(e.IsOpen)"),
              "yz4false");
    // Ranges beyond the bytes or the unread data raise script errors; nothing is read out of bounds.
    for (const char* bad :
         {"e:ToByteArray(3)", "e:Write('ab', 1, 2)", "e:Reset('ab', 1, 5)", "e:Reset(nil)", "e:Open()"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Eval(std::string("r = pcall(function() ") + bad + " end)"), "false");
    }
    // The bare length prefix stays C++ only.
    EXPECT_EQ(Eval("r = tostring(pcall(function() return BinaryData.New().WriteStrlen end))"), "false");
}

// A listener that reads from its own buffer recurses through the host: a script error the script
// can catch, not an overflow of the C stack.
TEST_F(FrameworkScript, ABufferListenerRecursingThroughTheHostIsAStackOverflowError) {
    EXPECT_EQ(Eval("b = MemoryBuffer.New(1048576) b:Fill(97, 1048576) "
                   "b.OnReadPosChange = function(p) b:Read(1) end "
                   "local ok, e = pcall(function() b:Read(1) end) "
                   "r = tostring(ok) .. ' ' .. tostring(e:find('stack overflow') ~= nil)"),
              "false true");
    // The buffer and the interpreter go on working.
    EXPECT_EQ(Eval("b.OnReadPosChange = nil r = b:Read(3)"), "aaa");
}

}  // namespace
}  // namespace servicestest
