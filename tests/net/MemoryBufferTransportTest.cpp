/*
 * Checks that a MemoryBuffer works behind Thrift's transport interface and that a protocol can be
 * traced back to its buffer. Writes append and reads take from the front, so the first test
 * depends on its order of calls: five bytes go in, three are read, one is consumed, one is left.
 */
#include <gtest/gtest.h>

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include "net/LuaBinaryProtocol.h"
#include "net/MemoryBufferTransport.h"

namespace vantor::net {
namespace {

using CoreFoundation::BufferError;
using CoreFoundation::MemoryBuffer;

TEST(MemoryBufferTransportTest, ReadsAllOrRaises) {
    auto b = std::make_shared<MemoryBuffer>();
    MemoryBufferTransport transport(b);
    apache::thrift::transport::TTransport& t = transport;
    const uint8_t in[] = {1, 2, 3, 4, 5};
    t.write(in, 5);
    uint8_t out[3] = {};
    EXPECT_EQ(t.readAll(out, 3), 3u);
    EXPECT_EQ(out[2], 3);
    uint32_t len = 2;
    const uint8_t* p = t.borrow(nullptr, &len);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(p[0], 4);
    t.consume(1);
    EXPECT_EQ(b->Size(), 1);
    len = 2;
    // Asking for two bytes when one is left gives null, not a shorter piece.
    EXPECT_EQ(t.borrow(nullptr, &len), nullptr);
    EXPECT_THROW(t.readAll(out, 2), BufferError);
    // The failed readAll took nothing.
    EXPECT_EQ(b->Size(), 1);
    EXPECT_FALSE(t.isOpen());
    EXPECT_THROW(t.open(), vantor::Error);
    EXPECT_THROW(transport.Assign(nullptr), NullReferenceError);
}

TEST(MemoryBufferTransportTest, ProtocolsFindTheirBufferAndFollowAnAssign) {
    LuaBinaryProtocol p;
    auto first = p.Buffer();
    EXPECT_EQ(MemoryBufferTransport::BufferOf(p), first);
    auto second = std::make_shared<MemoryBuffer>();
    p.Assign(second);
    // The integer goes out highest byte first, and to the assigned buffer alone.
    p.writeI32(0x01020304);
    EXPECT_EQ(first->Size(), 0);
    ASSERT_EQ(second->Size(), 4);
    EXPECT_EQ(second->Data()[0], 1);
    EXPECT_EQ(MemoryBufferTransport::BufferOf(p), second);

    // A protocol over a different transport class gives null.
    apache::thrift::protocol::TBinaryProtocol other(std::make_shared<apache::thrift::transport::TMemoryBuffer>());
    EXPECT_EQ(MemoryBufferTransport::BufferOf(other), nullptr);
}

}  // namespace
}  // namespace vantor::net
