#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "main/devserver/DevServer.h"
#include "net/PacketHeader.h"

namespace vantor::net::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using asio::ip::tcp;

// A bare client on blocking sockets: the server's wire behaviour without the client link.
struct RawClient {
    asio::io_context io;
    tcp::socket socket{io};
    explicit RawClient(uint16_t port, int receiveBuffer = 0) {
        socket.open(tcp::v4());
        // Before connecting, so that the window offered is small from the start.
        if (receiveBuffer > 0) socket.set_option(asio::socket_base::receive_buffer_size(receiveBuffer));
        socket.connect({asio::ip::make_address("127.0.0.1"), port});
    }
    // One whole packet: header, then body.
    std::pair<PacketHeader, Bytes> ReadPacket() {
        uint8_t h[PacketHeader::kSize];
        asio::read(socket, asio::buffer(h));
        PacketHeader header = PacketHeader::Read(h);
        Bytes body(size_t(header.bodyLen));
        asio::read(socket, asio::buffer(body));
        return {header, body};
    }
    void Send(const std::vector<Bytes>& packets) {
        Bytes all;
        for (auto& p : packets) all.insert(all.end(), p.begin(), p.end());
        asio::write(socket, asio::buffer(all));
    }
};

Bytes ServerPacket(PacketHeader h, const Bytes& body) {
    h.bodyLen = int32_t(body.size());
    // Sized once: inserting after the header makes GCC 12 report a false -Warray-bounds.
    Bytes out(PacketHeader::kSize + body.size());
    h.Write(out.data());
    std::copy(body.begin(), body.end(), out.begin() + PacketHeader::kSize);
    return out;
}

template <class F>
bool WaitFor(F cond) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

devserver::DevServerOptions Quiet() {
    devserver::DevServerOptions o;
    o.quiet = true;
    o.pingIntervalMs = 0;
    return o;
}

TEST(DevServer, AnEncipheredEmptyBodyIsALegalMessage) {
    devserver::DevServer server(Quiet());
    RawClient c(server.Start());
    EXPECT_EQ(c.ReadPacket().first.flag, PF_SESSION_KEY);
    PacketHeader h;
    h.seqNo = 1;
    h.flag = PF_ENCRYPT;
    std::memcpy(h.key, "\x11\x22\x33\x44", 4);
    c.Send({ServerPacket(h, {})});
    auto [echo, body] = c.ReadPacket();
    EXPECT_EQ(echo.seqNo, 1);
    EXPECT_EQ(server.messages.load(), 1);
    EXPECT_EQ(server.protocolErrors.load(), 0);
}

TEST(DevServer, RepliesQueuedTogetherLeaveInOneWrite) {
    devserver::DevServer server(Quiet());
    RawClient c(server.Start());
    c.ReadPacket();
    ASSERT_TRUE(WaitFor([&] { return server.writes.load() == 1; }));  // the session key
    std::vector<Bytes> batch;
    for (uint16_t i = 1; i <= 10; ++i) {
        PacketHeader h;
        h.seqNo = i;
        batch.push_back(ServerPacket(h, Bytes(20, uint8_t(i))));
    }
    c.Send(batch);
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(c.ReadPacket().first.seqNo, i);
    EXPECT_EQ(server.messages.load(), 10);
    EXPECT_EQ(server.writes.load(), 2) << "one write for the ten echoes";
}

TEST(DevServer, SessionsAreFreedOnceTheirConnectionsEnd) {
    devserver::DevServerOptions o = Quiet();
    o.reuseWindowMs = 0;
    devserver::DevServer server(o);
    const uint16_t port = server.Start();
    for (int i = 0; i < 300; ++i) {
        RawClient c(port);
        c.ReadPacket();
    }
    ASSERT_TRUE(WaitFor([&] { return server.closedByPeer.load() == 300; }));
    EXPECT_TRUE(WaitFor([&] { return server.sessionCount.load() == 0; })) << server.sessionCount.load();

    // Within the window a session waits for reuse, and no more than the cap are kept.
    devserver::DevServer keeping(Quiet());
    const uint16_t port2 = keeping.Start();
    for (int i = 0; i < 1100; ++i) {
        RawClient c(port2);
        c.ReadPacket();
    }
    ASSERT_TRUE(WaitFor([&] { return keeping.closedByPeer.load() == 1100; }));
    EXPECT_TRUE(WaitFor([&] { return keeping.sessionCount.load() == 1024; })) << keeping.sessionCount.load();
}

TEST(DevServer, KeepsAcceptingAfterRunningOutOfDescriptors) {
#ifdef VANTOR_UBSAN
    // The undefined-behaviour checker opens a pipe to check a virtual call it has not seen yet;
    // with the process out of descriptors it reports a false fault. The Release tree runs this.
    GTEST_SKIP() << "needs free descriptors under the undefined-behaviour checker";
#endif
    devserver::DevServer server(Quiet());
    const uint16_t port = server.Start();
    {
        RawClient first(port);
        first.ReadPacket();
    }

    // The client's socket is open beforehand; then the process is left no free descriptor, so
    // the server's accept fails.
    asio::io_context io;
    tcp::socket sock(io);
    sock.open(tcp::v4());
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::vector<int> spare;
    rlimit low = saved;
    low.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    for (int fd; (fd = ::dup(0)) >= 0;) spare.push_back(fd);
    asio::error_code ec;
    sock.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
    ASSERT_FALSE(ec) << ec.message();
    const bool failed = WaitFor([&] { return server.acceptErrors.load() > 0; });
    for (int fd : spare) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(failed);

    // Descriptors are back: the waiting connection is accepted, and later ones too.
    uint8_t h[PacketHeader::kSize];
    asio::read(sock, asio::buffer(h));
    EXPECT_EQ(PacketHeader::Read(h).flag, PF_SESSION_KEY);
    RawClient later(port);
    EXPECT_EQ(later.ReadPacket().first.flag, PF_SESSION_KEY);
    EXPECT_EQ(server.accepted.load(), 3);
}

// A client that sends echo requests and never reads: the server stops reading it once its queue
// is full, keeps its memory within the bounds, serves another client meanwhile, and closes it
// when the queue stays full.
TEST(DevServer, AClientThatNeverReadsIsHeldToItsBoundsAndClosedWhileOthersAreServed) {
    devserver::DevServerOptions o = Quiet();
    o.maxQueueBytes = 64 << 10;
    o.maxResendBytes = 64 << 10;
    o.fullTimeoutMs = 400;
    o.idleTimeoutMs = 0;
    devserver::DevServer server(o);
    const uint16_t port = server.Start();

    RawClient flood(port, 4096);
    flood.ReadPacket();
    flood.socket.non_blocking(true);
    constexpr size_t kBody = 1000;
    constexpr int kMaxPackets = 60000;  // 60 MB: far beyond the kernel's buffers on both ends
    Bytes pending;
    size_t offset = 0;
    int sent = 0;
    // Until the server has stopped reading for good: the kernel's buffers between the two are
    // full both ways, so that writes here block for a while.
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::seconds(30);
    std::optional<Clock::time_point> blockedSince;
    for (;;) {
        const auto now = Clock::now();
        if (now > end) break;
        if (blockedSince && server.readsPaused.load() > 0 && now - *blockedSince > std::chrono::milliseconds(50)) break;
        if (offset == pending.size()) {
            if (sent == kMaxPackets) break;
            pending.clear();
            offset = 0;
            for (int i = 0; i < 32 && sent < kMaxPackets; ++i) {
                PacketHeader h;
                h.seqNo = uint16_t(++sent);
                const Bytes p = ServerPacket(h, Bytes(kBody, uint8_t(sent)));
                pending.insert(pending.end(), p.begin(), p.end());
            }
        }
        asio::error_code ec;
        offset += flood.socket.write_some(asio::buffer(pending.data() + offset, pending.size() - offset), ec);
        if (ec == asio::error::would_block) {
            if (!blockedSince) blockedSince = now;
            std::this_thread::yield();
        } else {
            ASSERT_FALSE(ec) << ec.message();
            blockedSince.reset();
        }
    }
    ASSERT_GT(server.readsPaused.load(), 0) << "the server read all " << sent << " packets";
    ASSERT_LT(sent, kMaxPackets);
    // The packet in hand when the bound is reached still gets its echo.
    constexpr size_t kEcho = PacketHeader::kSize + kBody + 12;  // with the longest key tail
    EXPECT_LE(server.peakQueuedBytes.load(), o.maxQueueBytes + kEcho);
    EXPECT_LE(server.peakResendBytes.load(), o.maxResendBytes);
    EXPECT_GT(server.resendTrimmed.load(), 0);

    // Served meanwhile, in order.
    RawClient good(port);
    good.ReadPacket();
    std::vector<Bytes> batch;
    for (uint16_t i = 1; i <= 20; ++i) {
        PacketHeader h;
        h.seqNo = i;
        batch.push_back(ServerPacket(h, Bytes(500, uint8_t(i))));
    }
    good.Send(batch);
    for (int i = 1; i <= 20; ++i) EXPECT_EQ(good.ReadPacket().first.seqNo, i);
    EXPECT_EQ(server.closedFull.load(), 0) << "closed before its time-out";

    // Full for the time-out: closed, its session gone; the good one stays.
    ASSERT_TRUE(WaitFor([&] { return server.closedFull.load() == 1; }));
    EXPECT_TRUE(WaitFor([&] { return server.sessionCount.load() == 1; })) << server.sessionCount.load();
    PacketHeader h;
    h.seqNo = 21;
    good.Send({ServerPacket(h, Bytes(10, 1))});
    EXPECT_EQ(good.ReadPacket().first.seqNo, 21);
    EXPECT_EQ(server.protocolErrors.load(), 0);
}

// A reader whose session has lost packets to the resend bound cannot take it over: the server
// could not resend them. Silence past the idle time-out closes a connection.
TEST(DevServer, ResendBoundRefusesReuseAndSilenceCloses) {
    devserver::DevServerOptions o = Quiet();
    o.maxResendBytes = 4096;
    devserver::DevServer server(o);
    const uint16_t port = server.Start();
    auto reuse = [&](bool overflow) {
        uint64_t key = 0;
        {
            RawClient c(port);
            std::memcpy(&key, c.ReadPacket().second.data(), 8);
            const int n = overflow ? 10 : 3;  // 10 echoes of 520 bytes exceed 4096
            std::vector<Bytes> batch;
            for (uint16_t i = 1; i <= n; ++i) {
                PacketHeader h;
                h.seqNo = i;
                batch.push_back(ServerPacket(h, Bytes(500, uint8_t(i))));
            }
            c.Send(batch);
            for (int i = 1; i <= n; ++i) c.ReadPacket();
        }
        RawClient c(port);
        c.ReadPacket();
        PacketHeader h;
        h.flag = PF_REUSE_REQ;
        c.Send({ServerPacket(h, Bytes(reinterpret_cast<uint8_t*>(&key), reinterpret_cast<uint8_t*>(&key) + 8))});
        auto [rsp, body] = c.ReadPacket();
        EXPECT_EQ(rsp.flag, PF_REUSE_RSP);
        uint64_t answer = 1;
        std::memcpy(&answer, body.data(), 8);
        return answer == key;
    };
    EXPECT_TRUE(reuse(false));
    EXPECT_FALSE(reuse(true));
    EXPECT_GT(server.resendTrimmed.load(), 0);
    EXPECT_LE(server.peakResendBytes.load(), o.maxResendBytes);

    o.idleTimeoutMs = 100;
    devserver::DevServer idle(o);
    RawClient quiet(idle.Start());
    quiet.ReadPacket();
    ASSERT_TRUE(WaitFor([&] { return idle.closedIdle.load() == 1; }));
    asio::error_code ec;
    uint8_t byte;
    asio::read(quiet.socket, asio::buffer(&byte, 1), ec);
    EXPECT_EQ(ec, asio::error::eof);
}

}  // namespace
}  // namespace vantor::net::testing
