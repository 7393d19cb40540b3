#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Error.h"
#include "engine/core/TypeRegistry.h"
#include "framework/data/MemoryBuffer.h"
#include "net/MemoryBufferTransport.h"

namespace vantor::net {

// A Thrift protocol (Base: TBinaryProtocol or TCompactProtocol) whose transport always reads and
// writes a MemoryBuffer (through MemoryBufferTransport), which the owner may swap.
//
// Lengths and counts come from the peer: a string, binary or message name longer than the bytes
// left in the buffer, or a container with more entries than bytes left, is refused (SIZE_LIMIT)
// before anything is allocated, under fixed ceilings as well.
template <class Base>
class MemoryBufferProtocol : public Base {
public:
    static constexpr int32_t kStringLimit = 16 * 1024 * 1024;
    static constexpr int32_t kContainerLimit = 1024 * 1024;

    MemoryBufferProtocol() : MemoryBufferProtocol(std::make_shared<CoreFoundation::MemoryBuffer>()) {}
    explicit MemoryBufferProtocol(std::shared_ptr<CoreFoundation::MemoryBuffer> buffer)
        : MemoryBufferProtocol(std::make_shared<MemoryBufferTransport>(std::move(buffer)), 0) {}

private:
    MemoryBufferProtocol(std::shared_ptr<MemoryBufferTransport> transport, int)
        : Base(transport), transport_(std::move(transport)) {
        this->string_limit_ = kStringLimit;
        this->container_limit_ = kContainerLimit;
    }

public:
    uint32_t readMessageBegin_virt(std::string& name, apache::thrift::protocol::TMessageType& type,
                                   int32_t& seqid) override {
        Bound b(this);
        return Base::readMessageBegin(name, type, seqid);
    }
    uint32_t readString_virt(std::string& str) override {
        Bound b(this);
        return Base::readString(str);
    }
    uint32_t readBinary_virt(std::string& str) override {
        Bound b(this);
        return Base::readBinary(str);
    }
    uint32_t readMapBegin_virt(apache::thrift::protocol::TType& k, apache::thrift::protocol::TType& v,
                               uint32_t& size) override {
        Bound b(this);
        return Base::readMapBegin(k, v, size);
    }
    uint32_t readListBegin_virt(apache::thrift::protocol::TType& t, uint32_t& size) override {
        Bound b(this);
        return Base::readListBegin(t, size);
    }
    uint32_t readSetBegin_virt(apache::thrift::protocol::TType& t, uint32_t& size) override {
        Bound b(this);
        return Base::readSetBegin(t, size);
    }

    // Reads and writes buffer from now on.
    void Assign(std::shared_ptr<CoreFoundation::MemoryBuffer> buffer) {
        if (!buffer) throw NullReferenceError("Assign: buffer is null");
        transport_->Assign(std::move(buffer));
    }
    // Both positions of the current buffer back to 0; the array is kept.
    void Reset() { transport_->Buffer()->Reset(); }
    const std::shared_ptr<CoreFoundation::MemoryBuffer>& Buffer() const { return transport_->Buffer(); }

    // The plain operations scripts call on the object; the Begin operations, which take Thrift
    // descriptors, are the ProtocolHelper table's.
    template <class T>
    static void BindOperations(engine::ClassBuilder<T>& b) {
        b.Method("Reset", [](T& p) { p.Reset(); });
        b.Method("Assign",
                 [](T& p, std::shared_ptr<CoreFoundation::MemoryBuffer> buffer) { p.Assign(std::move(buffer)); });
        b.Property("Buffer", [](T& p) { return p.Buffer(); });
        b.Method("WriteByte", [](T& p, int v) { p.writeByte(int8_t(v)); });
        b.Method("WriteI16", [](T& p, int v) { p.writeI16(int16_t(v)); });
        b.Method("WriteI32", [](T& p, int v) { p.writeI32(int32_t(v)); });
        b.Method("WriteI64", [](T& p, int64_t v) { p.writeI64(v); });
        b.Method("WriteDouble", [](T& p, double v) { p.writeDouble(v); });
        b.Method("WriteBool", [](T& p, bool v) { p.writeBool(v); });
        b.Method("WriteString", [](T& p, std::string v) { p.writeString(v); });
        b.Method("WriteBinary", [](T& p, std::string v) { p.writeBinary(v); });
        b.Method("WriteMessageEnd", [](T& p) { p.writeMessageEnd(); });
        b.Method("WriteStructEnd", [](T& p) { p.writeStructEnd(); });
        b.Method("WriteFieldEnd", [](T& p) { p.writeFieldEnd(); });
        b.Method("WriteFieldStop", [](T& p) { p.writeFieldStop(); });
        b.Method("WriteMapEnd", [](T& p) { p.writeMapEnd(); });
        b.Method("WriteListEnd", [](T& p) { p.writeListEnd(); });
        b.Method("WriteSetEnd", [](T& p) { p.writeSetEnd(); });
        b.Method("ReadByte", [](T& p) {
            int8_t v = 0;
            p.readByte(v);
            return int(v);
        });
        b.Method("ReadI16", [](T& p) {
            int16_t v = 0;
            p.readI16(v);
            return int(v);
        });
        b.Method("ReadI32", [](T& p) {
            int32_t v = 0;
            p.readI32(v);
            return int(v);
        });
        b.Method("ReadI64", [](T& p) {
            int64_t v = 0;
            p.readI64(v);
            return v;
        });
        b.Method("ReadDouble", [](T& p) {
            double v = 0;
            p.readDouble(v);
            return v;
        });
        b.Method("ReadBool", [](T& p) {
            bool v = false;
            p.readBool(v);
            return v;
        });
        b.Method("ReadString", [](T& p) {
            std::string v;
            static_cast<apache::thrift::protocol::TProtocol&>(p).readString(v);
            return v;
        });
        b.Method("ReadBinary", [](T& p) {
            std::string v;
            static_cast<apache::thrift::protocol::TProtocol&>(p).readBinary(v);
            return v;
        });
        b.Method("ReadMessageEnd", [](T& p) { p.readMessageEnd(); });
        b.Method("ReadStructEnd", [](T& p) { p.readStructEnd(); });
        b.Method("ReadFieldEnd", [](T& p) { p.readFieldEnd(); });
        b.Method("ReadMapEnd", [](T& p) { p.readMapEnd(); });
        b.Method("ReadListEnd", [](T& p) { p.readListEnd(); });
        b.Method("ReadSetEnd", [](T& p) { p.readSetEnd(); });
    }

private:
    // Lowers both limits to the bytes left for one read (the length's own bytes included), then
    // puts the ceilings back. A limit of 0 means none to the base, hence at least 1.
    struct Bound {
        MemoryBufferProtocol* p;
        explicit Bound(MemoryBufferProtocol* self) : p(self) {
            const int32_t left = std::max(1, p->transport_->Buffer()->Size());
            p->string_limit_ = std::min(kStringLimit, left);
            p->container_limit_ = std::min(kContainerLimit, left);
        }
        ~Bound() {
            p->string_limit_ = kStringLimit;
            p->container_limit_ = kContainerLimit;
        }
    };

    std::shared_ptr<MemoryBufferTransport> transport_;
};

}  // namespace vantor::net
