#pragma once
#include <memory>

#include "engine/core/Error.h"
#include "framework/MemoryBuffer.h"

namespace vantor::net {

// A Thrift protocol (Base: TBinaryProtocol or TCompactProtocol) whose transport is always a
// MemoryBuffer, which the owner may swap.
template <class Base>
class MemoryBufferProtocol : public Base {
public:
    MemoryBufferProtocol() : MemoryBufferProtocol(std::make_shared<CoreFoundation::MemoryBuffer>()) {}
    explicit MemoryBufferProtocol(std::shared_ptr<CoreFoundation::MemoryBuffer> buffer)
        : Base(buffer), buffer_(std::move(buffer)) {}

    // Reads and writes buffer from now on.
    void Assign(std::shared_ptr<CoreFoundation::MemoryBuffer> buffer) {
        if (!buffer) throw NullReferenceError("Assign: buffer is null");
        this->ptrans_ = buffer;
        this->trans_ = buffer.get();
        buffer_ = std::move(buffer);
    }
    // Both positions of the current buffer back to 0; the array is kept.
    void Reset() { buffer_->Reset(); }
    const std::shared_ptr<CoreFoundation::MemoryBuffer>& Buffer() const { return buffer_; }

private:
    std::shared_ptr<CoreFoundation::MemoryBuffer> buffer_;
};

}  // namespace vantor::net
