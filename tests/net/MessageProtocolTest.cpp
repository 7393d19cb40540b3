/*
 * Pins down the bytes of message headers and of the two Lua thrift protocols. One sample is
 * written through a Lua protocol, through libthrift and by a Python script; the three results are
 * compared, then the Lua protocol reads its own bytes back. The header tests feed handwritten
 * bytes to ParseHeader, which refills one shared header bound to the protocol it first made, so a
 * test that wants a new creator used after a parse builds a fresh Runtime. The last test claims
 * lengths the buffer cannot hold and expects a size error.
 */
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/protocol/TCompactProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include "engine/core/RuntimeState.h"
#include "net/LuaBinaryProtocol.h"
#include "net/LuaCompactProtocol.h"
#include "net/MsgHeader.h"
#include "net/NetParser.h"
#include "net/NetStates.h"

using namespace vantor::net;
using apache::thrift::protocol::TProtocol;
using apache::thrift::transport::TMemoryBuffer;
using vantor::CoreFoundation::MemoryBuffer;
namespace tp = apache::thrift::protocol;
using Bytes = std::vector<uint8_t>;

namespace {

class MessageProtocolTest : public ::testing::Test {};

// Writing moves only the write position, so the bytes are ready to be parsed from read position 0.
std::shared_ptr<MemoryBuffer> BufferOf(const Bytes& b) {
    auto m = std::make_shared<MemoryBuffer>();
    m->Write(b);
    return m;
}

Bytes Unread(const MemoryBuffer& m) { return m.ToByteArray(); }

// A message header and a body that reaches every encoding the scripts use, including the
// compact protocol's boolean fields and long field-id deltas.
void WriteSample(TProtocol& p) {
    // The casts keep the bit patterns: 0x81 is -127 and 0xFE is -2, the values the Python script
    // writes and ReadSample expects. The four bare values come before the message, outside any
    // struct or field.
    p.writeByte(int8_t(0x81));
    p.writeByte(int8_t(0xFE));
    p.writeI16(-1);
    p.writeI32(100);
    p.writeMessageBegin("Login", tp::T_CALL, 7);
    p.writeStructBegin("S");
    p.writeFieldBegin("a", tp::T_I32, 1), p.writeI32(-5), p.writeFieldEnd();
    p.writeFieldBegin("b", tp::T_STRING, 2), p.writeString("h\xc3\xa9llo"), p.writeFieldEnd();
    // Field id 20 follows 2. The compact protocol packs only id steps of 1 to 15 into the field's
    // type byte, so this step of 18 takes the long form, and the boolean's value travels in the
    // field header itself.
    p.writeFieldBegin("c", tp::T_BOOL, 20), p.writeBool(true), p.writeFieldEnd();
    p.writeFieldBegin("d", tp::T_DOUBLE, 21), p.writeDouble(2.5), p.writeFieldEnd();
    // The id drops from 21 to 3. A negative step does not fit the short compact form either, so
    // the full id is written.
    p.writeFieldBegin("e", tp::T_I64, 3), p.writeI64(-1234567890123), p.writeFieldEnd();
    p.writeFieldBegin("f", tp::T_LIST, 4), p.writeListBegin(tp::T_I16, 3);
    p.writeI16(1), p.writeI16(-2), p.writeI16(300), p.writeListEnd(), p.writeFieldEnd();
    p.writeFieldBegin("g", tp::T_MAP, 5), p.writeMapBegin(tp::T_STRING, tp::T_BYTE, 1);
    p.writeString("k"), p.writeByte(-1), p.writeMapEnd(), p.writeFieldEnd();
    // The explicit length 2 is needed because the data starts with a zero byte, which would
    // otherwise end the literal at once and give an empty string.
    p.writeFieldBegin("h", tp::T_STRING, 6), p.writeBinary(std::string("\x00\xff", 2)), p.writeFieldEnd();
    p.writeFieldStop();
    p.writeStructEnd();
    p.writeMessageEnd();
}

// Must write the same values in the same order as WriteSample; a change to one needs the same
// change in the other and in ReadSample. The raw literal leaves escapes such as \x00 for Python to
// decode, so the C string holds no zero byte and fputs writes all of it.
const char* kPythonSample = R"(
import sys
from thrift.transport import TTransport
from thrift.protocol import TBinaryProtocol, TCompactProtocol
from thrift.Thrift import TType, TMessageType
t = TTransport.TMemoryBuffer()
p = (TCompactProtocol.TCompactProtocol if sys.argv[1] == 'compact' else TBinaryProtocol.TBinaryProtocol)(t)
# The compact writer checks its state machine; bare values are written in the value state.
compact = sys.argv[1] == 'compact'
if compact: p.state = TCompactProtocol.VALUE_WRITE
p.writeByte(-127); p.writeByte(-2); p.writeI16(-1); p.writeI32(100)
if compact: p.state = TCompactProtocol.CLEAR
p.writeMessageBegin('Login', TMessageType.CALL, 7)
p.writeStructBegin('S')
p.writeFieldBegin('a', TType.I32, 1); p.writeI32(-5); p.writeFieldEnd()
p.writeFieldBegin('b', TType.STRING, 2); p.writeString('h\u00e9llo'); p.writeFieldEnd()
p.writeFieldBegin('c', TType.BOOL, 20); p.writeBool(True); p.writeFieldEnd()
p.writeFieldBegin('d', TType.DOUBLE, 21); p.writeDouble(2.5); p.writeFieldEnd()
p.writeFieldBegin('e', TType.I64, 3); p.writeI64(-1234567890123); p.writeFieldEnd()
p.writeFieldBegin('f', TType.LIST, 4); p.writeListBegin(TType.I16, 3)
p.writeI16(1); p.writeI16(-2); p.writeI16(300); p.writeListEnd(); p.writeFieldEnd()
p.writeFieldBegin('g', TType.MAP, 5); p.writeMapBegin(TType.STRING, TType.BYTE, 1)
p.writeString('k'); p.writeByte(-1); p.writeMapEnd(); p.writeFieldEnd()
p.writeFieldBegin('h', TType.STRING, 6); p.writeBinary(b'\x00\xff'); p.writeFieldEnd()
p.writeFieldStop(); p.writeStructEnd(); p.writeMessageEnd()
sys.stdout.write(t.getvalue().hex())
)";

// Debian's interpreter, where python3-thrift lives; empty when it cannot run.
std::string PythonSampleHex(const std::string& protocol) {
    const char* py = "/usr/bin/python3";
    if (FILE* f = std::fopen(py, "rb")) std::fclose(f);
    else return {};
    // The process id keeps test processes that share the binary directory from overwriting or
    // deleting each other's script.
    const std::string script =
        std::string(VANTOR_BINARY_DIR) + "/thrift_sample_" + protocol + "_" + std::to_string(::getpid()) + ".py";
    if (FILE* f = std::fopen(script.c_str(), "wb")) {
        std::fputs(kPythonSample, f);
        std::fclose(f);
    }
    // Deletes the script on every return below. It holds only a reference to the path, which works
    // because script is declared first and so is destroyed after cleanup.
    struct Remove {
        const std::string& path;
        ~Remove() { std::remove(path.c_str()); }
    } cleanup{script};
    std::string out;
    if (FILE* p = popen((std::string(py) + " " + script + " " + protocol + " 2>/dev/null").c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        // A script that stops halfway may already have printed something. Its nonzero exit status
        // discards that, so the caller sees either complete output or an empty string.
        if (pclose(p) != 0) return {};
    }
    return out;
}

// Digits are lower case, high half first, as Python's hex() prints them: 0xC3 becomes "c3". The
// two are compared as plain text.
std::string Hex(const Bytes& b) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (uint8_t x : b) s += d[x >> 4], s += d[x & 15];
    return s;
}

// Reads back what WriteSample wrote, through the protocol under test.
void ReadSample(TProtocol& p) {
    int8_t b1, b2, bt;
    int16_t s16;
    int32_t i32, seq;
    int64_t i64;
    double dbl;
    bool flag;
    std::string name, str;
    tp::TMessageType mt;
    tp::TType ft, kt, vt;
    int16_t fid;
    uint32_t size;
    // Neither protocol stores enough to resynchronize, so the reads must follow the order of
    // WriteSample exactly.
    p.readByte(b1), p.readByte(b2), p.readI16(s16), p.readI32(i32);
    EXPECT_EQ(std::vector<int>({-127, -2, -1, 100}), std::vector<int>({b1, b2, s16, i32}));
    p.readMessageBegin(name, mt, seq);
    EXPECT_EQ("Login", name);
    EXPECT_EQ(7, seq);
    p.readStructBegin(name);
    p.readFieldBegin(name, ft, fid), p.readI32(i32), p.readFieldEnd();
    EXPECT_EQ(-5, i32);
    p.readFieldBegin(name, ft, fid), p.readString(str), p.readFieldEnd();
    EXPECT_EQ("h\xc3\xa9llo", str);
    p.readFieldBegin(name, ft, fid), p.readBool(flag), p.readFieldEnd();
    EXPECT_TRUE(flag);
    // Checked on this field because its id was written in the long compact form.
    EXPECT_EQ(20, fid);
    p.readFieldBegin(name, ft, fid), p.readDouble(dbl), p.readFieldEnd();
    EXPECT_EQ(2.5, dbl);
    p.readFieldBegin(name, ft, fid), p.readI64(i64), p.readFieldEnd();
    EXPECT_EQ(-1234567890123, i64);
    p.readFieldBegin(name, ft, fid), p.readListBegin(vt, size);
    EXPECT_EQ(3u, size);
    for (int want : {1, -2, 300}) {
        p.readI16(s16);
        EXPECT_EQ(want, s16);
    }
    p.readListEnd(), p.readFieldEnd();
    p.readFieldBegin(name, ft, fid), p.readMapBegin(kt, vt, size), p.readString(str), p.readByte(bt);
    EXPECT_EQ("k", str);
    EXPECT_EQ(-1, bt);
    p.readMapEnd(), p.readFieldEnd();
    p.readFieldBegin(name, ft, fid), p.readBinary(str), p.readFieldEnd();
    EXPECT_EQ(std::string("\x00\xff", 2), str);
    // The stop marker is the last byte of the sample: ending a struct or a message adds none in
    // either protocol. That is why CrossCheck can expect an empty buffer without the matching end
    // calls here.
    p.readFieldBegin(name, ft, fid);
    EXPECT_EQ(tp::T_STOP, ft);
}

template <class Ours, class Theirs>
void CrossCheck(const std::string& name) {
    auto ref = std::make_shared<TMemoryBuffer>();
    Theirs theirs(ref);
    WriteSample(theirs);
    // Holds raw bytes, not hex digits; only the comparison with Python goes through Hex.
    const std::string refHex = ref->getBufferAsString();

    Ours ours;
    WriteSample(ours);
    // Copied out before ReadSample consumes the buffer, since the comparison with Python needs the
    // bytes as well.
    const Bytes bytes = Unread(*ours.Buffer());
    EXPECT_EQ(refHex, std::string(bytes.begin(), bytes.end())) << name << " differs from libthrift";

    const std::string py = PythonSampleHex(name);
    if (py.empty()) {
        // A missing interpreter or module fails the test instead of skipping the comparison. The
        // failure is not fatal, so the read back below still runs.
        ADD_FAILURE() << "python3-thrift did not run";
    } else {
        EXPECT_EQ(py, Hex(bytes)) << name << " differs from python3-thrift";
    }
    ReadSample(ours);
    EXPECT_EQ(0, ours.Buffer()->Size());
}

}  // namespace

// The direction takes the top byte, the type the next one and the id the low 16 bits. An id of -1
// must contribute just 0xFFFF; sign extended to 32 bits it would overwrite the two bytes above. A
// direction of 0x80 or more sets the sign bit, so such codes are negative.
TEST_F(MessageProtocolTest, OpCodes) {
    EXPECT_EQ(0x01020003, MsgHeader::MakeOpCode(1, 2, 3));
    EXPECT_EQ(int32_t(0x81feffffu), MsgHeader::MakeOpCode(0x81, 0xFE, -1));
    EXPECT_LT(MsgHeader::MakeOpCode(0x81, 0xFE, -1), 0);
}

TEST_F(MessageProtocolTest, ParseHeaderConsumesEightBinaryBytes) {
    // The bytes AA and EE frame the header. Parsing starts at position 1 and takes 01, 02, 00 03
    // and 00 00 00 64, which leaves the read position at 9, just before EE.
    auto buf = BufferOf({0xAA, 1, 2, 0, 3, 0, 0, 0, 0x64, 0xEE});
    buf->SetReadPos(1);
    MsgHeader& h = MsgHeader::ParseHeader(*buf);
    EXPECT_EQ(1, h.dir);
    EXPECT_EQ(2, h.type);
    EXPECT_EQ(3, h.id);
    EXPECT_EQ(100, h.sendTimeStamp);
    EXPECT_EQ(0x01020003, h.typeId);
    EXPECT_EQ(9, buf->ReadPos());

    auto second = BufferOf({0x81, 0xFE, 0xFF, 0xFF, 0x80, 0, 0, 0});
    MsgHeader& h2 = MsgHeader::ParseHeader(*second);
    // Both references name the same object, so the second parse has overwritten what h showed
    // before. Values needed beyond the next parse must be copied.
    EXPECT_EQ(&h, &h2);
    EXPECT_EQ(int32_t(0x81feffffu), h.typeId);
    EXPECT_EQ(INT32_MIN, h.sendTimeStamp);
}

TEST_F(MessageProtocolTest, ShortBodyIsRefusedWithoutMovingTheBuffer) {
    // One byte short of the eight a binary header takes. The direction, type and id could be read,
    // yet the read position has to be back at 0 after the error.
    auto buf = BufferOf({1, 2, 0, 3, 0, 0, 0});
    EXPECT_THROW(MsgHeader::ParseHeader(*buf), vantor::Error);
    EXPECT_EQ(0, buf->ReadPos());
    EXPECT_THROW(MsgHeader::ParseHeader(*BufferOf({})), vantor::Error);

    // A runaway compact varint is a malformed header too, not a foreign exception. The shared
    // header keeps the protocol it made first: a fresh runtime takes the new creator.
    vantor::engine::Runtime fresh{NetStates()};
    NetParser::SetProtocolCreator([] { return std::make_shared<LuaCompactProtocol>(); });
    // Each 0xFF announces a further byte, and the run goes past the ten bytes that a 64-bit varint
    // can take.
    EXPECT_THROW(
        MsgHeader::ParseHeader(*BufferOf({1, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1})),
        vantor::FormatError);
}

TEST_F(MessageProtocolTest, CreatorChoosesTheProtocolOnce) {
    // With no creator set, the protocol is a binary one.
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<tp::TBinaryProtocol>(NetParser::CreateProtocol()));
    NetParser::SetProtocolCreator([] { return std::make_shared<LuaCompactProtocol>(); });
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<LuaCompactProtocol>(NetParser::CreateProtocol()));

    // Compact header: two bytes, then zigzag varints (3 -> 06, 100 -> c8 01).
    auto buf = BufferOf({1, 2, 0x06, 0xC8, 0x01});
    MsgHeader& h = MsgHeader::ParseHeader(*buf);
    EXPECT_EQ(0x01020003, h.typeId);
    EXPECT_EQ(100, h.sendTimeStamp);
    EXPECT_EQ(5, buf->ReadPos());

    // Installed after the first parse: headers keep the protocol made then.
    NetParser::SetProtocolCreator([] { return std::make_shared<LuaBinaryProtocol>(); });
    // Five bytes are too few for a binary header, so reading 100 here shows that the compact
    // protocol is still in use.
    EXPECT_EQ(100, MsgHeader::ParseHeader(*BufferOf({1, 2, 0x06, 0xC8, 0x01})).sendTimeStamp);

    // A fresh runtime's header asks the creator again: one not over a MemoryBuffer is refused.
    vantor::engine::Runtime fresh{NetStates()};
    NetParser::SetProtocolCreator(
        [] { return std::make_shared<tp::TBinaryProtocol>(std::make_shared<TMemoryBuffer>()); });
    // The eight bytes form a complete binary header, so the error comes from the protocol's
    // transport and not from the data.
    EXPECT_THROW(MsgHeader::ParseHeader(*BufferOf({1, 2, 0, 3, 0, 0, 0, 0x64})), vantor::InvalidOperationError);
}

TEST_F(MessageProtocolTest, BinaryBytesMatchLibthriftAndPython) {
    CrossCheck<LuaBinaryProtocol, tp::TBinaryProtocol>("binary");
}

TEST_F(MessageProtocolTest, CompactBytesMatchLibthriftAndPython) {
    // The name is also the script's argument: exactly "compact" selects Python's compact protocol,
    // anything else the binary one.
    CrossCheck<LuaCompactProtocol, tp::TCompactProtocol>("compact");
}

TEST_F(MessageProtocolTest, AssignAndReset) {
    LuaBinaryProtocol p;
    // The buffer already holds two bytes, which shows that an assigned protocol appends after
    // existing content.
    auto target = BufferOf({9, 9});
    p.Assign(target);
    MsgHeader h;
    h.dir = 1, h.type = 2, h.id = 3, h.sendTimeStamp = 100;
    h.Write(p);
    EXPECT_EQ(Bytes({9, 9, 1, 2, 0, 3, 0, 0, 0, 0x64}), Unread(*target));
    const auto array = target->GetBuffer();
    p.Reset();
    EXPECT_EQ(0, target->ReadPos());
    EXPECT_EQ(0, target->WritePos());
    // Reset rewinds both positions but keeps the same storage.
    EXPECT_EQ(array, target->GetBuffer());
    EXPECT_THROW(p.Assign(nullptr), vantor::NullReferenceError);
}

namespace {

// Lengths and counts claimed by the bytes are checked against what is left before anything is
// allocated: five bytes claiming 2^31-1 must not take 2 GB.
template <class P>
void ExpectClaimsRefused(const std::vector<std::pair<const char*, Bytes>>& strings, const Bytes& list,
                         const Bytes& messageName) {
    using Read = std::function<void(TProtocol&)>;
    std::string s;
    tp::TMessageType mt;
    tp::TType t;
    uint32_t n = 0;
    int32_t seq = 0;
    std::vector<std::pair<std::string, std::pair<Bytes, Read>>> cases;
    for (auto& [what, bytes] : strings) {
        // Strings and binaries are read through separate calls, so each claim is tried through
        // both.
        cases.push_back({std::string("string ") + what, {bytes, [&](TProtocol& p) { p.readString(s); }}});
        cases.push_back({std::string("binary ") + what, {bytes, [&](TProtocol& p) { p.readBinary(s); }}});
    }
    cases.push_back({"list", {list, [&](TProtocol& p) { p.readListBegin(t, n); }}});
    cases.push_back({"message name", {messageName, [&](TProtocol& p) { p.readMessageBegin(s, mt, seq); }}});
    for (auto& [what, c] : cases) {
        SCOPED_TRACE(what);
        // A new protocol and buffer per case, so a refused read leaves nothing behind for the next
        // one.
        P p(BufferOf(c.first));
        try {
            c.second(p);
            ADD_FAILURE() << "accepted";
        } catch (const tp::TProtocolException& e) {
            EXPECT_EQ(e.getType(), tp::TProtocolException::SIZE_LIMIT) << e.what();
        }
    }
    // What fits still reads, and the ceilings are back afterwards.
    P p(BufferOf({}));
    p.writeString(std::string(3000, 'a'));
    p.readString(s);
    EXPECT_EQ(s.size(), 3000u);
}

}  // namespace

TEST_F(MessageProtocolTest, ClaimedLengthsBeyondTheBufferAreRefusedBeforeAllocating) {
    // Binary lengths are four bytes, high byte first. The list has its element type in front of
    // the count. A message that starts with a positive number is read as the form without a
    // version, where that number is the length of the name.
    ExpectClaimsRefused<LuaBinaryProtocol>(
        {{"2^31-1", {0x7F, 0xFF, 0xFF, 0xFF, 'x'}}, {"10 of 3", {0, 0, 0, 10, 'a', 'b', 'c'}}},
        {tp::T_I32, 0x7F, 0xFF, 0xFF, 0xFF, 0}, {0x7F, 0xFF, 0xFF, 0xFF, 'x'});
    // FF FF FF FF 07 is the varint for 2^31-1: four times seven bits plus three more. In the list
    // byte F5 the high half F says that the count follows as a varint, and 5 is the type i32. The
    // message has its protocol id, version with type, and sequence number before the length of the
    // name.
    ExpectClaimsRefused<LuaCompactProtocol>(
        {{"2^31-1", {0xFF, 0xFF, 0xFF, 0xFF, 0x07, 'x'}}, {"10 of 3", {10, 'a', 'b', 'c'}}},
        {0xF5, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0}, {0x82, 0x21, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 'x'});
}
