// Messages through a link and the dev server over loopback, against a raw Asio echo pair moving
// the same bytes (a 20-byte header plus the body per message) in one write per batch.
#include <benchmark/benchmark.h>

#include <thread>

#include "main/devserver/DevServer.h"
#include "net/MsgHeader.h"
#include "net/NetManager.h"
#include "net/NetParser.h"
#include "support/BenchTypes.h"

using namespace vantor;

namespace {

constexpr int kBatch = 1000;

std::vector<uint8_t> MessageBody(size_t payload) {
    auto protocol = net::NetParser::CreateProtocol();
    auto buffer = std::dynamic_pointer_cast<CoreFoundation::MemoryBuffer>(protocol->getTransport());
    net::MsgHeader h;
    h.Write(*protocol);
    std::vector<uint8_t> body(buffer->Data() + buffer->ReadPos(), buffer->Data() + buffer->WritePos());
    for (size_t i = 0; i < payload; ++i) body.push_back(uint8_t(i * 31 + (i >> 5)));
    return body;
}

void BM_LinkEcho(benchmark::State& state) {
    devserver::DevServerOptions o;
    o.quiet = true;
    o.pingIntervalMs = 0;
    devserver::DevServer server(o);
    server.Start();
    auto& m = net::NetManager::Instance();
    m.Init();
    int received = 0;
    m.UnhandledMsgHandler = [&](uint64_t, net::MsgHeader&, CoreFoundation::MemoryBuffer&) { ++received; };
    auto link = m.Connect("127.0.0.1", server.Port(), false, false, true, true);
    while (!link->IsConnected()) m.Execute();
    const auto body = MessageBody(size_t(state.range(0)));
    for (auto _ : state) {
        received = 0;
        for (int i = 0; i < kBatch; ++i) link->Send(body.data(), int(body.size()));
        while (received < kBatch) {
            m.Execute();
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * kBatch * int64_t(body.size() + 20));
    net::NetManager::ResetForTests();
}

// A plain echo server and a client that writes the batch's bytes and reads them back.
void BM_RawAsioEcho(benchmark::State& state) {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    struct Echo : std::enable_shared_from_this<Echo> {
        asio::ip::tcp::socket s;
        uint8_t buf[16384];
        explicit Echo(asio::ip::tcp::socket sock) : s(std::move(sock)) {}
        void Read() {
            s.async_read_some(asio::buffer(buf), [self = shared_from_this()](const asio::error_code& ec, size_t n) {
                if (ec) return;
                asio::async_write(self->s, asio::buffer(self->buf, n), [self](const asio::error_code& e, size_t) {
                    if (!e) self->Read();
                });
            });
        }
    };
    acceptor.async_accept([](const asio::error_code& ec, asio::ip::tcp::socket s) {
        if (ec) return;
        s.set_option(asio::ip::tcp::no_delay(true));
        std::make_shared<Echo>(std::move(s))->Read();
    });
    std::thread t([&] { io.run(); });
    asio::io_context cio;
    asio::ip::tcp::socket c(cio);
    c.connect(acceptor.local_endpoint());
    c.set_option(asio::ip::tcp::no_delay(true));
    const size_t per = MessageBody(size_t(state.range(0))).size() + 20;
    std::vector<uint8_t> out(per * kBatch, 0x5a), in(out.size());
    for (auto _ : state) {
        // Both directions at once, so that a batch larger than the socket buffers cannot stall.
        cio.restart();
        asio::async_write(c, asio::buffer(out), [](const asio::error_code&, size_t) {});
        asio::async_read(c, asio::buffer(in), [](const asio::error_code&, size_t) {});
        cio.run();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * kBatch * int64_t(per));
    c.close();
    io.stop();
    t.join();
}

}  // namespace

BENCHMARK(BM_LinkEcho)->Arg(64)->Arg(4096)->UseRealTime();
BENCHMARK(BM_RawAsioEcho)->Arg(64)->Arg(4096)->UseRealTime();
VANTOR_BENCHMARK_MAIN();
