#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/core/TypeRegistry.h"

#include "framework/data/MemoryBuffer.h"
#include "net/LinkKeepAlive.h"
#include "net/PacketCodec.h"
#include "net/PacketHeader.h"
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
                              }),
                              c);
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
class NetIo;
struct LinkSocket;

// How a link is made.
struct LinkOptions {
    bool reusable = false;  // keeps a resend log, so a later link can take over its session
    bool needCheckValid = false;  // sends the validity check once connected
    // Asked for by the scripts' NetProxy.Connect, but every link enciphers and compresses: the
    // server expects it.
    bool encrypt = true;
    bool compress = true;
};

// One TCP connection to a game server, in three parts: the codec pipeline (PacketEncoder and
// PacketDecoder: header, cipher, compression; no sockets), the socket I/O (LinkSocket, on the
// manager's I/O thread: connect, receive chain, send completions, which only ever queue records),
// and the heartbeat, resend and reuse state (LinkKeepAlive.h). The main thread drains the records
// in HandlePackets. Sending is double-buffered: callers append under sendBufferLock, the send
// thread swaps and codes the batch outside it.
class NetLinkBase : public std::enable_shared_from_this<NetLinkBase>, protected IPacketHeaderHost {
    VANTOR_SYSTEM_TYPE(NetLinkBase)
public:
    enum LinkStatus : int { INIT = 0, CONNECTED = 1, DISCONNECTED = 2, DESTROYED = 3 };
    using OnMessageHandler = std::function<void(uint64_t linkID, CoreFoundation::MemoryBuffer& packet)>;

    static constexpr int kCompressThreshold = PacketEncoder::kCompressThreshold;
    static constexpr int kBatchBufferSize = 131072;
    static constexpr int kCodecBufferSize = 16384;
    static constexpr int kResendBufferSize = ResendLog::kInitialSize;
    static constexpr int kRecvChunk = 8192;
    static constexpr int kCompactThreshold = 4096;

    // Heartbeat settings (milliseconds of game time), the runtime's; scripts may change them.
    // Read on the link threads too, which end before the runtime's states go.
    static std::atomic<bool>& NeedKeepAlive();
    static std::atomic<int>& SendAliveDelay();
    static std::atomic<int>& RecvAliveDelay();
    static std::atomic<int>& RecvAliveDelayOnReusing();
    // The 8-byte value of the validity check, fixed by the server this client talks to.
    static std::array<uint8_t, 8>& ValidCheckValue();
    static constexpr std::array<uint8_t, 8> kDefaultValidCheckValue = {'V', 'A', 'N', 'T', 'O', 'R', 0x01, 0x00};
    // The last link id given out in the runtime.
    static std::atomic<uint64_t>& linkIDBase();

    // io: the manager's I/O context (NetManager::Io()); it must outlive the link's last handler.
    NetLinkBase(NetIo& io, const LinkOptions& options);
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
    int GetPing() const { return heartbeat.pingDelay; }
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
    bool Reusing() const { return reuse.reusing; }
    LinkStatus Status() const { return linkStatus; }
    int PacketHandleCount() const { return packetHandleCount; }
    std::string LocalEndPoint() const;
    std::string RemoteEndPoint() const;
    uint16_t RecvSeqNoBase() const { return recvSeqNoBase; }
    uint16_t SendSeqNoBase() const;
    bool SocketConnected() const { return isConnected; }
    uint32_t PingSeqNo() const { return heartbeat.pingSeqNo; }
    uint32_t LastCollectedPingSeq() const { return heartbeat.lastCollectedPingSeq; }

    OnMessageHandler msgHandler;  // main thread
    // Main thread.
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
    void OnRecvComplete(const std::error_code& ec, size_t count);
    void ReceiveBytes(const std::error_code& ec, size_t count);
    bool OnBodyComplete(const uint8_t* buffer, int offset);
    // Decodes one packet into out; a key the cipher refuses is a packet error.
    bool DecodeInto(const uint8_t* packet, CoreFoundation::MemoryBuffer& out);
    void OnRecvError();
    void OnPacketError(int code);
    void OnSendError(NetErrors error);
    void OnSendComplete(const std::error_code& ec, size_t count);
    void StartWrite();
    // Moves the records the receive chain decoded into the main thread's queue (caller holds
    // recvdPacketsLock).
    void FlushDecodedLocked();
    void AppendLinkControl(uint8_t flag, uint64_t body);
    void HandleReuseSuccess(uint64_t sessionKeyOfOld);
    void HandleOneRecord();
    static uint64_t GameTick();

    // ---- identity and status (any thread) ----
    NetIo& io;
    const uint64_t linkID;
    const bool reusable, needCheckValid;
    std::atomic<uint64_t> sessionKey{0};
    std::atomic<bool> isConnected{false};  // set and cleared under socketLock
    std::atomic<LinkStatus> linkStatus{INIT};  // written on the main thread
    std::atomic<DisconnectTypes> disconnectReason{DisconnectTypes::None};
    std::atomic<bool> sendValid{true}, recvValid{true};
    std::mutex socketLock;  // orders the connected flag against Close

    // ---- socket I/O (I/O thread) ----
    std::unique_ptr<LinkSocket> socket_;
    RecvBuff recvBuff;  // the receive chain's bytes
    PacketDecoder decoder;  // the receive chain's codec
    std::atomic<uint16_t> recvSeqNoBase{0};  // written by the receive chain only; read anywhere
    // Records decoded during one receive completion, handed over once at its end.
    CoreFoundation::MemoryBuffer decodedBuff{kCodecBufferSize};
    CoreFoundation::MemoryBuffer bundleBuff{kCodecBufferSize};  // a resend bundle being unpacked

    // ---- sending ----
    mutable std::mutex sendBufferLock;  // guards sendBuffer, sendSeqNoBase, isEncrypt/isCompress, resendLog
    std::unique_ptr<CoreFoundation::MemoryBuffer> sendBuffer;  // packets queued by Send
    uint16_t sendSeqNoBase = 0;
    bool isEncrypt = true, isCompress = true;
    ResendLog resendLog;  // filled only when reusable
    // A send request is queued and its DoSendRequest has not begun: further sends ride on it.
    std::atomic<bool> sendRequested{false};
    std::mutex sendingLock;  // guards sendingFlag
    bool sendingFlag = false;  // a batch is being coded or written; its owner alone touches the fields below
    std::unique_ptr<CoreFoundation::MemoryBuffer> processingBuffer;  // the batch taken from sendBuffer
    CoreFoundation::MemoryBuffer sendingBuffer{kBatchBufferSize};  // its wire form
    int preparedSize = 0;  // bytes of sendingBuffer not yet written
    PacketEncoder encoder;

    // ---- records for the main thread ----
    std::mutex recvdPacketsLock;  // guards recvdPacketsBuff
    CoreFoundation::MemoryBuffer recvdPacketsBuff{kCodecBufferSize};
    // Set under recvdPacketsLock after an append, cleared under it by the swap: the main thread
    // takes the lock only when there is something to take.
    std::atomic<bool> recordsPending{false};
    // Main thread: records taken from recvdPacketsBuff in one swap, handled one by one.
    std::unique_ptr<CoreFoundation::MemoryBuffer> handlingBuff =
        std::make_unique<CoreFoundation::MemoryBuffer>(kCodecBufferSize);
    CoreFoundation::MemoryBuffer onePacketBuff{8192};  // main thread: the record being handled
    int packetHandleCount = 0;  // main thread

    // ---- heartbeat and reuse ----
    HeartbeatState heartbeat;  // main thread (pingSeqNo also under sendBufferLock when restored)
    ReuseState reuse;

    // ---- scripts (main thread, except as stated) ----
    engine::CallablePtr scriptMsgHandler_;
    std::mutex sendRequestScriptsLock_;  // guards sendRequestScripts_
    std::vector<engine::CallablePtr> sendRequestScripts_;

    friend class NetManager;
    friend class NetClientLink;
};

}  // namespace vantor::net
