#include <gtest/gtest.h>

#include "BufferTestUtil.h"

#include <numeric>
#include <string>
#include <vector>

#include "framework/data/MemoryBuffer.h"

using namespace vantor::CoreFoundation;

namespace {

// Records every listener call, in order.
struct Listened {
    MemoryBuffer buf;
    std::vector<std::string> calls;
    explicit Listened(int size = -1) : buf(size) {
        buf.OnReadPosChange = [this](int p) { calls.push_back("r" + std::to_string(p)); };
        buf.OnWritePosChange = [this](int p) { calls.push_back("w" + std::to_string(p)); };
    }
};

}  // namespace

TEST(MemoryBuffer, ReserveGrowsDoublingThenInFourKiBStepsAndCompacts) {
    MemoryBuffer empty(0);
    empty.Reserve(1);
    EXPECT_EQ(empty.Capacity(), 1024);  // an empty array grows from the default size

    // {capacity, readPos, writePos, request} -> {capacity, readPos, writePos}
    struct Case {
        int cap, rp, wp, need, cap2, rp2, wp2;
    };
    const Case cases[] = {
        {1024, 0, 1000, 24, 1024, 0, 1000},  // free space equals the request: unchanged
        {1024, 0, 1000, 100, 2048, 0, 1000},  // grows
        {65536, 0, 65536, 1, 69632, 0, 65536},  // past 64 KiB: +4 KiB
        {1024, 500, 900, 200, 1024, 0, 400},  // consumed front is larger: compacts
        {40000, 0, 40000, 1, 80000, 0, 40000},  // an adopted size doubles from itself
        {1024, 10, 1024, 5000, 8192, 0, 1014},  // several doublings at once, unread bytes kept
        {65536, 0, 60000, 20000, 81920, 0, 60000},  // several 4 KiB steps
        {15000, 5500, 9000, 6000, 15000, 0, 3500},  // exact fit, readPos > 4096 and > cap/3
        {15000, 5000, 9000, 6000, 15000, 5000, 9000},  // exact fit, readPos not above cap/3
        {15000, 4000, 9000, 6000, 15000, 4000, 9000},  // exact fit, readPos not above 4096
    };
    for (const Case& c : cases) {
        auto arr = std::make_shared<ByteArray>(size_t(c.cap));
        for (int i = 0; i < c.cap; ++i) (*arr)[size_t(i)] = uint8_t(i * 7);
        MemoryBuffer b(arr, c.rp, c.wp - c.rp);
        b.Reserve(c.need);
        SCOPED_TRACE(::testing::Message() << c.cap << "/" << c.rp << "/" << c.wp << " +" << c.need);
        EXPECT_EQ(b.Capacity(), c.cap2);
        EXPECT_EQ(b.ReadPos(), c.rp2);
        EXPECT_EQ(b.WritePos(), c.wp2);
        // Unread bytes survive any move.
        ASSERT_EQ(b.Size(), c.wp - c.rp);
        for (int i = 0; i < b.Size(); i += 97) EXPECT_EQ(b.Data()[b.ReadPos() + i], uint8_t((c.rp + i) * 7));
    }

    // The capacity sequence of a buffer written a byte at a time.
    MemoryBuffer grow;
    std::vector<int> caps{grow.Capacity()};
    for (int i = 0; i < 80000; ++i) {
        grow.WriteByteWithoutNotify(uint8_t(i));
        if (grow.Capacity() != caps.back()) caps.push_back(grow.Capacity());
    }
    EXPECT_EQ(caps, (std::vector<int>{1024, 2048, 4096, 8192, 16384, 32768, 65536, 69632, 73728, 77824, 81920}));
}

TEST(MemoryBuffer, CompactionFiresBothListenersGrowthNone) {
    Listened l(1024);
    l.buf.Write(nullptr, 0, 900);
    l.buf.Read(nullptr, 0, 500);
    l.calls.clear();
    l.buf.Reserve(200);
    EXPECT_EQ(l.calls, (std::vector<std::string>{"r0", "w400"}));
    l.calls.clear();
    l.buf.Reserve(5000);
    EXPECT_TRUE(l.calls.empty());
    EXPECT_EQ(l.buf.Capacity(), 8192);
}

TEST(MemoryBuffer, WritesReadsAndNullSkips) {
    Listened l;
    const ByteArray data{1, 2, 3, 4, 5};
    l.buf.Write(data);
    l.buf.Write(data, 3, 2);
    l.buf.Fill(9, 2);
    uint32_t word = 0x0D0C0B0A;
    l.buf.WriteUnsafeBuff(&word, 1, 2);
    l.buf.WriteUnsafeBuffWithoutNotify(&word, 0, 1);
    l.buf.WriteByteWithoutNotify(0xEE);
    l.buf.Write(nullptr, 0, 3);
    EXPECT_EQ(l.calls, (std::vector<std::string>{"w5", "w7", "w9", "w11", "w16"}));
    EXPECT_EQ(l.buf.ToByteArray(13), (ByteArray{1, 2, 3, 4, 5, 4, 5, 9, 9, 0x0B, 0x0C, 0x0A, 0xEE}));

    l.calls.clear();
    ByteArray out(4);
    EXPECT_EQ(l.buf.Read(out, 1, 3), 3);
    EXPECT_EQ(out, (ByteArray{0, 1, 2, 3}));
    EXPECT_EQ(l.buf.Read(nullptr, 0, 4), 4);
    EXPECT_EQ(l.buf.ReadByteWithoutNotify(), 9);
    EXPECT_EQ(l.calls, (std::vector<std::string>{"r3", "r7"}));
    EXPECT_EQ(l.buf.ToByteArray(), l.buf.ToByteArray(l.buf.Size()));
    EXPECT_EQ(l.buf.Size(), 8);
    EXPECT_EQ(l.buf.PreSpace(), 8);
    EXPECT_EQ(l.buf.Space(), l.buf.Capacity() - 16);

    l.buf.SetReadPos(2);
    EXPECT_EQ(l.buf.ReadPos(), 2);
    EXPECT_EQ(l.calls.back(), "r2");
    l.buf.Reset();
    EXPECT_EQ(l.buf.Size(), 0);
    EXPECT_EQ(l.buf.WritePos(), 0);
}

TEST(MemoryBuffer, RangeErrorsLeavePositionsAndContentsUnchanged) {
    Listened l;
    l.buf.Write(ByteArray{1, 2, 3, 4});
    l.buf.Read(nullptr, 0, 1);
    l.calls.clear();
    ByteArray small(2);
    const struct {
        const char* what;
        std::function<void()> f;
        std::string prefix;
    } cases[] = {
        {"read past end", [&] { l.buf.Read(nullptr, 0, 4); },
         "Buffer Error: Read: readPos + readSize great than writePos"},
        {"negative read", [&] { l.buf.Read(nullptr, 0, -1); }, "Buffer Error: "},
        {"read past array", [&] { l.buf.Read(small, 1, 2); }, "Buffer Error: "},
        {"negative offset", [&] { l.buf.Read(small, -1, 1); }, "Buffer Error: "},
        {"to buff", [&] { l.buf.ReadToBuff(4); }, "Buffer Error: Read: readPos + readSize great than writePos"},
        {"to array", [&] { l.buf.ToByteArray(4); }, "Buffer Error: ToByteArray"},
        {"to array negative", [&] { l.buf.ToByteArray(-2); }, "Buffer Error: "},
        {"read pos", [&] { l.buf.SetReadPos(5); }, "Buffer Error: ReadPos set: value great than writePos"},
        {"read pos negative", [&] { l.buf.SetReadPos(-1); }, "Buffer Error: "},
        {"write past array", [&] { l.buf.Write(small, 1, 2); }, "Buffer Error: "},
        {"write negative", [&] { l.buf.Write(nullptr, 0, -3); }, "Buffer Error: "},
        {"fill negative", [&] { l.buf.Fill(1, -1); }, "Buffer Error: "},
        {"adopt outside", [&] { MemoryBuffer(std::make_shared<ByteArray>(4), 2, 3); }, "Buffer Error: "},
        {"reset outside", [&] { l.buf.Reset(std::make_shared<ByteArray>(4), 5, 0); }, "Buffer Error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectBufferError(c.f, c.prefix);
        EXPECT_EQ(l.buf.ReadPos(), 1);
        EXPECT_EQ(l.buf.WritePos(), 4);
        EXPECT_EQ(l.buf.ToByteArray(), (ByteArray{2, 3, 4}));
    }
    EXPECT_TRUE(l.calls.empty());
    l.buf.Read(nullptr, 0, 3);
    ExpectBufferError([&] { l.buf.ReadByteWithoutNotify(); }, "Buffer Error: ReadByte: readPos great than writePos");
    l.buf.Reserve(-5);  // does nothing
    EXPECT_EQ(l.buf.WritePos(), 4);
}

TEST(MemoryBuffer, SizeOnlyModeCountsWithoutWriting) {
    Listened l;
    l.buf.Write(ByteArray{7});
    l.calls.clear();
    l.buf.GetSizeBegin();
    l.buf.Write(ByteArray{1, 2, 3});
    l.buf.Fill(0, 5);
    l.buf.WriteByteWithoutNotify(1);
    EXPECT_EQ(l.buf.GetSizeEnd(), 9);
    EXPECT_EQ(l.buf.WritePos(), 1);
    EXPECT_EQ(l.buf.ToByteArray(), ByteArray{7});
    EXPECT_TRUE(l.calls.empty());
    l.buf.Write(ByteArray{8});  // mode is off again
    EXPECT_EQ(l.buf.Size(), 2);
}

TEST(MemoryBuffer, ScratchReadsAndUntil) {
    MemoryBuffer b;
    std::vector<int> reads;
    b.OnReadPosChange = [&](int p) { reads.push_back(p); };
    b.Write(ByteArray{97, 98, 10, 99, 100});
    MemoryBuffer& line = b.ReadToBuffUntil(10);
    EXPECT_EQ(&line, &MemoryBuffer::TempBuffer());
    EXPECT_EQ(line.ToByteArray(), (ByteArray{97, 98, 10}));
    EXPECT_EQ(b.ToByteArray(), (ByteArray{99, 100}));
    EXPECT_EQ(reads, std::vector<int>{3});

    EXPECT_EQ(b.ReadToBuff(1).ToByteArray(), ByteArray{99});
    // No stop byte: everything left is consumed and copied, then the error.
    ExpectBufferError([&] { b.ReadToBuffUntil(10); }, "Buffer Error: ReadByte");
    EXPECT_EQ(b.Size(), 0);
    EXPECT_EQ(MemoryBuffer::TempBuffer().ToByteArray(), ByteArray{100});
    EXPECT_EQ(reads, (std::vector<int>{3, 4}));
}

TEST(MemoryBuffer, AdoptShareAndCloneSemantics) {
    auto arr = std::make_shared<ByteArray>(ByteArray{1, 2, 3, 4, 5, 6});
    MemoryBuffer whole(arr);
    EXPECT_EQ(whole.Size(), 6);
    MemoryBuffer part(arr, 2, 3);
    EXPECT_EQ(part.ToByteArray(), (ByteArray{3, 4, 5}));
    (*arr)[2] = 30;  // adopted, not copied
    EXPECT_EQ(part.ToByteArray(), (ByteArray{30, 4, 5}));

    MemoryBuffer a(16), shared(0);
    a.Write(ByteArray{1, 2});
    shared.Reset(a);
    shared.Write(ByteArray{3});
    EXPECT_EQ(a.Buff(), shared.Buff());
    EXPECT_EQ(a.Data()[2], 3);  // one array, two owners
    EXPECT_EQ(a.WritePos(), 2);

    a.Read(nullptr, 0, 1);
    MemoryBuffer copy(a);
    EXPECT_NE(copy.Buff(), a.Buff());
    EXPECT_EQ(copy.ReadPos(), 0);
    EXPECT_EQ(copy.ToByteArray(), ByteArray{2});
    copy.Write(ByteArray{9});
    EXPECT_EQ(a.ToByteArray(), ByteArray{2});

    MemoryBuffer big;
    big.Fill(5, 3000);
    MemoryBuffer target(4);
    target.Clone(big);
    EXPECT_EQ(target.Size(), 3000);
    EXPECT_EQ(big.Size(), 3000);
    EXPECT_EQ(target.Data()[2999], 5);
}

TEST(MemoryBuffer, WriteFromItsOwnArraySurvivesGrowth) {
    MemoryBuffer b(8);
    b.Write(ByteArray{1, 2, 3, 4, 5, 6, 7, 8});
    b.Write(b.Data(), 0, 8);  // grows while copying from the old array
    EXPECT_EQ(b.ToByteArray(), (ByteArray{1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8}));
}

// Transport writes of every small length take the direct copy when they fit, the checked append
// when they do not, the listener and the size-only mode: each gives the same bytes and notices.
TEST(MemoryBuffer, TransportWritesOfEverySmallLengthMatchTheCheckedPath) {
    for (uint32_t len = 0; len <= 20; ++len) {
        ByteArray src(len);
        std::iota(src.begin(), src.end(), uint8_t(1));
        for (int cap : {64, int(len) + 3, int(len) + 4}) {  // room, then exactly full, then one over
            MemoryBuffer fast(cap), checked(cap);
            fast.Write(ByteArray{9, 9, 9});
            checked.Write(ByteArray{9, 9, 9});
            fast.WriteBytes(src.data(), len);
            checked.Write(src.data(), 0, int(len));
            EXPECT_EQ(fast.ToByteArray(), checked.ToByteArray()) << len << " " << cap;
        }
        Listened l(64);
        l.buf.WriteBytes(src.data(), len);
        EXPECT_EQ(l.calls, (std::vector<std::string>{"w" + std::to_string(len)})) << len;
        MemoryBuffer counting(64);
        counting.GetSizeBegin();
        counting.WriteBytes(src.data(), len);
        EXPECT_EQ(counting.GetSizeEnd(), int(len));
        EXPECT_EQ(counting.WritePos(), 0);
    }
    // A source overlapping the bytes being written is copied as if through a scratch copy.
    MemoryBuffer own(64);
    own.Write(ByteArray{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    own.WriteBytes(own.Data() + 4, 8);
    EXPECT_EQ(own.ToByteArray(), (ByteArray{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 5, 6, 7, 8, 9, 10, 0, 0}));
}

// Transport reads of every small length: the direct copy where the bytes are there gives what the
// checked read gives and leaves the same position; one byte short raises the checked read's error
// and consumes nothing; a listener still hears the read.
TEST(MemoryBuffer, TransportReadsOfEverySmallLengthMatchTheCheckedPath) {
    for (uint32_t len = 0; len <= 12; ++len) {
        ByteArray src(len + 5);
        std::iota(src.begin(), src.end(), uint8_t(1));
        MemoryBuffer fast(64), checked(64);
        fast.Write(src), checked.Write(src);
        uint8_t skip[2];
        fast.ReadBytes(skip, 2), checked.Read(skip, 0, 2);  // read from an offset
        ByteArray a(len + 1, 0xEE), b(len + 1, 0xEE);
        EXPECT_EQ(fast.ReadBytes(a.data(), len), len);
        checked.Read(b.data(), 0, int(len));
        EXPECT_EQ(a, b) << len;  // the byte after the length is left alone
        EXPECT_EQ(fast.ReadPos(), checked.ReadPos()) << len;

        if (len > 0) {
            MemoryBuffer shortOne(64);
            shortOne.Write(src.data(), 0, int(len));
            shortOne.ReadBytes(skip, 1);  // len - 1 bytes left
            ExpectBufferError([&] { shortOne.ReadBytes(a.data(), len); }, "Buffer Error: ");
            EXPECT_EQ(shortOne.ReadPos(), 1) << len;
        }

        Listened l(64);
        l.buf.Write(src);
        l.calls.clear();
        l.buf.ReadBytes(a.data(), len);
        EXPECT_EQ(l.calls, (std::vector<std::string>{"r" + std::to_string(len)})) << len;
    }
}
