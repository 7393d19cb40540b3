#include "net/MemoryBufferTransport.h"

#include "engine/core/Error.h"

namespace vantor::net {

MemoryBufferTransport::MemoryBufferTransport(std::shared_ptr<CoreFoundation::MemoryBuffer> buffer) {
    Assign(std::move(buffer));
}

void MemoryBufferTransport::Assign(std::shared_ptr<CoreFoundation::MemoryBuffer> buffer) {
    if (!buffer) throw NullReferenceError("Assign: buffer is null");
    buffer_ = std::move(buffer);
}

std::shared_ptr<CoreFoundation::MemoryBuffer> MemoryBufferTransport::BufferOf(
    const apache::thrift::protocol::TProtocol& p) {
    auto t = std::dynamic_pointer_cast<MemoryBufferTransport>(
        const_cast<apache::thrift::protocol::TProtocol&>(p).getTransport());
    return t ? t->Buffer() : nullptr;
}

void MemoryBufferTransport::open() { throw InvalidOperationError("The method or operation is not implemented."); }
void MemoryBufferTransport::close() { throw InvalidOperationError("The method or operation is not implemented."); }

}  // namespace vantor::net
