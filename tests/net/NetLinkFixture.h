#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/RuntimeState.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Time.h"
#include "framework/data/MemoryBuffer.h"
#include "framework/timing/TickerBase.h"
#include "main/devserver/DevServer.h"
#include "net/MsgHeader.h"
#include "net/NetManager.h"
#include "net/MemoryBufferTransport.h"
#include "net/NetParser.h"
#include "net/NetStates.h"

namespace vantor::net::testing {

// A dev server on a free loopback port, the manager, and a manual game clock. Frames advance the
// clock; socket I/O is waited for by pumping frames until a condition holds (bounded in real time).
class NetLinkFixture : public ::testing::Test {
protected:
    struct Received {
        uint64_t link;
        int32_t typeId;
        int32_t stamp;
        std::string payload;
    };

    // The net states are the fixture's own: TearDown ends the manager (links, threads) while the
    // handlers that point into the fixture are still valid.
    void SetUp() override {
        clock = engine::Time::UseManualClock();
        engine::Time::set_maximumDeltaTime(100.0f);
        states = std::make_unique<engine::Runtime>(std::initializer_list<engine::StateList>{NetStates()});
        NetManager::Instance().Init();
        NetManager::Instance().UnhandledMsgHandler = [this](uint64_t link, MsgHeader& h,
                                                            CoreFoundation::MemoryBuffer& b) {
            received.push_back({link, h.typeId, h.sendTimeStamp,
                                std::string(reinterpret_cast<const char*>(b.Data() + b.ReadPos()), size_t(b.Size()))});
        };
    }

    void TearDown() override {
        NetManager::Instance().UnInitIdle = [this] { clock->Advance(0.001); };
        server.reset();  // its threads use the codec's settings: gone before the states are
        states.reset();
        engine::Time::UseManualClock();
    }

    std::unique_ptr<engine::Runtime> states;

    devserver::DevServer& StartServer(devserver::Scenario s, int count = 10, int pingIntervalMs = 0) {
        devserver::DevServerOptions o;
        o.scenario = s;
        o.count = count;
        o.pingIntervalMs = pingIntervalMs;
        o.quiet = true;
        server = std::make_unique<devserver::DevServer>(o);
        server->Start();
        return *server;
    }

    std::shared_ptr<NetClientLink> Connect(bool reusable = false, bool checkValid = false) {
        return NetManager::Instance().Connect("127.0.0.1", server->Port(),
                                              {.reusable = reusable, .needCheckValid = checkValid});
    }

    void Frame(double seconds = 0) {
        clock->Advance(seconds);
        engine::Time::BeginFrame();
        NetManager::Instance().Execute();
    }

    template <class F>
    bool PumpUntil(F cond, double realSeconds = 60) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Frame();
            std::this_thread::yield();
        }
        return true;
    }

    // A message body: the message header in the current protocol, then the payload.
    static std::vector<uint8_t> Message(int16_t id, int32_t stamp, const std::string& payload) {
        auto protocol = NetParser::CreateProtocol();
        auto buffer = MemoryBufferTransport::BufferOf(*protocol);
        MsgHeader h;
        h.dir = 1;
        h.type = 2;
        h.id = id;
        h.sendTimeStamp = stamp;
        h.Write(*protocol);
        buffer->Write(reinterpret_cast<const uint8_t*>(payload.data()), 0, int(payload.size()));
        return std::vector<uint8_t>(buffer->Data() + buffer->ReadPos(), buffer->Data() + buffer->WritePos());
    }
    static bool SendMessage(NetLinkBase& link, int16_t id, int32_t stamp, const std::string& payload) {
        auto m = Message(id, stamp, payload);
        return link.Send(m.data(), int(m.size()));
    }

    // Records the events of one link in order, as short strings.
    void Watch(NetLinkBase& link) {
        link.EventsConnected.Add([this](uint64_t id, bool ok) {
            events.push_back("connected:" + std::to_string(id) + ":" + (ok ? "1" : "0"));
        });
        link.EventsDisconnected.Add([this](uint64_t id, DisconnectTypes r) {
            events.push_back("disconnected:" + std::to_string(id) + ":" + std::to_string(int(r)));
        });
        link.EventsDestroy.Add([this](uint64_t id) { events.push_back("destroy:" + std::to_string(id)); });
        link.EventsReuseSuccess.Add([this](uint64_t id, uint64_t k) {
            events.push_back("reuse-ok:" + std::to_string(id));
            (void)k;
        });
        link.EventsReuseFailed.Add([this](uint64_t id, uint64_t k) {
            events.push_back("reuse-failed:" + std::to_string(id) + ":" + std::to_string(k));
        });
    }
    bool Saw(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
    static std::string Id(const NetLinkBase& l) { return std::to_string(l.LinkID()); }

    std::shared_ptr<engine::ManualClock> clock;
    std::unique_ptr<devserver::DevServer> server;
    std::vector<Received> received;
    std::vector<std::string> events;
};

}  // namespace vantor::net::testing
