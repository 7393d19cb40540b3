#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace vantor::devserver {

// Behaviour of the dev server; everything but Echo is a fault a client must survive.
enum class Scenario {
    Echo,  // session key, pings and pongs, echo, reuse with resend bundles
    CloseAfter,  // abortive close once the session has received `count` messages
    NoPong,  // never answers (nor sends) pings
    GarbageHeader,  // answers the first message with a header of all 0xFF bytes
    Oversized,  // answers the first message with a header claiming 1,048,577 body bytes
    SeqGap,  // numbers the first echo one too high
    Duplicate,  // sends every echo twice with the same number
    RefuseReuse,  // answers every reuse request with 0
    Stall,  // sends half of the first echo, then nothing more on that connection
    Hold,  // never closes: ignores the client's end of stream
};

bool ParseScenario(const std::string& name, Scenario& out);
const char* ScenarioName(Scenario s);

struct DevServerOptions {
    std::string host = "127.0.0.1";  // loopback addresses only
    uint16_t port = 0;  // 0: any free port
    Scenario scenario = Scenario::Echo;
    int count = 10;  // messages before close-after closes
    bool checkValid = false;  // expect the validity check before any message
    std::array<uint8_t, 8> validValue = {'V', 'A', 'N', 'T', 'O', 'R', 0x01, 0x00};
    int pingIntervalMs = 1000;  // the server's own pings (real time); 0: none
    int reuseWindowMs = 30000;  // how long a broken connection's session waits for reuse
    // Per-session limits against a client that sends and never reads.
    size_t maxQueueBytes = 1 << 20;  // unwritten replies; at the bound the session is not read
    size_t maxResendBytes = 1 << 20;  // unacknowledged packets kept for reuse (one bundle's body)
    int fullTimeoutMs = 10000;  // a session whose queue stays full this long is closed; 0: never
    int idleTimeoutMs = 60000;  // a session that sends nothing this long is closed; 0: never
    bool quiet = false;  // no log lines on stderr
};

// A game server for tests and the demo that speaks the link protocol from the server side, on its
// own I/O thread. Counters are readable from any thread.
class DevServer {
public:
    explicit DevServer(DevServerOptions options);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Binds and starts serving; returns the bound port. Raises vantor::ArgumentError for a
    // non-loopback host or a limit out of range, and vantor::Error when the address cannot be bound.
    uint16_t Start();
    void Stop();
    uint16_t Port() const { return port_; }
    const DevServerOptions& Options() const { return options_; }

    std::atomic<int> accepted{0};
    std::atomic<int> messages{0};  // ordinary messages received (not pings or pongs)
    std::atomic<int> pingsReceived{0};
    std::atomic<int> pongsReceived{0};
    std::atomic<int> duplicatesDropped{0};
    std::atomic<int> reuseAccepted{0};
    std::atomic<int> reuseRefused{0};
    std::atomic<int> validChecks{0};
    std::atomic<int> protocolErrors{0};
    std::atomic<int> closedByPeer{0};
    std::atomic<int> acceptErrors{0};
    std::atomic<int> writes{0};  // socket writes (each carries every reply queued by then)
    std::atomic<int> sessionCount{0};  // sessions held: live connections and ones awaiting reuse
    std::atomic<int> readsPaused{0};  // times a session's reading stopped for a full queue
    std::atomic<int> closedFull{0};  // sessions closed for a queue full past fullTimeoutMs
    std::atomic<int> closedIdle{0};  // sessions closed for sending nothing for idleTimeoutMs
    std::atomic<int> resendTrimmed{0};  // unacknowledged packets dropped at maxResendBytes
    std::atomic<size_t> peakQueuedBytes{0};  // the most any session's write queue has held
    std::atomic<size_t> peakResendBytes{0};  // the most any session's resend store has held

    struct Session;
    struct Connection;

private:
    static constexpr size_t kMaxDetached = 1024;
    void DoAccept();
    void AddSession(const std::shared_ptr<Session>& s);
    void RemoveSession(uint64_t key);
    void DetachSession(uint64_t key);
    static void Raise(std::atomic<size_t>& peak, size_t value) {
        if (value > peak.load(std::memory_order_relaxed)) peak = value;  // only the I/O thread writes
    }

    struct Io;  // the I/O context, acceptor and accept-retry timer (the server's thread)
    DevServerOptions options_;
    std::unique_ptr<Io> io_;
    std::thread thread_;
    uint16_t port_ = 0;
    uint64_t nextKey_;
    std::map<uint64_t, std::shared_ptr<Session>> sessions_;
    std::deque<std::pair<std::chrono::steady_clock::time_point, uint64_t>> detached_;  // (expiry, key)
    friend struct Connection;
};

}  // namespace vantor::devserver
