#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <asio.hpp>

#include "engine/core/TypeRegistry.h"

#include "framework/data/MemoryBuffer.h"
#include "net/PacketHeader.h"
#include "net/RC6.h"
#include "net/RecvBuff.h"

namespace vantor::net {

enum class DisconnectTypes : int { None = 0, Active = 1, Normal = 2, Timeout = 3, PacketError = 4 };
enum FlagPacketTypes : uint8_t {
    FPT_CONNECT_OK = 0,
    FPT_CONNECT_FAILED = 1,
    FPT_DISCONNECT = 2,
    FPT_DESTORY = 3,
    FPT_REUSE_SUCCESS = 4,
    FPT_REUSE_FAILED = 5,
};
enum NetErrors : int { NE_NET_INTERRUPT = 0, NE_PACKET_ERROR = 1 };

}  // namespace vantor::net

VANTOR_ENUM_TYPE(vantor::net::DisconnectTypes, "DisconnectTypes",
                 {{"None", vantor::net::DisconnectTypes::None},
                  {"Active", vantor::net::DisconnectTypes::Active},
                  {"Normal", vantor::net::DisconnectTypes::Normal},
                  {"Timeout", vantor::net::DisconnectTypes::Timeout},
                  {"PacketError", vantor::net::DisconnectTypes::PacketError}})

namespace vantor::net {

// Runs a script's event handler; a script error is logged and the raising code goes on.
void CallScriptHandler(const engine::CallablePtr& handler, std::span<const engine::Variant> args, const char* event);

// A multicast callback; an event without subscribers is not raised. Main thread, except
// EventsSendRequest whose subscriber must be thread-safe.
template <class... A>
class LinkEvent {
public:
    using Handler = std::function<void(A...)>;
    int Add(Handler h) {
        handlers_.emplace_back(++nextId_, std::move(h));
        return nextId_;
    }
    void Remove(int id) {
        std::erase_if(handlers_, [id](const auto& p) { return p.first == id; });
    }
    bool Empty() const { return handlers_.empty(); }
    void Raise(A... a) const {
        // A copy, so that a subscriber may add or remove while being called.
        auto copy = handlers_;
        for (auto& [id, h] : copy) h(a...);
    }

    // Script handlers, removed again by an equal callback (the same function and self). `toScript`
    // turns the arguments into script values (by default each by its own type).
    template <class ToScript>
    void AddScript(const engine::CallablePtr& c, const char* event, ToScript toScript) {
        if (!c) throw NullReferenceError(std::string(event) + ": the handler is nil");
        scripts_.emplace_back(Add([c, event, toScript](A... a) {
            std::array<engine::Variant, sizeof...(A)> args = toScript(a...);
            CallScriptHandler(c, args, event);
        }), c);
    }
    void AddScript(const engine::CallablePtr& c, const char* event) {
        AddScript(c, event, [](A... a) {
            return std::array<engine::Variant, sizeof...(A)>{engine::VariantTraits<std::decay_t<A>>::To(a)...};
        });
    }
    void RemoveScript(const engine::CallablePtr& c) {
        if (!c) return;
        for (auto it = scripts_.begin(); it != scripts_.end(); ++it)
            if (it->second->Equals(*c)) {
                Remove(it->first);
                scripts_.erase(it);
                return;
            }
    }

private:
    std::vector<std::pair<int, Handler>> handlers_;
    std::vector<std::pair<int, engine::CallablePtr>> scripts_;
    int nextId_ = 0;
};

// A failure of a link's own state (not of the peer's bytes) raised out of HandlePackets; the
// manager ends the link that raised it.
class NetLinkError : public InvalidOperationError {
public:
    using InvalidOperationError::InvalidOperationError;
};

class NetClientLink;

// One TCP connection to a game server. Socket work (connect, receive chain, send completions) runs
// on the manager's I/O thread and only ever queues records; the main thread drains them in
// HandlePackets. Sending is double-buffered: callers append under sendBufferLock, the send thread
// swaps and codes the batch outside it.
class NetLinkBase : public std::enable_shared_from_this<NetLinkBase>, protected IPacketHeaderHost {
    VANTOR_SYSTEM_TYPE(NetLinkBase)
public:
    enum LinkStatus : int { INIT = 0, CONNECTED = 1, DISCONNECTED = 2, DESTROYED = 3 };
    using OnMessageHandler = std::function<void(uint64_t linkID, CoreFoundation::MemoryBuffer& packet)>;

    static constexpr int kCompressThreshold = 512;
    static constexpr int kBatchBufferSize = 131072;
    static constexpr int kCodecBufferSize = 16384;
    static constexpr int kResendBufferSize = 1048576;
    static constexpr int kRecvChunk = 8192;
    static constexpr int kCompactThreshold = 4096;

    // Heartbeat settings (milliseconds of game time); scripts may change them.
    static inline std::atomic<bool> NeedKeepAlive{true};
    static inline std::atomic<int> SendAliveDelay{3000};
    static inline std::atomic<int> RecvAliveDelay{25000};
    static inline std::atomic<int> RecvAliveDelayOnReusing{35000};
    // The 8-byte value of the validity check, fixed by the server this client talks to.
    static std::array<uint8_t, 8> ValidCheckValue;
    static constexpr std::array<uint8_t, 8> kDefaultValidCheckValue = {'V', 'A', 'N', 'T', 'O', 'R', 0x01, 0x00};
    static inline std::atomic<uint64_t> linkIDBase{0};

    NetLinkBase(asio::io_context& io, bool reusable, bool needCheckValid, bool isEncrypt, bool isCompress);
    ~NetLinkBase() override;
    NetLinkBase(const NetLinkBase&) = delete;
    NetLinkBase& operator=(const NetLinkBase&) = delete;

    // Sending (any thread). False only when the link already has a disconnect reason.
    bool Send(const uint8_t* buff, int dataSize) { return Send(buff, dataSize, 0); }
    bool Send(const CoreFoundation::MemoryBuffer& buff) { return Send(buff.Data() + buff.ReadPos(), buff.Size(), 0); }
    bool Send(const uint8_t* buff, int dataSize, uint32_t sendPingSeqNo);

    // Send thread (or a send completion): codes the queued packets into one batch and sends it.
    void DoSendRequest();
    void PrepareSendingBuffer();

    // Ending.
    void Close();
    void ForceDisconnect() { Close(); }
    void Disconnect();

    // Main thread: drains the queue of records, runs the heartbeat, raises the events.
    void HandlePackets();
    void PushFlagPacket(FlagPacketTypes type, uint64_t flagData = 0);

    // Heartbeat, validity check and reuse.
    void KeepAlive();
    void CheckAlive();
    void SendPing();
    void SendPong(uint32_t pingSeq);
    void OnPong(uint64_t recvTick, uint32_t pingSeq);
    int GetPing() const { return pingDelay; }
    bool SendValidCheck();
    bool Reuse(NetClientLink& offlineLink);
    bool SendReuseSessionData(uint64_t sessionKeyToReuse);
    void RestoreRecvData(NetLinkBase& offlineLink);
    void RestoreSendData(NetLinkBase& offlineLink);
    bool ProcessRecvdResendData(const uint8_t* data, int bodyLen);

    bool IsConnected() const {
        return isConnected && disconnectReason == DisconnectTypes::None && linkStatus == CONNECTED;
    }
    DisconnectTypes DisconnectReason() const { return disconnectReason; }
    // The first reason wins.
    void SetDisconnectReason(DisconnectTypes reason) {
        DisconnectTypes none = DisconnectTypes::None;
        disconnectReason.compare_exchange_strong(none, reason);
    }
    uint64_t LinkID() const { return linkID; }
    uint64_t SessionKey() const { return sessionKey; }
    // Session keys use all 64 bits, past what a script number holds exactly: scripts see them as
    // decimal text ("0" for none).
    static engine::Variant KeyForScript(uint64_t key) { return engine::Variant(std::to_string(key)); }
    bool Reusable() const { return reusable; }
    bool Reusing() const { return reusing; }
    LinkStatus Status() const { return linkStatus; }
    int PacketHandleCount() const { return packetHandleCount; }
    std::string LocalEndPoint() const;
    std::string RemoteEndPoint() const;
    uint16_t RecvSeqNoBase() const { return recvSeqNoBase; }
    uint16_t SendSeqNoBase() const;
    bool SocketConnected() const { return isConnected; }
    uint32_t PingSeqNo() const { return pingSeqNo; }
    uint32_t LastCollectedPingSeq() const { return lastCollectedPingSeq; }

    OnMessageHandler msgHandler;
    LinkEvent<uint64_t, bool> EventsConnected;
    LinkEvent<uint64_t, DisconnectTypes> EventsDisconnected;
    LinkEvent<uint64_t> EventsDestroy;
    LinkEvent<uint64_t, uint64_t> EventsReuseSuccess;
    LinkEvent<uint64_t, uint64_t> EventsReuseFailed;
    // Raised on any thread; the manager's handler is locked. Script handlers (AddSendRequestScript)
    // are called on the main thread, through its queue.
    std::function<void(NetLinkBase&)> EventsSendRequest;
    void AddSendRequestScript(const engine::CallablePtr& c);
    void RemoveSendRequestScript(const engine::CallablePtr& c);
    // The scripts' receiver of message packets: called with the link id and a copy of the packet.
    void SetScriptMsgHandler(const engine::CallablePtr& c);
    const engine::CallablePtr& ScriptMsgHandler() const { return scriptMsgHandler_; }

protected:
    virtual void OnSessionKey(uint64_t key) override;
    virtual void OnSendRequest();
    virtual void OnConnected(bool isOk);
    virtual void OnDisconnect();
    virtual void OnDestroy();
    virtual void OnReuseSessionSuccess(uint64_t key);
    virtual void OnReuseSessionFailed(uint64_t key);
    virtual void OnReuseSessionRsp(uint64_t) override {}
    bool UnpackResendBundle(const uint8_t* body, int bodyLen) override { return ProcessRecvdResendData(body, bodyLen); }

    // I/O thread.
    void DoOnceRecv();
    void OnRecvComplete(const asio::error_code& ec, size_t count);
    bool OnBodyComplete(const uint8_t* buffer, int offset);
    bool ProcessPacketBody(const uint8_t* buffer, int offset, CoreFoundation::MemoryBuffer& out);
    void OnRecvError();
    void OnPacketError(int code);
    void OnSendError(NetErrors error);
    void OnSendComplete(const asio::error_code& ec, size_t count);
    void AppendLinkControl(uint8_t flag, uint64_t body);
    void HandleReuseSuccess(uint64_t sessionKeyOfOld);
    void HandleOneRecord();
    static uint64_t GameTick();

    asio::io_context& io;
    asio::ip::tcp::socket socket;
    std::mutex socketLock;

    const uint64_t linkID;
    std::atomic<uint64_t> sessionKey{0};
    RecvBuff recvBuff;
    std::atomic<bool> isConnected{false};
    // A send request is queued and its DoSendRequest has not begun: further sends ride on it.
    std::atomic<bool> sendRequested{false};
    bool isEncrypt = true, isCompress = true;
    std::atomic<uint16_t> recvSeqNoBase{0};  // written by the receive chain only; read anywhere
    uint16_t sendSeqNoBase = 0;
    RC6 sendCrypter, recvCrypter;
    std::unique_ptr<CoreFoundation::MemoryBuffer> processingBuffer, sendBuffer;  // swapped per batch
    mutable std::mutex sendBufferLock;
    bool sendingFlag = false;
    CoreFoundation::MemoryBuffer sendingBuffer{kBatchBufferSize};
    const bool reusable, needCheckValid;

    uint64_t lastAliveSendTick = 0;
    std::atomic<uint64_t> lastAliveRecvTick{0};
    int resendDataSizeOnPing = 0;
    std::unique_ptr<CoreFoundation::MemoryBuffer> resendBuffer;
    std::unique_ptr<CoreFoundation::MemoryBuffer> resendBuffSizeOnPing;  // per ping: u32 bytes, u64 tick
    uint32_t pingSeqNo = 0;
    static constexpr int resendBuffMaxPreSize = 2048;
    uint8_t alivePingData[8] = {}, alivePongData[8] = {};
    uint32_t lastCollectedPingSeq = 0;
    int pingDelay = 0;

    std::atomic<bool> sendValid{true}, recvValid{true};
    std::mutex sendingLock;
    int preparedSize = 0;
    CoreFoundation::MemoryBuffer compressBuff{kCodecBufferSize},
        decryptBuff{kCodecBufferSize};
    uint8_t recvdCryptKey[256] = {};
    CoreFoundation::MemoryBuffer recvdPacketsBuff{kCodecBufferSize};
    std::mutex recvdPacketsLock;
    CoreFoundation::MemoryBuffer packetProcessBuff{kCodecBufferSize};
    CoreFoundation::MemoryBuffer bundleBuff{kCodecBufferSize};
    std::atomic<LinkStatus> linkStatus{INIT};
    std::atomic<DisconnectTypes> disconnectReason{DisconnectTypes::None};
    engine::CallablePtr scriptMsgHandler_;                  // main thread
    std::mutex sendRequestScriptsLock_;                     // guards sendRequestScripts_
    std::vector<engine::CallablePtr> sendRequestScripts_;
    CoreFoundation::MemoryBuffer onePacketBuff{8192};
    // Main thread: records taken from recvdPacketsBuff in one swap, handled one by one.
    std::unique_ptr<CoreFoundation::MemoryBuffer> handlingBuff = std::make_unique<CoreFoundation::MemoryBuffer>(kCodecBufferSize);
    int packetHandleCount = 0;
    std::atomic<bool> reusing{false};
    // The session key this link asked to resume; a response for any other key is ignored.
    std::atomic<uint64_t> reuseRequestKey{0};

    friend class NetManager;
    friend class NetClientLink;
};

}  // namespace vantor::net
