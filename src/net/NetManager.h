#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/data/MemoryBuffer.h"
#include "net/NetClientLink.h"

namespace vantor::net {

class MsgHeader;

// Owner of every link: creates client links, pumps them once per frame on the main thread, hands
// each message to the scripts' dispatcher, keeps the session-key index for reuse, runs the one
// send thread and the I/O thread on which all socket work happens.
class NetManager {
public:
    using UnhandledHandler =
        std::function<void(uint64_t linkID, MsgHeader& header, CoreFoundation::MemoryBuffer& packet)>;

    // The runtime's manager, made on first use; the runtime ends it (UnInit, threads joined)
    // before its states go.
    static NetManager& Instance();

    NetManager();
    ~NetManager();

    void Init();
    std::shared_ptr<NetClientLink> Connect(const std::string& ip, uint16_t port, const LinkOptions& options = {});
    std::shared_ptr<NetLinkBase> Get(uint64_t linkID) const;
    NetLinkBase::OnMessageHandler GetMsgHandler(int typeId) const;
    std::shared_ptr<NetClientLink> GetClientLinkSession(uint64_t sessionKey) const;
    void AddSessionIdx(uint64_t sessionKey, NetLinkBase& link);
    void RemoveSessionIdx(NetLinkBase& link);
    void Execute();
    void UnInit();
    size_t LinkCount() const { return links.size(); }
    // The heartbeat delay (ms) of the oldest connected link, or none without one. Main thread.
    std::optional<int> Ping() const;

    // The scripts' message dispatcher; native handlers by op code are consulted first. These
    // three are set and called on the main thread.
    UnhandledHandler UnhandledMsgHandler;
    std::map<int32_t, NetLinkBase::OnMessageHandler> handlers;
    // Called after each 1 ms pause while UnInit waits for links to end (tests move their clock).
    std::function<void()> UnInitIdle;
    // How long UnInit pumps before it closes what is left (system ticker milliseconds).
    int UnInitWaitMs = 5000;

    // The I/O context every link of this manager runs on (opaque outside the net library).
    NetIo& Io() { return *io; }

private:
    friend struct NetManagerState;
    void OnConnected(uint64_t linkID, bool isOk);
    void OnDestroy(uint64_t linkID);
    void OnSendRequest(NetLinkBase& link);
    void OnMessage(uint64_t linkID, CoreFoundation::MemoryBuffer& packetBuff);
    void Wire(const std::shared_ptr<NetClientLink>& link);
    void PumpLink(NetLinkBase& link);
    void SendWork();
    void StopThreads();

    std::unique_ptr<NetIo> io;  // made first, gone last: links and the I/O thread use it
    std::thread ioThread;  // runs io; started by the constructor, joined by StopThreads

    // Main thread.
    std::map<uint64_t, std::shared_ptr<NetLinkBase>> links;
    std::vector<uint64_t> linksNeedRemove;
    std::vector<std::shared_ptr<NetClientLink>> connectingClients;
    bool isExecuting = false;

    std::thread sendPrepareThread;  // started by Init, joined by UnInit (main thread)
    std::atomic<bool> sendValid{true};  // cleared by UnInit: the send thread ends once idle
    std::mutex prepareLock;  // guards prepareRequest
    std::deque<std::shared_ptr<NetLinkBase>> prepareRequest;
    std::condition_variable prepareSignal;

    mutable std::mutex sessionLock;  // guards clientLinkSessionIdxes
    std::map<uint64_t, std::weak_ptr<NetClientLink>> clientLinkSessionIdxes;
};

}  // namespace vantor::net
