// Messages through a client link (RC6 on, QuickLZ above 512 bytes) to a loopback echo peer that
// writes each batch back in one write, against the reference: the same per-message codec work
// (compress when the link would, encipher, and on the way back decipher, decompress, hand the
// message over) around a raw Asio echo pair moving the same bytes in one write per batch. The bare
// echo, and the link against the dev server, are kept as further figures.
#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>

#include <asio.hpp>

#include "engine/core/RuntimeState.h"
#include "main/devserver/DevServer.h"
#include "net/MsgHeader.h"
#include "net/NetManager.h"
#include "net/MemoryBufferTransport.h"
#include "net/NetParser.h"
#include "net/NetStates.h"
#include "support/BenchTypes.h"
#include "net/PacketHeader.h"
#include "net/QuickLZ.h"
#include "net/RC6.h"
#include "support/EchoPeer.h"

using namespace vantor;

namespace {

constexpr int kBatch = 1000;

std::vector<uint8_t> MessageBody(size_t payload) {
    auto protocol = net::NetParser::CreateProtocol();
    auto buffer = net::MemoryBufferTransport::BufferOf(*protocol);
    net::MsgHeader h;
    h.Write(*protocol);
    std::vector<uint8_t> body(buffer->Data() + buffer->ReadPos(), buffer->Data() + buffer->WritePos());
    for (size_t i = 0; i < payload; ++i) body.push_back(uint8_t(i * 31 + (i >> 5)));
    return body;
}

void RunLink(benchmark::State& state, uint16_t port) {
    // A manager of its own, ended (links, threads) while the peer still runs.
    engine::Runtime netStates{net::NetStates()};
    auto& m = net::NetManager::Instance();
    m.Init();
    int received = 0;
    m.UnhandledMsgHandler = [&](uint64_t, net::MsgHeader&, CoreFoundation::MemoryBuffer&) { ++received; };
    auto link = m.Connect("127.0.0.1", port);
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
}

void BM_LinkEcho(benchmark::State& state) {
    bench::EchoPeer peer;
    RunLink(state, peer.Port());
}

void BM_LinkEcho_DevServer(benchmark::State& state) {
    devserver::DevServerOptions o;
    o.quiet = true;
    o.pingIntervalMs = 0;
    devserver::DevServer server(o);
    server.Start();
    RunLink(state, server.Port());
}

// A plain echo server and a client that writes the batch's bytes and reads them back.
void RawAsioEcho(benchmark::State& state, bool withCodec) {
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
    const auto body = MessageBody(size_t(state.range(0)));
    const size_t per = body.size() + 20;
    std::vector<uint8_t> out(per * kBatch, 0x5a), in(out.size());
    // With the codec: each message compressed (above the link's threshold), enciphered and framed
    // into the batch; each echoed one deciphered, decompressed and copied out.
    net::RC6 send, recv;
    const uint8_t key[4] = {9, 8, 7, 6};
    std::vector<uint8_t> work(body.size() + net::QuickLZ::kOverhead), plain(body.size());
    int64_t delivered = 0;
    size_t outSize = out.size();
    for (auto _ : state) {
        if (withCodec) {
            outSize = 0;
            for (int i = 0; i < kBatch; ++i) {
                int len = int(body.size());
                const uint8_t* src = body.data();
                uint8_t flag = net::PF_ENCRYPT;
                if (len > net::NetLinkBase::kCompressThreshold) {
                    const int n = net::QuickLZ::Compress(body.data(), len, work.data(), int(work.size()));
                    if (n > 0 && n < len) src = work.data(), len = n, flag |= net::PF_COMPRESS;
                }
                if (out.size() < outSize + 20 + size_t(len)) out.resize(outSize + 20 + size_t(len));
                net::PacketHeader h;
                h.bodyLen = len, h.flag = flag, std::memcpy(h.key, key, 4);
                h.Write(out.data() + outSize);
                std::memcpy(out.data() + outSize + 20, src, size_t(len));
                send.SetKey(key, 4);
                send.EncryptBlocks(out.data() + outSize + 20, len);
                outSize += 20 + size_t(len);
            }
            in.resize(outSize);
        }
        // Both directions at once, so that a batch larger than the socket buffers cannot stall.
        cio.restart();
        asio::async_write(c, asio::buffer(out.data(), outSize), [](const asio::error_code&, size_t) {});
        asio::async_read(c, asio::buffer(in.data(), outSize), [](const asio::error_code&, size_t) {});
        cio.run();
        if (withCodec) {
            for (size_t at = 0; at + 20 <= outSize;) {
                const net::PacketHeader h = net::PacketHeader::Read(in.data() + at);
                uint8_t* b = in.data() + at + 20;
                recv.SetKey(h.key, 4);
                recv.DecryptBlocks(b, h.bodyLen);
                if (h.flag & net::PF_COMPRESS)
                    delivered += net::QuickLZ::Decompress(b, h.bodyLen, plain.data(), int(plain.size()));
                else std::memcpy(plain.data(), b, size_t(h.bodyLen)), delivered += h.bodyLen;
                at += 20 + size_t(h.bodyLen);
            }
        }
    }
    benchmark::DoNotOptimize(delivered);
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * kBatch * int64_t(per));
    c.close();
    io.stop();
    t.join();
}

}  // namespace

void BM_RawAsioEchoWithCodec(benchmark::State& state) { RawAsioEcho(state, true); }
void BM_RawAsioEcho(benchmark::State& state) { RawAsioEcho(state, false); }

BENCHMARK(BM_LinkEcho)->Arg(64)->Arg(4096)->UseRealTime();
BENCHMARK(BM_RawAsioEchoWithCodec)->Arg(64)->Arg(4096)->UseRealTime();
BENCHMARK(BM_RawAsioEcho)->Arg(64)->Arg(4096)->UseRealTime();
BENCHMARK(BM_LinkEcho_DevServer)->Arg(64)->Arg(4096)->UseRealTime();
VANTOR_BENCHMARK_MAIN();
