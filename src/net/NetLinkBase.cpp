/*
 * Carries messages over one TCP socket. Send appends records to sendBuffer and raises a send
 * request; DoSendRequest encodes the whole batch and has it written on the I/O thread, one write
 * at a time. Received bytes are cut into packets, checked and decoded there, then handed under
 * recvdPacketsLock to HandlePackets on the main thread. Connection changes travel through the same
 * queue as flag records, so they keep their place among the messages. Session reuse moves the
 * counters and the resend log of an old link to a new one.
 */
#include "net/NetLinkBase.h"

#include <algorithm>
#include <cstring>

#include "engine/core/RuntimeState.h"
#include "engine/runtime/MainThread.h"
#include "framework/log/Log.h"
#include "framework/timing/TickerBase.h"
#include "net/NetClientLink.h"
#include "net/NetIo_private.h"
#include "net/NetManager.h"

namespace vantor::net {

VANTOR_DEFINE_SYSTEM_TYPE(NetLinkBase, "NetLinkBase", void)

using CoreFoundation::Log;
using CoreFoundation::MemoryBuffer;
using CoreFoundation::TickerPolicy;

namespace {
// Settings and the id counter common to the runtime's links. The delays are compared with
// differences of GameTick, so they are in that clock's ticks.
struct NetLinkState {
    std::atomic<bool> needKeepAlive{true};
    std::atomic<int> sendAliveDelay{3000};
    std::atomic<int> recvAliveDelay{25000};
    std::atomic<int> recvAliveDelayOnReusing{35000};
    std::array<uint8_t, 8> validCheckValue = NetLinkBase::kDefaultValidCheckValue;
    std::atomic<uint64_t> linkIDBase{0};
};
engine::StateSlot<NetLinkState> netLinkState;
NetLinkState& NetLinkS() { return netLinkState.Get("NetLinkBase"); }
}  // namespace

VANTOR_STATE(kNetLinkState, "NetLinkBase", netLinkState);

std::atomic<bool>& NetLinkBase::NeedKeepAlive() { return NetLinkS().needKeepAlive; }
std::atomic<int>& NetLinkBase::SendAliveDelay() { return NetLinkS().sendAliveDelay; }
std::atomic<int>& NetLinkBase::RecvAliveDelay() { return NetLinkS().recvAliveDelay; }
std::atomic<int>& NetLinkBase::RecvAliveDelayOnReusing() { return NetLinkS().recvAliveDelayOnReusing; }
std::array<uint8_t, 8>& NetLinkBase::ValidCheckValue() { return NetLinkS().validCheckValue; }
std::atomic<uint64_t>& NetLinkBase::linkIDBase() { return NetLinkS().linkIDBase; }

namespace {
constexpr int kHeader = PacketHeader::kSize;

// The link whose receive completion runs on this thread: flag packets it pushes go after the
// records it decoded before them.
thread_local const NetLinkBase* tlReceivingLink = nullptr;

// Copied with memcpy because record bodies have no guaranteed alignment; the value is read in the
// host's byte order.
uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint64_t ReadU64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
}  // namespace

// The shared counter starts at 0 and is incremented before use, so the first link gets id 1; being
// atomic, it gives two links built at once different ids.
NetLinkBase::NetLinkBase(NetIo& netIo, const LinkOptions& options)
    : io(netIo), linkID(++linkIDBase()), reusable(options.reusable), needCheckValid(options.needCheckValid),
      socket_(std::make_unique<LinkSocket>(netIo)) {
    // Whatever the options ask for (LinkOptions).
    isEncrypt = true;
    isCompress = true;
    // PrepareSendingBuffer swaps these two, so both start at the batch size.
    sendBuffer = std::make_unique<MemoryBuffer>(kBatchBufferSize);
    processingBuffer = std::make_unique<MemoryBuffer>(kBatchBufferSize);
}

NetLinkBase::~NetLinkBase() = default;

uint64_t NetLinkBase::GameTick() { return TickerPolicy::Ticker().GetTick(); }

uint16_t NetLinkBase::SendSeqNoBase() const {
    std::lock_guard g(sendBufferLock);
    return sendSeqNoBase;
}

// The error_code overload turns a failure, such as a closed socket, into an empty string instead
// of an exception.
std::string NetLinkBase::LocalEndPoint() const {
    asio::error_code ec;
    auto ep = socket_->socket.local_endpoint(ec);
    return ec ? std::string() : ep.address().to_string() + ":" + std::to_string(ep.port());
}

std::string NetLinkBase::RemoteEndPoint() const {
    asio::error_code ec;
    auto ep = socket_->socket.remote_endpoint(ec);
    return ec ? std::string() : ep.address().to_string() + ":" + std::to_string(ep.port());
}

// ---- sending ----

bool NetLinkBase::Send(const uint8_t* buff, int dataSize, uint32_t sendPingSeqNo) {
    // Once a reason is set, by Disconnect for example, nothing more is accepted, so what is
    // already queued is the last to go out.
    if (disconnectReason != DisconnectTypes::None) return false;
    if (dataSize < 0 || dataSize > PacketHeader::kMaxBodyLen || (dataSize > 0 && buff == nullptr))
        throw ArgumentError("Send: body length " + std::to_string(dataSize) + " out of range");
    bool connected;
    {
        // The number, the queued record and the log entry change under one lock. Concurrent
        // senders therefore appear in the buffer in the order of their seqNo, and the log matches
        // what was queued. Encoding is left to PrepareSendingBuffer to keep the lock short.
        std::lock_guard g(sendBufferLock);
        PacketHeader h;
        h.bodyLen = dataSize;
        h.seqNo = ++sendSeqNoBase;
        h.flag = PacketEncoder::QueueFlags(isEncrypt, isCompress, dataSize);
        AppendPacket(*sendBuffer, h, buff, dataSize);
        // A non-zero ping number marks the entry as a ping and stamps it with the current tick,
        // which OnPong gets back from DropOldestSpan to work out the delay.
        if (reusable) resendLog.Record(h, buff, dataSize, sendPingSeqNo != 0, sendPingSeqNo != 0 ? GameTick() : 0);
        // While the link is not connected the packet just waits in sendBuffer for a later request.
        connected = isConnected;
    }
    // One queued request carries every send made before its DoSendRequest takes the buffer.
    if (sendValid && connected && !sendRequested.exchange(true)) OnSendRequest();
    return true;
}

// Encodes everything queued so far into sendingBuffer. The swap lets senders go on filling the
// other buffer during the encoding. No lock covers processingBuffer, sendingBuffer or
// preparedSize; DoSendRequest calls this while it holds sendingFlag, which keeps its other callers
// out.
void NetLinkBase::PrepareSendingBuffer() {
    // A batch that was prepared but not written is kept for the next attempt; resetting
    // sendingBuffer would lose it.
    if (preparedSize > 0) return;
    sendingBuffer.Reset();
    {
        std::lock_guard g(sendBufferLock);
        std::swap(sendBuffer, processingBuffer);
    }
    MemoryBuffer& p = *processingBuffer;
    while (p.Size() >= kHeader) {
        const PacketHeader h = PacketHeader::Read(p.Data() + p.ReadPos());
        const uint8_t* body = p.Data() + p.ReadPos() + kHeader;
        // With a null target this only moves the read position, so body still points at valid
        // bytes for Encode.
        p.Read(nullptr, 0, kHeader + h.bodyLen);
        encoder.Encode(h, body, sendingBuffer);
    }
    p.Reset();
    preparedSize = sendingBuffer.Size();
}

// Starts a write if none is running. sendingFlag is held from here until the write completes or an
// early exit releases it. A caller that finds it set can return, because a successful completion
// looks for newly queued data itself.
void NetLinkBase::DoSendRequest() {
    sendRequested = false;  // before the buffer is taken: a later send queues a new request
    if (!sendValid || !isConnected) return;
    {
        std::lock_guard g(sendingLock);
        if (sendingFlag) return;
        sendingFlag = true;
    }
    try {
        PrepareSendingBuffer();
    } catch (...) {
        // Without this release a failed encode would leave the flag set and no later write could
        // start.
        std::lock_guard g(sendingLock);
        sendingFlag = false;
        throw;
    }
    if (preparedSize > 0) {
        // Socket calls stay on the I/O thread; the batch is not touched until the completion.
        auto self = shared_from_this();
        asio::dispatch(io.context, [self] { self->StartWrite(); });
        return;
    }
    {
        std::lock_guard g(sendingLock);
        sendingFlag = false;
    }
    // Reached with nothing left to send, so after Disconnect the earlier sends go out first. Only
    // the send side is shut down: the receive chain runs on until the peer closes, and OnRecvError
    // then pushes FPT_DESTORY.
    if (disconnectReason == DisconnectTypes::Active) {
        auto self = shared_from_this();
        asio::post(io.context, [self] {
            asio::error_code ec;
            if (self->socket_->socket.is_open())
                self->socket_->socket.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
        });
        Log::Info("Net:SendComplete:DoShutdownSocketRequest.");
    }
}

void NetLinkBase::StartWrite() {
    // The link may have closed between the request and this handler. Just the flag is released;
    // the prepared batch stays as it is.
    if (!isConnected || !sendValid) {
        std::lock_guard g(sendingLock);
        sendingFlag = false;
        return;
    }
    // The batch is not touched until the completion.
    auto self = shared_from_this();
    // async_write completes once, after all preparedSize bytes are written or on an error, so on
    // success count equals preparedSize.
    asio::async_write(socket_->socket,
                      asio::buffer(sendingBuffer.Data() + sendingBuffer.ReadPos(), size_t(preparedSize)),
                      [self](const asio::error_code& ec, size_t n) { self->OnSendComplete(ec, n); });
}

void NetLinkBase::OnSendComplete(const std::error_code& ec, size_t count) {
    if (ec) {
        Log::Error("Net:OnSendComplete:Error:" + ec.message());
        {
            std::lock_guard g(sendingLock);
            sendingFlag = false;
        }
        OnSendError(NE_NET_INTERRUPT);
        return;
    }
    try {
        // Settled before sendingFlag is released: another thread may then enter
        // PrepareSendingBuffer, and a preparedSize above 0 would make it keep the batch already
        // sent.
        sendingBuffer.Read(nullptr, 0, int(count));
        preparedSize -= int(count);
        {
            std::lock_guard g(sendingLock);
            sendingFlag = false;
        }
        // A large batch queued meanwhile is coded on the send thread, so that this thread goes
        // back to reading and decoding; a small one costs less here than a hand-off.
        bool large;
        {
            std::lock_guard g(sendBufferLock);
            large = sendBuffer->Size() > kBatchBufferSize;
        }
        if (large && EventsSendRequest) {
            // If the exchange finds true, a request is already queued and will take this data too.
            if (!sendRequested.exchange(true)) EventsSendRequest(*this);
            return;
        }
        DoSendRequest();
    } catch (const std::exception& e) {
        Log::Error(std::string("Net:OnSendComplete:Error:") + e.what());
        OnSendError(NE_NET_INTERRUPT);
    }
}

// Stops further sends but neither closes the link nor pushes a flag packet; ending the link is
// left to the receive chain and CheckAlive.
void NetLinkBase::OnSendError(NetErrors error) {
    sendValid = false;
    Log::Error(std::string("Net:OnSendError:Code:") +
               (error == NE_NET_INTERRUPT ? "NE_NET_INTERRUPT" : "NE_PACKET_ERROR"));
}

// Announces that data is waiting and writes nothing itself. The native handler runs on the calling
// thread, so callers must not hold sendBufferLock, which a handler that sends directly would need.
void NetLinkBase::OnSendRequest() {
    if (EventsSendRequest) EventsSendRequest(*this);
    std::vector<engine::CallablePtr> scripts;
    {
        std::lock_guard g(sendRequestScriptsLock_);
        if (sendRequestScripts_.empty()) return;
        // Copied so that no lock is held while scripts run and handlers can be added or removed
        // before the posted call gets its turn.
        scripts = sendRequestScripts_;
    }
    // Any thread raises this; scripts run on the main thread only.
    std::weak_ptr<NetLinkBase> weak = weak_from_this();
    // The weak pointer keeps a waiting post from prolonging the link's life; if the link is gone
    // the post does nothing.
    engine::MainThread::Post([weak, scripts = std::move(scripts)] {
        std::shared_ptr<NetLinkBase> self = weak.lock();
        if (!self) return;
        engine::Variant arg = engine::VariantTraits<std::shared_ptr<NetLinkBase>>::To(self);
        for (const auto& c : scripts)
            CallScriptHandler(c, std::span<const engine::Variant>(&arg, 1), "EventsSendRequest");
    });
}

void NetLinkBase::AddSendRequestScript(const engine::CallablePtr& c) {
    // Nil is refused here because RemoveSendRequestScript calls Equals on the stored entries.
    if (!c) throw NullReferenceError("EventsSendRequest: the handler is nil");
    std::lock_guard g(sendRequestScriptsLock_);
    sendRequestScripts_.push_back(c);
}

// Compares with Equals rather than by pointer and erases the first match, so a handler added twice
// must be removed twice. Nil or an unknown handler is ignored.
void NetLinkBase::RemoveSendRequestScript(const engine::CallablePtr& c) {
    if (!c) return;
    std::lock_guard g(sendRequestScriptsLock_);
    auto it = std::find_if(sendRequestScripts_.begin(), sendRequestScripts_.end(),
                           [&](const engine::CallablePtr& e) { return e->Equals(*c); });
    if (it != sendRequestScripts_.end()) sendRequestScripts_.erase(it);
}

void NetLinkBase::SetScriptMsgHandler(const engine::CallablePtr& c) {
    scriptMsgHandler_ = c;
    if (!c) {
        msgHandler = nullptr;
        return;
    }
    // The packet buffer is the link's and is reused: the script gets its own copy.
    msgHandler = [c](uint64_t id, CoreFoundation::MemoryBuffer& packet) {
        engine::Variant args[2] = {engine::Variant(int64_t(id)),
                                   engine::VariantTraits<std::shared_ptr<CoreFoundation::MemoryBuffer>>::To(
                                       std::make_shared<CoreFoundation::MemoryBuffer>(packet))};
        CallScriptHandler(c, args, "msgHandler");
    };
}

// An exception derived from std::exception is logged and goes no further, so the remaining
// handlers and the dispatch loop carry on. Results are dropped.
void CallScriptHandler(const engine::CallablePtr& handler, std::span<const engine::Variant> args, const char* event) {
    try {
        std::vector<engine::Variant> results;
        handler->Invoke(args, results);
    } catch (const std::exception& e) {
        Log::Error(std::string("NetLinkBase.") + event + ": " + e.what());
    }
}

// Exposes the link to scripts. Raw values are checked in the lambdas before the native call, link
// ids are passed as int64_t and session keys go through KeyForScript.
void NetLinkBase::Bind(engine::ClassBuilder<NetLinkBase>& b) {
    using engine::CallablePtr;
    auto bytes = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
    auto keyArgs = [](uint64_t id, uint64_t key) {
        return std::array<engine::Variant, 2>{engine::Variant(int64_t(id)), KeyForScript(key)};
    };
    b.Method("Send", [bytes](NetLinkBase& l, const std::string& s) { return l.Send(bytes(s), int(s.size())); })
        .Method("Send",
                [bytes](NetLinkBase& l, const std::string& s, int dataSize) {
                    // Send sees only a pointer and a length, so a size beyond the string must be
                    // caught here or it would read past the end.
                    if (dataSize < 0 || size_t(dataSize) > s.size())
                        throw ArgumentError("NetLinkBase.Send: dataSize outside the bytes");
                    return l.Send(bytes(s), dataSize);
                })
        .Method("Send",
                [](NetLinkBase& l, std::shared_ptr<CoreFoundation::MemoryBuffer> m) {
                    if (!m) throw NullReferenceError("NetLinkBase.Send: the buffer is nil");
                    return l.Send(*m);
                })
        .Method("CheckAlive", &NetLinkBase::CheckAlive)
        .Method("GetPing", &NetLinkBase::GetPing)
        .Method("ForceDisconnect", &NetLinkBase::ForceDisconnect)
        .Method("Disconnect", &NetLinkBase::Disconnect)
        .Method("IsConnected", &NetLinkBase::IsConnected)
        .Method("PrepareSendingBuffer", &NetLinkBase::PrepareSendingBuffer)
        .Method("DoSendRequest", &NetLinkBase::DoSendRequest)
        .Method("PushFlagPacket",
                [](NetLinkBase& l, int type, int64_t flagData) {
                    // Scripts pass a plain int; these two enumerators are taken as the ends of the
                    // valid range.
                    if (type < FPT_CONNECT_OK || type > FPT_REUSE_FAILED)
                        throw ArgumentError("NetLinkBase.PushFlagPacket: unknown flag packet type");
                    l.PushFlagPacket(FlagPacketTypes(type), uint64_t(flagData));
                })
        .Method("HandlePackets", &NetLinkBase::HandlePackets)
        .Method("Reuse",
                [](NetLinkBase& l, std::shared_ptr<NetClientLink> offline) {
                    if (!offline) throw NullReferenceError("NetLinkBase.Reuse: the offline link is nil");
                    return l.Reuse(*offline);
                })
        .StaticProperty<bool>(
            "NeedKeepAlive", [] { return NeedKeepAlive().load(); }, [](bool v) { NeedKeepAlive() = v; })
        .StaticProperty<int>(
            "SendAliveDelay", [] { return SendAliveDelay().load(); }, [](int v) { SendAliveDelay() = v; })
        .StaticProperty<int>(
            "RecvAliveDelay", [] { return RecvAliveDelay().load(); }, [](int v) { RecvAliveDelay() = v; })
        .StaticProperty<int>(
            "RecvAliveDelayOnReusing", [] { return RecvAliveDelayOnReusing().load(); },
            [](int v) { RecvAliveDelayOnReusing() = v; })
        // Read only for scripts: ids must stay unique.
        .StaticProperty<int64_t>("linkIDBase", [] { return int64_t(linkIDBase().load()); })
        .Property(
            "msgHandler", [](NetLinkBase& l) { return l.ScriptMsgHandler(); },
            [](NetLinkBase& l, CallablePtr c) { l.SetScriptMsgHandler(c); })
        .Property("Reusable", &NetLinkBase::Reusable)
        .Property("LinkID", [](NetLinkBase& l) { return int64_t(l.LinkID()); })
        .Property("SessionKey", [](NetLinkBase& l) { return KeyForScript(l.SessionKey()); })
        .Property("LocalEndPoint", &NetLinkBase::LocalEndPoint)
        .Property("RemoteEndPoint", &NetLinkBase::RemoteEndPoint)
        .Event(
            "EventsConnected",
            [](NetLinkBase& l, const CallablePtr& c) { l.EventsConnected.AddScript(c, "EventsConnected"); },
            [](NetLinkBase& l, const CallablePtr& c) { l.EventsConnected.RemoveScript(c); })
        .Event(
            "EventsDisconnected",
            [](NetLinkBase& l, const CallablePtr& c) { l.EventsDisconnected.AddScript(c, "EventsDisconnected"); },
            [](NetLinkBase& l, const CallablePtr& c) { l.EventsDisconnected.RemoveScript(c); })
        .Event(
            "EventsDestroy",
            [](NetLinkBase& l, const CallablePtr& c) { l.EventsDestroy.AddScript(c, "EventsDestroy"); },
            [](NetLinkBase& l, const CallablePtr& c) { l.EventsDestroy.RemoveScript(c); })
        .Event(
            "EventsReuseSuccess",
            [keyArgs](NetLinkBase& l, const CallablePtr& c) {
                l.EventsReuseSuccess.AddScript(c, "EventsReuseSuccess", keyArgs);
            },
            [](NetLinkBase& l, const CallablePtr& c) { l.EventsReuseSuccess.RemoveScript(c); })
        .Event(
            "EventsReuseFailed",
            [keyArgs](NetLinkBase& l, const CallablePtr& c) {
                l.EventsReuseFailed.AddScript(c, "EventsReuseFailed", keyArgs);
            },
            [](NetLinkBase& l, const CallablePtr& c) { l.EventsReuseFailed.RemoveScript(c); })
        .Event(
            "EventsSendRequest", [](NetLinkBase& l, const CallablePtr& c) { l.AddSendRequestScript(c); },
            [](NetLinkBase& l, const CallablePtr& c) { l.RemoveSendRequestScript(c); });
}

// The exchange lets one caller do the closing; a second call, or one on a link that never
// connected, returns at once. Both valid flags drop before the socket is closed, so no new read or
// write is started meanwhile.
void NetLinkBase::Close() {
    std::lock_guard g(socketLock);
    if (!isConnected.exchange(false)) return;
    sendValid = false;
    recvValid = false;
    // Closing on the I/O thread cancels the outstanding receive there, in order with its chain.
    auto self = shared_from_this();
    asio::post(io.context, [self] {
        asio::error_code ec;
        self->socket_->socket.close(ec);
    });
}

// ---- receiving (I/O thread) ----

void NetLinkBase::DoOnceRecv() {
    // Closed between two reads: no read is pending whose cancellation would report the end, so
    // report it here, as a cancelled read would.
    if (!isConnected) {
        Log::Error("Net:OnRecvComplete:Error");
        OnRecvError();
        return;
    }
    if (!recvValid) return;
    int want = kRecvChunk;
    // A packet larger than the free tail: ask for all of it at once rather than grow in chunks.
    if (recvBuff.Size() >= kHeader) {
        // ReceiveBytes leaves an incomplete packet here only after its header passed
        // CheckHeaderBase, so bodyLen can be used as it stands.
        const PacketHeader h = PacketHeader::Read(recvBuff.Data() + recvBuff.ReadPos());
        // If 1,000 bytes of a 50,000-byte packet are here, header included, 49,000 are missing,
        // and that replaces want when it exceeds kRecvChunk.
        const int missing = kHeader + h.bodyLen - recvBuff.Size();
        if (missing > want) want = missing;
    }
    recvBuff.SetLeftSpace(want);
    auto self = shared_from_this();
    // One read is outstanding at a time: the next one starts after ReceiveBytes has worked through
    // this one's bytes. The captured self keeps recvBuff alive until then.
    socket_->socket.async_read_some(asio::buffer(recvBuff.Data() + recvBuff.WritePos(), size_t(recvBuff.LeftSpace())),
                                    [self](const asio::error_code& ec, size_t n) { self->OnRecvComplete(ec, n); });
}

void NetLinkBase::OnRecvComplete(const std::error_code& ec, size_t count) {
    const NetLinkBase* outer = tlReceivingLink;
    // Marks this thread as receiving for this link, so that PushFlagPacket can flush decodedBuff
    // from inside ReceiveBytes. The earlier value is put back afterwards, so nested completions
    // would keep theirs.
    tlReceivingLink = this;
    ReceiveBytes(ec, count);
    {
        // One hand-over per completion, not one locked append per packet.
        std::lock_guard g(recvdPacketsLock);
        FlushDecodedLocked();
    }
    tlReceivingLink = outer;
}

// Queues the decoded records for the main thread; the caller holds recvdPacketsLock. An empty
// queue just trades arrays with decodedBuff, otherwise the bytes go behind the records already
// waiting, which keeps their order.
void NetLinkBase::FlushDecodedLocked() {
    const int n = decodedBuff.Size();
    if (n == 0) return;
    if (recvdPacketsBuff.Size() == 0) {
        recvdPacketsBuff.Reset();
        recvdPacketsBuff.SwapContents(decodedBuff);  // no byte copied
    } else {
        std::memcpy(AppendRoom(recvdPacketsBuff, n), decodedBuff.Data() + decodedBuff.ReadPos(), size_t(n));
        CommitAppend(recvdPacketsBuff, n);
    }
    decodedBuff.Reset();
    recordsPending.store(true, std::memory_order_release);
}

// Works through every complete packet in recvBuff, then asks for more. An early return starts no
// new read and so ends the receive chain, which is why each one first reports the end through
// OnRecvError or OnPacketError.
void NetLinkBase::ReceiveBytes(const std::error_code& ec, size_t count) {
    try {
        if (!isConnected) {
            Log::Error("Net:OnRecvComplete:Error");
            OnRecvError();
            return;
        }
        // Zero bytes without an error count as the peer's close, like eof.
        if (ec == asio::error::eof || (!ec && count == 0)) {
            Log::Error("Net:RecvWork:Remote Point Closed.");
            OnRecvError();
            return;
        }
        if (ec) {
            Log::Error("Net:OnRecvComplete:Error:" + ec.message());
            OnRecvError();
            return;
        }
        recvBuff.SetWritePos(recvBuff.WritePos() + int(count));
        while (recvBuff.Size() >= kHeader) {
            const int offset = recvBuff.ReadPos();
            const PacketHeader h = PacketHeader::Read(recvBuff.Data() + offset);
            if (h.CheckHeaderBase() != 0) {
                OnPacketError(HCR_BAD_LENGTH);
                return;
            }
            // The rest has not arrived: the partial packet stays in recvBuff and DoOnceRecv sizes
            // the next read by it.
            if (recvBuff.Size() < kHeader + h.bodyLen) break;
            // Stepped over before the check, so that continue goes on with the next packet. The
            // bytes stay in place and are still reached through offset.
            recvBuff.SetReadPos(offset + kHeader + h.bodyLen);
            const uint8_t r = CheckHeader(h, recvBuff.Data(), recvBuff.WritePos(), offset, recvSeqNoBase, *this);
            // The check has dealt with this packet itself, so it is neither counted nor decoded
            // here.
            if (r == HCR_CONSUMED) continue;
            if (r != HCR_OK) {
                OnPacketError(r);
                return;
            }
            if (!OnBodyComplete(recvBuff.Data(), offset)) {
                Log::Error("Net:RecvWork:OnBodyComplete:Error");
                // DecodeInto has already gone through OnPacketError, so this pushes another
                // FPT_DESTORY, which HandleOneRecord skips once the link is DESTROYED.
                OnRecvError();
                return;
            }
        }
        // Done after the loop because offsets taken inside it refer to the unmoved array, and only
        // past a threshold to avoid copying on each read.
        if (recvBuff.ReadPos() > kCompactThreshold) recvBuff.MoveDataToBegin();
        DoOnceRecv();
    } catch (const std::exception& e) {
        // Corrupt blocks, keys the cipher refuses, buffer positions: the link ends, the process goes on.
        Log::Error(std::string("Net:OnRecvComplete:Error:") + e.what());
        OnPacketError(HCR_UNDECODABLE);
    }
}

// Counts the packet before looking at its body: Send numbers empty packets too, so they must
// advance the counter although they produce no record.
bool NetLinkBase::OnBodyComplete(const uint8_t* buffer, int offset) {
    ++recvSeqNoBase;
    const PacketHeader h = PacketHeader::Read(buffer + offset);
    if (h.bodyLen == 0) return true;
    return DecodeInto(buffer + offset, decodedBuff);
}

bool NetLinkBase::DecodeInto(const uint8_t* packet, MemoryBuffer& out) {
    if (decoder.Decode(packet, out)) return true;
    OnPacketError(HCR_UNDECODABLE);
    Log::Error("Net:RecvWork:ProcessPacketBody:Error Decrypt: " + std::to_string(decoder.BadKeyLength()));
    return false;
}

// With a reason already set, the end of the chain is the expected finish of a disconnect, time-out
// or packet error, and the link is destroyed. Without one the connection was lost, so the link
// closes and reports FPT_DISCONNECT.
void NetLinkBase::OnRecvError() {
    if (disconnectReason != DisconnectTypes::None) {
        PushFlagPacket(FPT_DESTORY);
        return;
    }
    Close();
    PushFlagPacket(FPT_DISCONNECT);
}

// Does not close the socket itself; OnDestroy does that on the main thread. Because a reason is
// set, OnDestroy raises EventsDestroy without running OnDisconnect first.
void NetLinkBase::OnPacketError(int code) {
    Log::Error("Net:OnPacketError:Code:" + std::to_string(code));
    SetDisconnectReason(DisconnectTypes::PacketError);
    PushFlagPacket(FPT_DESTORY);
}

bool NetLinkBase::ProcessRecvdResendData(const uint8_t* body, int bodyLen) {
    // The header check hands the body; the bundle's own header lies just before it.
    const uint8_t* packet = body - kHeader;
    (void)bodyLen;
    // The bundle is decoded into its own buffer rather than decodedBuff, so only the packets
    // inside it reach the main thread.
    bundleBuff.Reset();
    if (!DecodeInto(packet, bundleBuff)) {
        Log::Error("Net:RecvWork:ProcessRecvdResendData:Error ProcessPacketBody");
        return false;
    }
    // Decoding yields a whole record, so the bundle's own header is skipped to get to the first
    // inner packet.
    bundleBuff.Read(nullptr, 0, kHeader);
    while (bundleBuff.Size() >= kHeader) {
        const int offset = bundleBuff.ReadPos();
        const PacketHeader inner = PacketHeader::Read(bundleBuff.Data() + offset);
        // The length is checked before it is used in the sum. Unlike in ReceiveBytes, no more
        // bytes can follow, so a packet cut short fails the bundle.
        if (inner.CheckHeaderBase() != 0 || bundleBuff.Size() < kHeader + inner.bodyLen) {
            Log::Error("Net:RecvWork:ProcessRecvdResendData:Error packetSize > size");
            return false;
        }
        bundleBuff.Read(nullptr, 0, kHeader + inner.bodyLen);
        // A bundle inside a bundle would reuse this very buffer.
        if (inner.flag & PF_RESEND) {
            Log::Error("Net:RecvWork:ProcessRecvdResendData:Error OnPacketError 5");
            return false;
        }
        // Inner packets are checked against and counted in the same recvSeqNoBase as packets that
        // arrive on their own.
        const uint8_t r = CheckHeader(inner, bundleBuff.Data(), bundleBuff.WritePos(), offset, recvSeqNoBase, *this);
        if (r == HCR_CONSUMED) continue;
        if (r == HCR_OK) {
            if (!OnBodyComplete(bundleBuff.Data(), offset)) {
                Log::Error("Net:RecvWork:ProcessRecvdResendData:Error");
                OnRecvError();
                return false;
            }
            continue;
        }
        OnPacketError(r);
        Log::Error("Net:RecvWork:ProcessRecvdResendData:Error OnPacketError" + std::to_string(r));
        return false;
    }
    bundleBuff.Reset();
    return true;
}

// ---- main thread ----

void NetLinkBase::PushFlagPacket(FlagPacketTypes type, uint64_t flagData) {
    uint8_t rec[kFlagPacketRecordSize];
    WriteFlagPacketRecord(uint8_t(type), flagData, rec);
    std::lock_guard g(recvdPacketsLock);
    // Other threads must leave decodedBuff alone, because the receive chain fills it without a
    // lock.
    if (tlReceivingLink == this) FlushDecodedLocked();
    recvdPacketsBuff.Write(rec, 0, int(sizeof rec));
    recordsPending.store(true, std::memory_order_release);
}

// Runs the heartbeat first, then handles records until none are left, so a disconnect that
// CheckAlive has just queued is dealt with in the same pass.
void NetLinkBase::HandlePackets() {
    ++packetHandleCount;
    if (NeedKeepAlive()) {
        CheckAlive();
        KeepAlive();
    }
    // Without a handler the records stay queued until one is set; flag packets wait as well.
    if (!msgHandler) return;
    // The receive side's records change hands in one array swap under the lock, then are handled one by
    // one without it; a nested pass (a handler that runs the network) goes on from the same place.
    for (;;) {
        MemoryBuffer& batch = *handlingBuff;
        if (batch.Size() < kHeader) {
            batch.Reset();
            // Tested before locking, so an idle link costs one atomic load per pass. The acquire
            // pairs with the release store made after records are queued.
            if (!recordsPending.load(std::memory_order_acquire)) return;
            std::lock_guard g(recvdPacketsLock);
            // Cleared under the lock that writers hold while setting it, so no record can slip in
            // between the clear and the swap and lose its flag.
            recordsPending.store(false, std::memory_order_relaxed);
            if (recvdPacketsBuff.Size() < kHeader) {
                recvdPacketsBuff.Reset();
                return;
            }
            batch.SwapContents(recvdPacketsBuff);  // the receive side goes on in the emptied array
            continue;
        }
        const PacketHeader h = PacketHeader::Read(batch.Data() + batch.ReadPos());
        const int total = kHeader + h.bodyLen;
        onePacketBuff.Reset();
        onePacketBuff.Write(batch.Data() + batch.ReadPos(), 0, total);
        batch.Read(nullptr, 0, total);
        HandleOneRecord();
    }
}

// Sorts one record. Flag packets drive the link's state, pings and pongs are answered or evaluated
// here, and everything else goes to msgHandler with the read position at the body.
void NetLinkBase::HandleOneRecord() {
    const PacketHeader h = PacketHeader::Read(onePacketBuff.Data() + onePacketBuff.ReadPos());
    onePacketBuff.Read(nullptr, 0, kHeader);
    const uint8_t* body = onePacketBuff.Data() + onePacketBuff.ReadPos();
    if (h.flag == PF_LOCAL_FLAG && h.bodyLen == kFlagPacketBodyLen) {
        // Byte 0 of the body is the flag type; the eight bytes after it are the data.
        const uint64_t flagData = ReadU64(body + 1);
        switch (body[0]) {
            case FPT_CONNECT_OK:
                if (linkStatus == CONNECTED) return;
                // Queued before EventsConnected is raised, so the check precedes whatever those
                // handlers send.
                if (needCheckValid) SendValidCheck();
                OnConnected(true);
                return;
            case FPT_CONNECT_FAILED: OnConnected(false); return;
            case FPT_DISCONNECT:
                if (linkStatus != DISCONNECTED) OnDisconnect();
                return;
            case FPT_DESTORY:
                if (linkStatus != DESTROYED) OnDestroy();
                return;
            case FPT_REUSE_SUCCESS:
                HandleReuseSuccess(flagData);
                reuse.reusing = false;
                return;
            case FPT_REUSE_FAILED:
                OnReuseSessionFailed(flagData);
                reuse.reusing = false;
                return;
            default: break;  // handed on like a message
        }
    } else if (IsPongBody(body, h.bodyLen)) {
        const uint64_t tick = GameTick();
        // Of the records handled here, only a pong moves this tick; messages do not put off the
        // receive time-out.
        heartbeat.lastAliveRecvTick = tick;
        OnPong(tick, ReadU32(body + 4));
        return;
    } else if (IsPingBody(body, h.bodyLen)) {
        SendPong(ReadU32(body + 4));
        return;
    }
    msgHandler(linkID, onePacketBuff);
}

// A failed attempt comes through here too, with isOk false, and sets the same linkStatus.
// isConnected tells the two apart, which is why CheckAlive tests both.
void NetLinkBase::OnConnected(bool isOk) {
    if (linkStatus == CONNECTED) return;
    linkStatus = CONNECTED;
    const uint64_t now = GameTick();
    // Set back by one whole delay so that the next KeepAlive pings at once: at tick 10000 with a
    // delay of 3000 it becomes 7000, and the difference of 3000 meets the limit.
    heartbeat.lastAliveSendTick = now - uint64_t(SendAliveDelay().load());
    heartbeat.lastAliveRecvTick = now;
    EventsConnected.Raise(linkID, isOk);
}

void NetLinkBase::OnDisconnect() {
    SetDisconnectReason(DisconnectTypes::Normal);
    linkStatus = DISCONNECTED;
    EventsDisconnected.Raise(linkID, disconnectReason.load());
}

void NetLinkBase::OnDestroy() {
    if (linkStatus == DESTROYED) return;
    // A link destroyed while still up, with no reason set, passes through OnDisconnect first, so
    // its handlers see EventsDisconnected before EventsDestroy.
    if (isConnected && linkStatus == CONNECTED && disconnectReason == DisconnectTypes::None) OnDisconnect();
    // Set before the event is raised, so a handler that leads back here returns at the top.
    linkStatus = DESTROYED;
    Close();
    EventsDestroy.Raise(linkID);
}

void NetLinkBase::OnSessionKey(uint64_t key) { sessionKey = key; }
void NetLinkBase::OnReuseSessionSuccess(uint64_t key) { EventsReuseSuccess.Raise(linkID, key); }
void NetLinkBase::OnReuseSessionFailed(uint64_t key) { EventsReuseFailed.Raise(linkID, key); }

// Ends the link gracefully. The reason makes Send refuse new data, and the DoSendRequest that
// finds nothing left shuts down the send side. A link that is not connected, or already
// disconnected, gets FPT_DESTORY queued instead. Repeated calls do nothing while the first is
// under way.
void NetLinkBase::Disconnect() {
    if (isConnected && linkStatus != DISCONNECTED) {
        if (disconnectReason != DisconnectTypes::None) return;
        SetDisconnectReason(DisconnectTypes::Active);
        try {
            bool inFlight;
            {
                std::lock_guard g(sendingLock);
                inFlight = sendingFlag;
            }
            // A write in flight leads to another DoSendRequest when it completes; an idle link
            // needs a request to get there.
            if (!inFlight) OnSendRequest();
        } catch (const std::exception& e) {
            Log::Error(e.what());
            Log::Error("Net:Disconnect");
        }
        return;
    }
    PushFlagPacket(FPT_DESTORY);
}

// ---- heartbeat ----

void NetLinkBase::KeepAlive() {
    // No ping goes out during a reuse, because RestoreSendData replaces the ping counters and
    // empties sendBuffer.
    if (linkStatus != CONNECTED || reuse.reusing) return;
    const uint64_t now = GameTick();
    if (uint32_t(now - heartbeat.lastAliveSendTick) >= uint32_t(SendAliveDelay().load())) {
        heartbeat.lastAliveSendTick = now;
        SendPing();
    }
}

void NetLinkBase::CheckAlive() {
    if (linkStatus != CONNECTED || !isConnected) return;
    const uint32_t limit = uint32_t(reuse.reusing ? RecvAliveDelayOnReusing().load() : RecvAliveDelay().load());
    const uint64_t now = GameTick();
    // Strictly greater: with a limit of 25000, a gap of 25000 still passes and 25001 ends the
    // link.
    if (uint32_t(now - heartbeat.lastAliveRecvTick) > limit) {
        SetDisconnectReason(DisconnectTypes::Timeout);
        // Queued before the close, so that it precedes the destroy the failing receive pushes.
        PushFlagPacket(FPT_DISCONNECT);
        Close();
        Log::Warning(std::to_string(now) + ":" + std::to_string(linkID) +
                     "连接超时关闭, 包处理总次数: " + std::to_string(packetHandleCount) + "\r\n");
    }
}

// The body is the magic value followed by the ping's number. The number also goes to Send, where a
// non-zero value marks the log entry as a ping.
void NetLinkBase::SendPing() {
    HeartbeatState& hb = heartbeat;
    ++hb.pingSeqNo;
    std::memcpy(hb.pingBody, &kPingMagic, 4);
    std::memcpy(hb.pingBody + 4, &hb.pingSeqNo, 4);
    Send(hb.pingBody, kHeartbeatBodyLen, hb.pingSeqNo);
}

// Returns the peer's number unchanged. The 0 given to Send keeps the pong from being logged as a
// ping of this link.
void NetLinkBase::SendPong(uint32_t pingSeq) {
    std::memcpy(heartbeat.pongBody, &kPongMagic, 4);
    std::memcpy(heartbeat.pongBody + 4, &pingSeq, 4);
    Send(heartbeat.pongBody, kHeartbeatBodyLen, 0);
}

// TCP keeps order, so a pong shows that the peer received the ping and everything sent before it;
// the log can drop its oldest span. The tick stored with that ping gives pingDelay, which is
// therefore measured on reusable links only.
void NetLinkBase::OnPong(uint64_t recvTick, uint32_t pingSeq) {
    HeartbeatState& hb = heartbeat;
    const bool inOrder = pingSeq == hb.lastCollectedPingSeq + 1;
    if (!inOrder) {
        Log::ErrorFormat("心跳错误: ping序号: {0}, 正确序号:{1}", pingSeq, hb.lastCollectedPingSeq + 1);
        Log::Error("NetLinkBase::OnPong");
    }
    // Taken over even when out of order, so one gap is reported once: after 4, a 6 is an error,
    // but the 7 that follows is in order again.
    hb.lastCollectedPingSeq = pingSeq;
    if (!inOrder || !reusable) return;
    std::lock_guard g(sendBufferLock);
    uint64_t sentTick = 0;
    const ResendLog::DropResult r = resendLog.DropOldestSpan(sentTick);
    if (r == ResendLog::DropResult::NoSpan) {
        // More pongs than pings: the peer answered something never asked; nothing to trim by.
        Log::Error("心跳错误: 没有对应的ping记录");
        return;
    }
    hb.pingDelay = int(uint32_t(recvTick - sentTick));
    if (r == ResendLog::DropResult::ShortLog) throw NetLinkError("缓冲回收错误.");
}

// ---- validity check and reuse ----

void NetLinkBase::AppendLinkControl(uint8_t flag, uint64_t body) {
    // The caller holds sendBufferLock. Control packets neither advance sendSeqNoBase nor enter the
    // resend log, so both cover only what went through Send.
    PacketHeader h;
    h.bodyLen = 8;
    h.flag = flag;
    AppendPacket(*sendBuffer, h, reinterpret_cast<const uint8_t*>(&body), 8);
}

bool NetLinkBase::SendValidCheck() {
    {
        std::lock_guard g(sendBufferLock);
        if (!sendValid || !isConnected) return false;
        uint64_t value;
        // Copied bytewise in and out of the integer, so the array's bytes are queued in their own
        // order whatever the host's byte order.
        std::memcpy(&value, ValidCheckValue().data(), 8);
        AppendLinkControl(PF_CHECK_VALID, value);
    }
    // Raised after the lock is released, because a handler may encode on this thread and needs
    // sendBufferLock itself.
    OnSendRequest();
    return true;
}

bool NetLinkBase::SendReuseSessionData(uint64_t sessionKeyToReuse) {
    {
        std::lock_guard g(sendBufferLock);
        if (!sendValid || !isConnected) return false;
        AppendLinkControl(PF_REUSE_REQ, sessionKeyToReuse);
    }
    OnSendRequest();
    return true;
}

// Asks the peer to continue offlineLink's session on this link. The key and the reusing flag are
// set before the request is queued, because the answer is checked against them. True means only
// that the request was queued; the outcome arrives later as a flag packet.
bool NetLinkBase::Reuse(NetClientLink& offlineLink) {
    if (!reusable || &offlineLink == this) return false;
    const uint64_t key = offlineLink.SessionKey();
    reuse.requestKey = key;
    reuse.reusing = true;
    if (!SendReuseSessionData(key)) {
        reuse.reusing = false;
        return false;
    }
    return true;
}

void NetLinkBase::RestoreRecvData(NetLinkBase& offline) {
    // Both receive chains run on the I/O thread; closing the old link first stops its chain
    // before its counter is taken.
    if (offline.isConnected) offline.Close();
    // From here on, incoming packets are checked against the old link's count.
    recvSeqNoBase = offline.recvSeqNoBase.load();
}

// Finishes a reuse on the main thread. The handlers of EventsReuseSuccess run before the send
// state moves, and whatever they queue through Send is discarded by RestoreSendData. If the old
// link can no longer be found, nothing is restored.
void NetLinkBase::HandleReuseSuccess(uint64_t oldKey) {
    auto old = NetManager::Instance().GetClientLinkSession(oldKey);
    if (!old || old.get() == this) return;
    const uint64_t key = old->sessionKey;
    OnReuseSessionSuccess(key);
    RestoreSendData(*old);
    OnSessionKey(key);
    // The key now belongs to this link; it is cleared on the old one before that link is
    // disconnected.
    old->sessionKey = 0;
    old->Disconnect();
}

void NetLinkBase::RestoreSendData(NetLinkBase& offline) {
    {
        // scoped_lock takes both locks without deadlock, even if another thread locks the same
        // pair in the opposite order.
        std::scoped_lock g(sendBufferLock, offline.sendBufferLock);
        sendBuffer->Reset();
        if (reusable && offline.reusable) {
            // The log is kept here as well as sent, so another reuse can resend it until pongs
            // have trimmed it.
            resendLog.CopyFrom(offline.resendLog);
            const int n = resendLog.Size();
            if (n > PacketHeader::kMaxBodyLen) {
                Log::Error("Net:RestoreSendData: resend data exceeds one packet: " + std::to_string(n));
            } else if (n > 0) {
                // The bundle gets no number of its own; the packets inside keep the headers that
                // Send recorded.
                PacketHeader h;
                h.bodyLen = n;
                h.flag = PF_RESEND | PF_COMPRESS;
                AppendPacket(*sendBuffer, h, resendLog.Data(), n);
            }
        }
        // Numbering goes on where the old link stopped: if it stood at 41, the next Send here is
        // number 42.
        sendSeqNoBase = offline.sendSeqNoBase;
        heartbeat.pingSeqNo = offline.heartbeat.pingSeqNo;
        heartbeat.lastCollectedPingSeq = offline.heartbeat.lastCollectedPingSeq;
        isEncrypt = offline.isEncrypt;
        isCompress = offline.isCompress;
    }
    OnSendRequest();
}

}  // namespace vantor::net
