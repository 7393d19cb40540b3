#include "net/NetManager.h"

#include "engine/core/RuntimeState.h"
#include "framework/log/Log.h"
#include "framework/timing/TickerBase.h"
#include "net/MsgHeader.h"
#include "net/NetIo_private.h"

namespace vantor::net {

using CoreFoundation::Log;
using CoreFoundation::MemoryBuffer;
using CoreFoundation::TickerPolicy;

struct NetManagerState {
    std::unique_ptr<NetManager> instance;

    // Ends the links and joins the send and I/O threads while every state is alive: the I/O
    // thread looks the manager up, and the threads use net and framework state.
    void Clear() {
        if (!instance) return;
        instance->UnInit();
        instance->StopThreads();
    }
};

namespace {
engine::StateSlot<NetManagerState> netManagerState;
}  // namespace

VANTOR_STATE(kNetManagerState, "NetManager", netManagerState);

NetManager& NetManager::Instance() {
    auto& slot = netManagerState.Get("NetManager").instance;
    if (!slot) slot = std::make_unique<NetManager>();
    return *slot;
}

NetManager::NetManager() : io(std::make_unique<NetIo>()) {
    ioThread = std::thread([this] {
        for (;;) {
            try {
                io->context.run();
                return;
            } catch (const std::exception& e) {
                // A handler that throws must not take the other links' I/O with it.
                Log::Error(std::string("Net:IOThread:Error:") + e.what());
            }
        }
    });
}

NetManager::~NetManager() {
    StopThreads();
    // Handlers still queued hold links; drop them while the context is alive.
    links.clear();
    connectingClients.clear();
    prepareRequest.clear();
}

void NetManager::Init() {
    if (sendPrepareThread.joinable()) return;
    sendValid = true;
    sendPrepareThread = std::thread([this] { SendWork(); });
}

void NetManager::Wire(const std::shared_ptr<NetClientLink>& link) {
    link->EventsConnected.Add([this](uint64_t id, bool ok) { OnConnected(id, ok); });
    link->EventsDestroy.Add([this](uint64_t id) { OnDestroy(id); });
    link->EventsSendRequest = [this](NetLinkBase& l) { OnSendRequest(l); };
    link->msgHandler = [this](uint64_t id, MemoryBuffer& buff) { OnMessage(id, buff); };
}

std::shared_ptr<NetClientLink> NetManager::Connect(const std::string& ip, uint16_t port, const LinkOptions& options) {
    auto link = std::make_shared<NetClientLink>(*io, options);
    Wire(link);
    link->PrepareConnect(ip, port);
    if (isExecuting) {
        connectingClients.push_back(link);
        return link;
    }
    if (!link->Connect(ip, port)) return nullptr;
    links[link->LinkID()] = link;
    return link;
}

std::shared_ptr<NetLinkBase> NetManager::Get(uint64_t linkID) const {
    auto it = links.find(linkID);
    return it == links.end() ? nullptr : it->second;
}

NetLinkBase::OnMessageHandler NetManager::GetMsgHandler(int typeId) const {
    auto it = handlers.find(typeId);
    return it == handlers.end() ? nullptr : it->second;
}

std::shared_ptr<NetClientLink> NetManager::GetClientLinkSession(uint64_t sessionKey) const {
    std::lock_guard g(sessionLock);
    auto it = clientLinkSessionIdxes.find(sessionKey);
    return it == clientLinkSessionIdxes.end() ? nullptr : it->second.lock();
}

void NetManager::AddSessionIdx(uint64_t sessionKey, NetLinkBase& link) {
    auto client = std::dynamic_pointer_cast<NetClientLink>(link.shared_from_this());
    if (!client) return;
    std::lock_guard g(sessionLock);
    clientLinkSessionIdxes[sessionKey] = client;
}

void NetManager::RemoveSessionIdx(NetLinkBase& link) {
    if (!dynamic_cast<NetClientLink*>(&link)) return;
    std::lock_guard g(sessionLock);
    clientLinkSessionIdxes.erase(link.SessionKey());
}

void NetManager::PumpLink(NetLinkBase& link) {
    try {
        link.HandlePackets();
    } catch (const NetLinkError& e) {
        // The link's own bookkeeping is broken: end this link, keep pumping the others.
        Log::Error(std::string("Net:HandlePackets:Error:") + e.what());
        link.SetDisconnectReason(DisconnectTypes::PacketError);
        link.Close();
        link.PushFlagPacket(FPT_DESTORY);
    } catch (const std::exception& e) {
        // A script error in a handler: logged; the record that caused it is already consumed.
        Log::Error(std::string("Net:HandlePackets:Error:") + e.what());
    }
}

std::optional<int> NetManager::Ping() const {
    for (const auto& [id, link] : links)  // by id: the oldest first
        if (link && link->IsConnected()) return link->GetPing();
    return std::nullopt;
}

void NetManager::Execute() {
    isExecuting = true;
    for (auto& [id, link] : links) {
        // A link may handle several records; one that raises is resumed on the next frame.
        PumpLink(*link);
    }
    isExecuting = false;

    auto pending = std::move(connectingClients);
    connectingClients.clear();
    for (auto& link : pending) {
        links[link->LinkID()] = link;
        // A deferred connect that cannot start still reports, so its script is not left waiting.
        if (!link->IsPreparedConnect() || !link->Connect()) link->PushFlagPacket(FPT_CONNECT_FAILED);
    }

    for (uint64_t id : linksNeedRemove) links.erase(id);
    linksNeedRemove.clear();
}

void NetManager::OnConnected(uint64_t linkID, bool isOk) {
    if (!isOk) linksNeedRemove.push_back(linkID);
}

void NetManager::OnDestroy(uint64_t linkID) {
    linksNeedRemove.push_back(linkID);
    auto it = links.find(linkID);
    if (it != links.end()) RemoveSessionIdx(*it->second);
}

void NetManager::OnSendRequest(NetLinkBase& link) {
    auto shared = link.shared_from_this();
    {
        std::lock_guard g(prepareLock);
        prepareRequest.push_back(std::move(shared));
    }
    prepareSignal.notify_one();
}

void NetManager::OnMessage(uint64_t linkID, MemoryBuffer& packetBuff) {
    MsgHeader* header;
    try {
        header = &MsgHeader::ParseHeader(packetBuff);
    } catch (const vantor::Error& e) {
        // Bytes from the server that do not even hold a message header: the link is unusable.
        throw NetLinkError(std::string("Net:OnMessage: bad message header: ") + e.what());
    }
    if (auto it = handlers.find(header->typeId); it != handlers.end()) {
        it->second(linkID, packetBuff);
        return;
    }
    if (UnhandledMsgHandler) UnhandledMsgHandler(linkID, *header, packetBuff);
}

void NetManager::SendWork() {
    for (;;) {
        std::shared_ptr<NetLinkBase> link;
        {
            std::unique_lock g(prepareLock);
            if (prepareRequest.empty()) {
                if (!sendValid) return;
                prepareSignal.wait_for(g, std::chrono::milliseconds(1));
                continue;
            }
            link = std::move(prepareRequest.front());
            prepareRequest.pop_front();
        }
        try {
            link->DoSendRequest();
        } catch (const std::exception& e) {
            // One failing link must not end the thread that sends for all of them.
            Log::Error(std::string("Net:SendWork:Error:") + e.what());
            Log::Error("Net:SendWork");
            link->OnSendError(NE_NET_INTERRUPT);
            link->Close();
        }
    }
}

void NetManager::StopThreads() {
    sendValid = false;
    prepareSignal.notify_all();
    if (sendPrepareThread.joinable()) sendPrepareThread.join();
    io->work.reset();
    io->context.stop();
    if (ioThread.joinable()) ioThread.join();
}

void NetManager::UnInit() {
    // Disconnect first: the send thread ends once its queue is empty and sendValid is clear, and
    // the shutdown requests must reach it before that.
    for (auto& [id, link] : links) link->Disconnect();
    sendValid = false;
    auto& ticker = TickerPolicy::SysTicker();
    const uint64_t start = ticker.GetTick();
    while (!links.empty() && ticker.GetTick() - start <= uint64_t(UnInitWaitMs)) {
        Execute();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (UnInitIdle) UnInitIdle();
    }
    // Peers that never closed: close what is left so that shutdown ends on time.
    for (auto& [id, link] : links) link->Close();
    if (sendPrepareThread.joinable()) sendPrepareThread.join();
    handlers.clear();
}

}  // namespace vantor::net
