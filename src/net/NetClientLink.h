#pragma once
#include <string>

#include "net/NetLinkBase.h"

namespace vantor::net {

// The client side of a link: resolves and connects with a time-out, answers the server's reuse
// response and keeps a server clock.
class NetClientLink : public NetLinkBase {
    VANTOR_SYSTEM_TYPE(NetClientLink)
public:
    // Real time allowed for resolving and connecting (the runtime's; 10 s when it starts).
    static std::atomic<int>& ConnectTimeoutMs();

    NetClientLink(NetIo& io, const LinkOptions& options);
    ~NetClientLink() override;

    void PrepareConnect(const std::string& ip, uint16_t port);
    bool Connect();
    // Starts resolving and connecting on the I/O thread; the result arrives as a flag packet.
    // True once an attempt is under way (a second call starts none); false for an empty host.
    bool Connect(const std::string& ip, uint16_t port);
    bool IsPreparedConnect() const { return isPreparedConnect; }
    const std::string& Ip() const { return ip; }
    uint16_t Port() const { return port; }

    void SetServerTime(int timeStamp);
    int GetServerTime() const;
    void CopyServerTime(const NetClientLink& other);

protected:
    void OnSessionKey(uint64_t key) override;
    void OnReuseSessionRsp(uint64_t sessionID) override;

private:
    struct Connector;  // resolver, connect time-out timer and the endpoint (I/O thread)
    void StartConnect();
    void OnConnectComplete(const std::error_code& ec);
    void ConnectionTimeOut(const std::error_code& ec);
    std::shared_ptr<NetClientLink> self() { return std::static_pointer_cast<NetClientLink>(shared_from_this()); }

    // Main thread; ip and port are read by the I/O thread only after Connect posted the attempt.
    bool isPreparedConnect = false;
    bool connectStarted = false;
    std::string ip;
    uint16_t port = 0;
    bool connectFinished = false;  // I/O thread: the attempt completed or timed out
    std::unique_ptr<Connector> connector_;
    // Main thread.
    int serverTimeStamp = 0;
    float serverTimeStampSetTime = 0;
    bool serverTimeSet = false;
};

}  // namespace vantor::net
