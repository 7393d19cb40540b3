/*
 * Runs a client link's single outgoing connection attempt and adds session reuse and a server
 * clock. Connect stores the address and posts the attempt to the I/O context, where the resolver,
 * the connect completion and the timer compete to set connectFinished, so at most one outcome is
 * pushed as a flag packet. After a success the link is marked connected and the receive chain
 * starts. The session callbacks register and look up links in NetManager by session key.
 */
#include "net/NetClientLink.h"

#include "engine/core/RuntimeState.h"
#include "engine/runtime/Time.h"
#include "framework/log/Log.h"
#include "net/NetIo_private.h"
#include "net/NetManager.h"

namespace vantor::net {

VANTOR_DEFINE_SYSTEM_TYPE(NetClientLink, "NetClientLink", NetLinkBase)
void NetClientLink::Bind(engine::ClassBuilder<NetClientLink>& b) {
    // Checked before the narrowing cast, because 65536 would wrap to port 0.
    auto port = [](int p) {
        if (p < 0 || p > 65535) throw ArgumentError("NetClientLink: port must be 0-65535");
        return uint16_t(p);
    };
    b.Method("Connect", [](NetClientLink& l) { return l.Connect(); })
        .Method("Connect", [port](NetClientLink& l, const std::string& ip, int p) { return l.Connect(ip, port(p)); })
        .Method("PrepareConnect",
                [port](NetClientLink& l, const std::string& ip, int p) { l.PrepareConnect(ip, port(p)); })
        .Method("SetServerTime", &NetClientLink::SetServerTime)
        .Method("GetServerTime", &NetClientLink::GetServerTime)
        .Method("CopyServerTime", [](NetClientLink& l, std::shared_ptr<NetClientLink> other) {
            if (!other) throw NullReferenceError("NetClientLink.CopyServerTime: the other link is nil");
            l.CopyServerTime(*other);
        });
}

using CoreFoundation::Log;

namespace {
struct NetClientLinkState {
    // Atomic because the I/O thread loads it when an attempt starts.
    std::atomic<int> connectTimeoutMs{10000};
};
engine::StateSlot<NetClientLinkState> netClientLinkState;
}  // namespace

VANTOR_STATE(kNetClientLinkState, "NetClientLink", netClientLinkState);

std::atomic<int>& NetClientLink::ConnectTimeoutMs() { return netClientLinkState.Get("NetClientLink").connectTimeoutMs; }

struct NetClientLink::Connector {
    explicit Connector(NetIo& io) : timer(io.context), resolver(io.context) {}
    asio::steady_timer timer;
    asio::ip::tcp::resolver resolver;
    asio::ip::tcp::endpoint endpoint;
};

NetClientLink::NetClientLink(NetIo& netIo, const LinkOptions& options)
    : NetLinkBase(netIo, options), connector_(std::make_unique<Connector>(netIo)) {}

// Defined here, where Connector is complete; unique_ptr cannot delete a forward-declared type.
NetClientLink::~NetClientLink() = default;

void NetClientLink::PrepareConnect(const std::string& ip_, uint16_t port_) {
    ip = ip_;
    port = port_;
    isPreparedConnect = true;
}

// False without a PrepareConnect. The members are passed by reference, so the overload assigns
// them to themselves.
bool NetClientLink::Connect() { return isPreparedConnect && Connect(ip, port); }

bool NetClientLink::Connect(const std::string& ip_, uint16_t port_) {
    // An empty host returns before connectStarted is set, so a later call with a host can still
    // start the attempt.
    if (connectStarted) return true;
    if (ip_.empty()) {
        Log::Error("Net:Connect:ErrorCode:empty host");
        return false;
    }
    ip = ip_;
    port = port_;
    connectStarted = true;
    auto me = self();
    // Resolving, connecting and the time-out all run on the I/O thread; the main thread only
    // sees the flag packet that reports the outcome.
    asio::post(io.context, [me] {
        // One timer, started before the resolve, covers both resolving and connecting. Each
        // handler holds me, so the link outlives its pending operations.
        Connector& c = *me->connector_;
        c.timer.expires_after(std::chrono::milliseconds(ConnectTimeoutMs().load()));
        c.timer.async_wait([me](const asio::error_code& ec) { me->ConnectionTimeOut(ec); });
        c.resolver.async_resolve(
            me->ip, std::to_string(me->port),
            [me](const asio::error_code& ec, asio::ip::tcp::resolver::results_type results) {
                // A resolve that finished just before the time-out's cancel can still arrive here,
                // after the failure was reported.
                if (me->connectFinished) return;
                if (ec || results.empty()) {
                    me->connectFinished = true;
                    me->connector_->timer.cancel();
                    Log::Error("Net:Connect:ErrorCode:" + (ec ? ec.message() : std::string("no address")));
                    me->PushFlagPacket(FPT_CONNECT_FAILED);
                    return;
                }
                me->connector_->endpoint = *results.begin();
                me->StartConnect();
            });
    });
    return true;
}

void NetClientLink::StartConnect() {
    const asio::ip::tcp::endpoint ep = connector_->endpoint;
    asio::ip::tcp::socket& socket = socket_->socket;
    asio::error_code ec;
    socket.open(ep.protocol(), ec);
    if (ec) {
        connectFinished = true;
        connector_->timer.cancel();
        Log::Error("Net:Connect:ErrorCode:" + ec.message());
        PushFlagPacket(FPT_CONNECT_FAILED);
        return;
    }
    auto me = self();
    socket.async_connect(ep, [me](const asio::error_code& e) { me->OnConnectComplete(e); });
}

void NetClientLink::OnConnectComplete(const std::error_code& ec) {
    asio::ip::tcp::socket& socket = socket_->socket;
    // Late completion of an attempt the time-out gave up on, or of a link destroyed meanwhile.
    if (connectFinished || linkStatus == DESTROYED) {
        connectFinished = true;
        connector_->timer.cancel();
        asio::error_code ignored;
        socket.close(ignored);
        return;
    }
    connectFinished = true;
    connector_->timer.cancel();
    if (ec) {
        Log::Error("Net:OnConnectComplete:Error: " + ec.message());
        PushFlagPacket(FPT_CONNECT_FAILED);
        return;
    }
    asio::error_code e;
    // Turns off Nagle's delay for small writes; an error is ignored because the link works without
    // the option.
    socket.set_option(asio::ip::tcp::no_delay(true), e);
    {
        // Set before FPT_CONNECT_OK is pushed, so that SendValidCheck finds the link connected
        // when the main thread handles that packet. Clearing sendRequested lets the next Send
        // raise a new request.
        std::lock_guard g(socketLock);
        sendRequested = false;
        isConnected = true;
    }
    PushFlagPacket(FPT_CONNECT_OK);
    // Started after the push, so the connect record precedes every received one in the queue.
    DoOnceRecv();
}

// An aborted wait is the normal case, since whoever finishes the attempt cancels the timer. The
// flag is tested too, because cancel cannot recall an expiry already queued.
void NetClientLink::ConnectionTimeOut(const std::error_code& ec) {
    if (ec == asio::error::operation_aborted || connectFinished) return;
    connectFinished = true;
    // Cancel the attempt itself; its completion then finds connectFinished set.
    connector_->resolver.cancel();
    asio::error_code ignored;
    socket_->socket.close(ignored);
    Log::Error("Net:Connect:TimeOut " + ip + ":" + std::to_string(port));
    PushFlagPacket(FPT_CONNECT_FAILED);
}

void NetClientLink::OnSessionKey(uint64_t key) {
    NetLinkBase::OnSessionKey(key);
    NetManager::Instance().AddSessionIdx(key, *this);
}

// Zero means refused, the requested key means accepted. With requestKey 7, an answer of 7 restores
// the session, 0 pushes FPT_REUSE_FAILED and 9 is just logged.
void NetClientLink::OnReuseSessionRsp(uint64_t sessionID) {
    // Only the answer to this link's own outstanding request counts.
    if (!reuse.reusing || (sessionID != 0 && sessionID != reuse.requestKey)) {
        Log::Error("Net:OnReuseSessionRsp: unexpected session " + std::to_string(sessionID));
        return;
    }
    if (sessionID == 0) {
        PushFlagPacket(FPT_REUSE_FAILED, 0);
        return;
    }
    auto old = NetManager::Instance().GetClientLinkSession(sessionID);
    if (!old || old.get() == this) return;
    // The receive counter moves at once, so packets after this answer are checked against it; the
    // send state follows when HandlePackets reaches the flag.
    RestoreRecvData(*old);
    PushFlagPacket(FPT_REUSE_SUCCESS, sessionID);
}

void NetClientLink::SetServerTime(int timeStamp) {
    serverTimeStamp = timeStamp;
    serverTimeStampSetTime = engine::Time::realtimeSinceStartup();
    serverTimeSet = true;
}

// Adds the local seconds elapsed since SetServerTime, fraction dropped: 1000 set at 5.0 s reads
// 1003 at 8.9 s. It returns 0 until a time has been set.
int NetClientLink::GetServerTime() const {
    if (!serverTimeSet) return 0;
    return serverTimeStamp + int(engine::Time::realtimeSinceStartup() - serverTimeStampSetTime);
}

void NetClientLink::CopyServerTime(const NetClientLink& other) {
    serverTimeStamp = other.serverTimeStamp;
    serverTimeStampSetTime = other.serverTimeStampSetTime;
    serverTimeSet = other.serverTimeSet;
}

}  // namespace vantor::net
