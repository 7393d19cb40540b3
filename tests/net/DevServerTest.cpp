#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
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
    explicit RawClient(uint16_t port) { socket.connect({asio::ip::make_address("127.0.0.1"), port}); }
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
    Bytes out(PacketHeader::kSize);
    h.Write(out.data());
    out.insert(out.end(), body.begin(), body.end());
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

}  // namespace
}  // namespace vantor::net::testing
