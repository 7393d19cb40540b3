/*
 * Checks BinaryData byte by byte: numbers, prefixed and fixed-width strings, bit access, refused
 * operations and script registration. Most tests write through a small lambda, dump the unread
 * bytes as hex text and compare them with a literal or with what a Python script prints for the
 * same values. Reads then go through the same buffer in the order of the writes, so a leftover
 * size of 0 shows that each read took exactly what its write produced. Byte order and prefix width
 * are settings on the buffer and must be set before the first write they should affect.
 */
#include <gtest/gtest.h>

#include "BufferTestUtil.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "framework/data/BinaryData.h"

using namespace vantor::CoreFoundation;

namespace {

// The first byte gets no leading space and later ones do, so {1, 0} becomes "01 00". A piece is at
// most a space, two digits and the terminator, which is exactly the four bytes of tmp.
std::string Hex(const ByteArray& b) {
    std::string s;
    char tmp[4];
    for (uint8_t c : b) {
        std::snprintf(tmp, sizeof tmp, "%s%02X", s.empty() ? "" : " ", c);
        s += tmp;
    }
    return s;
}

std::string HexOf(std::string_view bytes) { return Hex(ByteArray(bytes.begin(), bytes.end())); }

// Runs a Python snippet and returns its stdout (an independent reference for the byte layouts).
std::string Python(const std::string& code, const std::string& args = "") {
    // The script sits inside single quotes for the shell, so code must not contain a single quote
    // itself; the callers use double quotes throughout. args is appended outside the quotes and is
    // split by the shell at spaces.
    std::string cmd = "python3 -c '" + code + "'" + args;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "<no python>";
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // The exit status is dropped. A script that fails shows up as missing or short output in the
    // caller's comparison.
    pclose(p);
    return out;
}

// Gives f a fresh buffer, so results do not depend on earlier writes. Both settings go in before f
// runs because the writers consult them at the time of the call.
std::string Written(const std::function<void(BinaryData&)>& f, bool bigEndian = false, int strLenBytes = 2) {
    BinaryData b;
    b.IsBigEndian = bigEndian;
    b.StrLenBytes = strLenBytes;
    f(b);
    return Hex(b.ToByteArray());
}

}  // namespace

// Each table row holds the struct.pack format and value as text for Python, plus the matching C++
// write and read. One row therefore drives both the reference script and the tested code, and a
// new type needs just a new row.
TEST(BinaryData, NumbersInBothByteOrdersMatchPythonStruct) {
    // One line per value: our bytes, little then big endian, against struct.pack.
    struct Num {
        const char* fmt;
        const char* pyValue;
        std::function<void(BinaryData&)> write;
        std::function<bool(BinaryData&)> readBack;
    };
    // The float and double rows compare with == on purpose: the value read must be the identical
    // bit pattern's value. 1.0 and -0.15625 (-5/32) are exact in binary, so Python and C++ start
    // from the same number.
    const Num nums[] = {
        {"h", "-2", [](BinaryData& b) { b.WriteShort(-2); }, [](BinaryData& b) { return b.ReadShort() == -2; }},
        {"H", "65534", [](BinaryData& b) { b.WriteUShort(65534); },
         [](BinaryData& b) { return b.ReadUShort() == 65534; }},
        {"i", "1", [](BinaryData& b) { b.WriteInt(1); }, [](BinaryData& b) { return b.ReadInt() == 1; }},
        {"i", "-123456789", [](BinaryData& b) { b.WriteInt(-123456789); },
         [](BinaryData& b) { return b.ReadInt() == -123456789; }},
        {"I", "4000000000", [](BinaryData& b) { b.WriteUInt(4000000000u); },
         [](BinaryData& b) { return b.ReadUInt() == 4000000000u; }},
        {"q", "-81985529216486896", [](BinaryData& b) { b.WriteInt64(-81985529216486896LL); },
         [](BinaryData& b) { return b.ReadInt64() == -81985529216486896LL; }},
        {"Q", "18364758544493064720", [](BinaryData& b) { b.WriteUInt64(18364758544493064720ULL); },
         [](BinaryData& b) { return b.ReadUInt64() == 18364758544493064720ULL; }},
        {"f", "1.0", [](BinaryData& b) { b.WriteFloat(1.0f); }, [](BinaryData& b) { return b.ReadFloat() == 1.0f; }},
        {"f", "-0.15625", [](BinaryData& b) { b.WriteFloat(-0.15625f); },
         [](BinaryData& b) { return b.ReadFloat() == -0.15625f; }},
        {"d", "3.141592653589793", [](BinaryData& b) { b.WriteDouble(3.141592653589793); },
         [](BinaryData& b) { return b.ReadDouble() == 3.141592653589793; }},
        {"b", "-1", [](BinaryData& b) { b.WriteSByte(-1); }, [](BinaryData& b) { return b.ReadSByte() == -1; }},
        {"B", "200", [](BinaryData& b) { b.WriteByte(200); }, [](BinaryData& b) { return b.ReadByte() == 200; }},
    };
    // The script loops over "<" and then ">", with the rows inside. The C++ loops below must keep
    // that nesting, little endian first, or the two texts differ even when all bytes are right.
    std::string code = "import struct\nfor o in \"<>\":\n";
    for (const Num& n : nums)
        code += std::string(" print(struct.pack(o+\"") + n.fmt + "\", " + n.pyValue + ").hex(\" \").upper())\n";
    std::string expected = Python(code), ours;
    for (bool big : {false, true})
        for (const Num& n : nums) {
            // The newline matches the one Python's print adds after each value.
            ours += Written(n.write, big) + "\n";
            BinaryData b;
            b.IsBigEndian = big;
            n.write(b);
            EXPECT_TRUE(n.readBack(b)) << n.fmt << " " << n.pyValue << " big=" << big;
            // Size counts unread bytes, so 0 means the read consumed the full width of the value
            // and no more.
            EXPECT_EQ(b.Size(), 0);
        }
    EXPECT_EQ(ours, expected);

    // The fixed points of the layout, spelled out.
    EXPECT_EQ(Written([](BinaryData& b) { b.WriteInt(1); }), "01 00 00 00");
    EXPECT_EQ(Written([](BinaryData& b) { b.WriteInt(1); }, true), "00 00 00 01");
    EXPECT_EQ(Written([](BinaryData& b) { b.WriteFloat(1.0f); }), "00 00 80 3F");
    // Wrapping an existing array makes its bytes readable at once. Read as big endian, 01 00 00 00
    // is 0x01000000, which is 16777216; little endian would give 1.
    BinaryData be(std::make_shared<ByteArray>(ByteArray{1, 0, 0, 0}));
    be.IsBigEndian = true;
    EXPECT_EQ(be.ReadInt(), 16777216);
    // WriteBytes ignores the byte order.
    for (bool big : {false, true})
        EXPECT_EQ(Written([](BinaryData& b) { b.WriteBytes(0x01020304, 3); }, big), "04 03 02");
}

// The returned count covers the text bytes without the prefix: "ab" in UTF-16 returns 4 although 6
// bytes are written. The big-endian flag turns the prefix around but leaves the UTF-16 units
// little endian. A null string writes nothing, not even a prefix, while an empty one writes a zero
// prefix. With a width there is no prefix, and short text is padded with zeros. The width counts
// units of the encoding, so 4 means 8 bytes in UTF-16 but 4 bytes in GBK, and a cut may split a
// character.
TEST(BinaryData, PrefixedAndFixedStringsInEachEncoding) {
    // {what, writer, strLenBytes, bigEndian, bytes, returned}
    struct Case {
        const char* what;
        std::function<int(BinaryData&)> f;
        int lenBytes;
        bool big;
        const char* hex;
        int ret;
    };
    const Case cases[] = {
        {"utf16", [](BinaryData& b) { return b.WriteString("ab"); }, 2, false, "04 00 61 00 62 00", 4},
        {"utf16 big prefix", [](BinaryData& b) { return b.WriteString("ab"); }, 2, true, "00 04 61 00 62 00", 4},
        {"utf16 4-byte", [](BinaryData& b) { return b.WriteString("ab"); }, 4, false, "04 00 00 00 61 00 62 00", 4},
        {"utf16 4-byte big", [](BinaryData& b) { return b.WriteString(u"ab"); }, 4, true, "00 00 00 04 61 00 62 00", 4},
        {"utf16 pair", [](BinaryData& b) { return b.WriteString("\xF0\x9F\x98\x80"); }, 2, false, "04 00 3D D8 00 DE",
         4},
        {"utf8", [](BinaryData& b) { return b.WriteStringUtf8("h\xC3\xA9"); }, 2, false, "03 00 68 C3 A9", 3},
        {"gbk",
         [](BinaryData& b) {
             // The literal is in two pieces because a hex escape takes as many hex digits as
             // follow it. Joined, the "a" would become part of the \xAD escape.
             return b.WriteStringGBK(
                 "\xE4\xB8\xAD"
                 "a");
         },
         2, false, "03 00 D6 D0 61", 3},
        {"gbk chars", [](BinaryData& b) { return b.WriteStringGBK(u"\u4E2D"); }, 2, true, "00 02 D6 D0", 2},
        {"null",
         [](BinaryData& b) { return b.WriteString(nullptr) + b.WriteStringUtf8(nullptr) + b.WriteStringGBK(nullptr); },
         2, false, "", 0},
        {"empty", [](BinaryData& b) { return b.WriteStringUtf8(""); }, 2, false, "00 00", 0},
        {"fixed utf16 pad", [](BinaryData& b) { return b.WriteString("ab", 4); }, 2, false, "61 00 62 00 00 00 00 00",
         8},
        {"fixed utf16 cut", [](BinaryData& b) { return b.WriteString("ab", 1); }, 2, false, "61 00", 2},
        {"fixed utf16 cut pair", [](BinaryData& b) { return b.WriteString(u"\U0001F600", 1); }, 2, false, "3D D8", 2},
        {"fixed utf8 null", [](BinaryData& b) { return b.WriteStringUtf8(nullptr, 3); }, 2, false, "00 00 00", 3},
        {"fixed utf8 cut mid-char", [](BinaryData& b) { return b.WriteStringUtf8("h\xC3\xA9", 2); }, 2, false, "68 C3",
         2},
        {"fixed gbk pad", [](BinaryData& b) { return b.WriteStringGBK("\xE4\xB8\xAD", 4); }, 2, false, "D6 D0 00 00",
         4},
        {"fixed exact", [](BinaryData& b) { return b.WriteStringUtf8("abc", 3); }, 2, false, "61 62 63", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BinaryData b;
        b.StrLenBytes = c.lenBytes;
        b.IsBigEndian = c.big;
        // The write has to come before the hex check below, which looks at the bytes it left in b.
        EXPECT_EQ(c.f(b), c.ret);
        EXPECT_EQ(Hex(b.ToByteArray()), c.hex);
    }
}

// Compares the encoders with Python and iconv first, then sends the same texts through the buffer
// in three encodings and back.
TEST(BinaryData, StringsRoundTripAndMatchPythonCodecs) {
    // Chinese text with punctuation and a non-BMP character; GBK cannot hold the latter.
    const std::string texts[] = {"hello", "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C\xE3\x80\x82",
                                 "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC 5",
                                 "\xE6\xB8\xB8\xE6\x88\x8F\xE5\xBC\x80\xE5\xA7\x8B"};
    // GBK as code page 936 (the euro sign is 80), which iconv speaks and Python's gbk codec does not.
    std::string code =
        "import sys, subprocess\nfor t in sys.argv[1:]:\n s=bytes.fromhex(t).decode()\n"
        " g=subprocess.run([\"iconv\",\"-f\",\"UTF-8\",\"-t\",\"GBK\"],input=s.encode(),capture_output=True).stdout\n"
        " print(s.encode(\"utf-16-le\").hex(\" \").upper()+\"|\"+g.hex(\" "
        "\").upper()+\"|\"+s.encode(\"ascii\",\"replace\").hex(\" \").upper())\n";
    std::string args;
    for (const auto& t : texts) {
        args += " ";
        // The byte must be unsigned. Where char is signed, 0xE4 would widen to a negative int and
        // print as ffffffe4, which tmp would cut to "ff". Sending hex also keeps the text clear of
        // shell quoting.
        for (unsigned char c : t) {
            char tmp[3];
            std::snprintf(tmp, sizeof tmp, "%02x", c);
            args += tmp;
        }
    }
    std::string expected = Python(code, args);
    std::string ours;
    for (const auto& t : texts) {
        // The column order UTF-16, GBK, ASCII follows the script's print line. Encoder 3 matches
        // Python's "replace" mode, which puts a question mark for each character outside ASCII.
        ours += HexOf(EncodeHelper::GetEncoder(2)->GetBytes(t)) + "|" +
                HexOf(EncodeHelper::GetEncoder(1)->GetBytes(t)) + "|" +
                HexOf(EncodeHelper::GetEncoder(3)->GetBytes(t)) + "\n";
        BinaryData b;
        // Initializers in one declaration run from left to right, so the buffer holds UTF-16,
        // UTF-8 and GBK in that order and the reads below must follow it.
        int n16 = b.WriteString(t), n8 = b.WriteStringUtf8(t), ngbk = b.WriteStringGBK(t);
        // Starting at -1 makes a read that never fills in its byte count fail the comparison with
        // the count its write returned.
        int r16 = -1, r8 = -1, rgbk = -1;
        EXPECT_EQ(b.ReadString(&r16), t);
        EXPECT_EQ(b.ReadStringUtf8(&r8), t);
        EXPECT_EQ(b.ReadStringGBK(&rgbk), t);
        EXPECT_EQ(r16, n16);
        EXPECT_EQ(r8, n8);
        EXPECT_EQ(rgbk, ngbk);
        EXPECT_EQ(b.Size(), 0);
    }
    EXPECT_EQ(ours, expected);

    // Character-array forms, fixed reads keep padding as NULs.
    BinaryData b;
    b.WriteString("ab", 4);
    b.WriteStringGBK("\xE4\xB8\xAD", 3);
    b.WriteString(u"xy");
    // The length is given explicitly because a plain literal would end at the first NUL. The next
    // line does the same: the 3-byte GBK field D6 D0 00 decodes to two characters, U+4E2D and a
    // NUL.
    EXPECT_EQ(b.ReadString(4), std::string("ab\0\0", 4));
    EXPECT_EQ(b.ReadCharsGBK(3), std::u16string(u"\u4E2D\0", 2));
    EXPECT_EQ(b.ReadChars(), u"xy");
    // A lone surrogate survives the character-array path unchanged.
    b.WriteString(u"\xD83D", 1);
    EXPECT_EQ(b.ReadChars(1), std::u16string(1, u'\xD83D'));

    EXPECT_EQ(EncodeHelper::GetEncoder(4), nullptr);
    EXPECT_EQ(EncodeHelper::GetEncoder(-1), nullptr);
    // Compares addresses: the lookup by number must hand out the same encoder object as the named
    // accessor.
    EXPECT_EQ(EncodeHelper::GetEncoder(1), &EncodeHelper::encodingGBK());
}

TEST(BinaryData, LengthLimitsAndRangeErrorsChangeNothing) {
    BinaryData b;
    // 16,383 UTF-16 units fit a 2-byte prefix, 16,384 do not: refused, nothing written.
    EXPECT_EQ(b.WriteString(std::u16string(16383, u'a')), 32766);
    // Puts the write position back to 0, so the check after the two refused writes can tell that
    // neither stored a prefix or any text.
    b.Reset();
    ExpectBufferError([&] { b.WriteString(std::u16string(16384, u'a')); }, "Buffer Error: WriteString");
    ExpectBufferError([&] { b.WriteStringUtf8(std::string(32768, 'a')); }, "Buffer Error: WriteString");
    EXPECT_EQ(b.WritePos(), 0);
    b.StrLenBytes = 4;  // a 4-byte prefix holds the true count
    EXPECT_EQ(b.WriteStringUtf8(std::string(40000, 'z')), 40000);
    EXPECT_EQ(b.ReadStringUtf8().size(), 40000u);
    b.StrLenBytes = 2;
    b.Reset();

    // A stored prefix above 32,767 reads negative: refused before anything is consumed.
    b.WriteUShort(40000);
    b.Fill('a', 10);
    std::vector<int> reads;
    // Records each move of the read position. The list must still be empty after the refused
    // reads, which rules out a read that advances and then steps back.
    b.OnReadPosChange = [&](int p) { reads.push_back(p); };
    ExpectBufferError([&] { b.ReadStringUtf8(); }, "Buffer Error: ");
    EXPECT_EQ(b.ReadPos(), 0);
    // A prefix longer than the body: the prefix stays unread.
    b.Reset();
    b.WriteShort(20);
    b.Fill('a', 10);
    // The three readers share one buffer, so each depends on the one before having left the prefix
    // in place. The prefix asks for 20 bytes where 10 follow.
    for (auto read : std::vector<std::function<void()>>{[&] { b.ReadString(); }, [&] { b.ReadCharsGBK(); },
                                                        [&] { b.ReadStringUtf8(); }}) {
        ExpectBufferError(read, "Buffer Error: Read: readPos + readSize great than writePos");
        EXPECT_EQ(b.ReadPos(), 0);
    }
    // The buffer holds 12 unread bytes, 2 of prefix and 10 of filling, so a fixed read of 13 is
    // one too many.
    ExpectBufferError([&] { b.ReadStringUtf8(13); }, "Buffer Error: Read: readPos + readSize great than writePos");
    ExpectBufferError([&] { b.ReadString(-1); }, "Buffer Error: ");
    EXPECT_EQ(b.ReadPos(), 0);
    EXPECT_TRUE(reads.empty());

    BinaryData tiny(std::make_shared<ByteArray>(ByteArray{1, 2, 3}));
    ExpectBufferError([&] { tiny.ReadInt(); },
                      "Buffer Error: ReadNumberReverse: readPos + readSize great than writePos");
    // The default prefix is 2 bytes wide. The first call takes two of the three bytes and
    // succeeds; the second finds one left and raises the error, leaving the position at 2.
    ExpectBufferError(
        [&] {
            tiny.ReadStrlen();
            tiny.ReadStrlen();
        },
        "Buffer Error: ReadNumberReverse");
    EXPECT_EQ(tiny.ReadPos(), 2);
    tiny.ReadByte();
    ExpectBufferError([&] { tiny.ReadByte(); }, "Buffer Error: ReadByte: readPos great than writePos");
    ExpectBufferError([&] { tiny.ReadSByte(); }, "Buffer Error: ReadSByte: readPos great than writePos");
    ExpectBufferError([&] { tiny.WriteBytes(1, 5); }, "Buffer Error: ");
    ExpectBufferError([&] { tiny.WriteString("a", -1); }, "Buffer Error: ");
    EXPECT_EQ(tiny.WritePos(), 3);
}

// Bit n lives in byte n / 8, lowest bit first. Bit 9 is bit 1 of byte 1, hence 00 02, and the two
// missing bytes are appended one at a time, with a notification for each.
TEST(BinaryData, BitsFromTheReadPosition) {
    BinaryData b;
    std::vector<int> writes;
    b.OnWritePosChange = [&](int p) { writes.push_back(p); };
    b.SetBit(9, true);
    EXPECT_EQ(Hex(b.ToByteArray()), "00 02");
    EXPECT_EQ(writes, (std::vector<int>{1, 2}));
    EXPECT_TRUE(b.GetBit(9));
    EXPECT_FALSE(b.GetBit(8));
    // Bit 16 would be in a third byte that does not exist. It reads as false and does not grow the
    // buffer, as the two-byte dump below confirms.
    EXPECT_FALSE(b.GetBit(16));
    b.SetBit(0, true);
    b.SetBit(9, false);
    EXPECT_EQ(Hex(b.ToByteArray()), "01 00");
    b.ReadByte();  // bits count from the read position
    b.SetBit(7, true);
    EXPECT_EQ(Hex(b.ToByteArray()), "80");
    EXPECT_THROW(b.SetBit(-1, true), BufferError);

    // In the size-only mode the missing bytes are counted, not written.
    BinaryData m;
    m.GetSizeBegin();
    m.SetBit(20, true);
    m.WriteInt(5);
    // Bit 20 needs bytes 0 to 2, which is 3 bytes, and the int adds 4.
    EXPECT_EQ(m.GetSizeEnd(), 7);
    EXPECT_EQ(m.WritePos(), 0);
}

// Drives the class through its type information alone, by property and method name with Variant
// arguments, as a script would.
TEST(BinaryData, RegisteredForScripts) {
    const vantor::engine::TypeInfo& t = BinaryData::StaticType();
    EXPECT_TRUE(t.IsSubclassOf(MemoryBuffer::StaticType()));
    BinaryData b;
    t.SetProperty(&b, "IsBigEndian", vantor::engine::Variant(true));
    std::vector<vantor::engine::Variant> r;
    vantor::engine::Variant one[] = {vantor::engine::Variant(1)};
    t.FindMethod("WriteInt")->overloads[0].invoke(&b, one, r);
    EXPECT_EQ(Hex(b.ToByteArray()), "00 00 00 01");
    vantor::engine::Variant s[] = {vantor::engine::Variant("ab")};
    // The overloads share a name and are told apart by argument count; the one with a single input
    // is the prefixed form. It adds 2 + 2 bytes to the 4 of the int, giving the size of 8 below.
    for (auto& o : t.FindMethod("WriteStringUtf8")->overloads)
        if (o.InputCount() == 1) o.invoke(&b, s, r);
    EXPECT_EQ(t.GetProperty(&b, "Size").AsInt(), 8);
}
