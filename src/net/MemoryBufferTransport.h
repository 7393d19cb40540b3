#pragma once
#include <cstdint>
#include <memory>

#include <thrift/protocol/TProtocol.h>
#include <thrift/transport/TTransport.h>

#include "framework/data/MemoryBuffer.h"

namespace vantor::net {

// The Thrift transport of the wire codecs: reads and writes go to a MemoryBuffer, which the owner
// may swap. Reads are all-or-error (the buffer's own range error); small writes take the buffer's
// direct copy. Never open: open and close raise InvalidOperationError.
class MemoryBufferTransport final : public apache::thrift::transport::TTransport {
public:
    explicit MemoryBufferTransport(std::shared_ptr<CoreFoundation::MemoryBuffer> buffer);

    const std::shared_ptr<CoreFoundation::MemoryBuffer>& Buffer() const { return buffer_; }
    void Assign(std::shared_ptr<CoreFoundation::MemoryBuffer> buffer);

    // The buffer behind a protocol made over this transport; null for any other transport.
    static std::shared_ptr<CoreFoundation::MemoryBuffer> BufferOf(const apache::thrift::protocol::TProtocol& p);

    bool isOpen() const override { return false; }
    bool peek() override { return buffer_->Size() > 0; }
    void open() override;
    void close() override;
    uint32_t read_virt(uint8_t* buf, uint32_t len) override { return buffer_->ReadBytes(buf, len); }
    uint32_t readAll_virt(uint8_t* buf, uint32_t len) override { return buffer_->ReadBytes(buf, len); }
    void write_virt(const uint8_t* buf, uint32_t len) override { buffer_->WriteBytes(buf, len); }
    const uint8_t* borrow_virt(uint8_t*, uint32_t* len) override { return buffer_->Borrow(len); }
    void consume_virt(uint32_t len) override { buffer_->Consume(len); }

private:
    std::shared_ptr<CoreFoundation::MemoryBuffer> buffer_;  // never null
};

}  // namespace vantor::net
