/*
 * Runs a small TCP game server on one I/O thread, answering a client's link protocol and, in most
 * scenarios, misbehaving in one chosen way. A Connection owns a socket and collects bytes, cuts
 * them into packets, handles them and queues replies that are written in batches. Numbering and
 * unacknowledged packets live in a Session, which can outlast its Connection and be picked up by a
 * later one through a reuse request. Sessions, sockets and timers are touched only on the I/O
 * thread while it runs; other threads see the atomic counters. Start must launch that thread
 * before anything is served, and Stop joins it before clearing the sessions.
 */
#include "main/devserver/DevServer.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include <asio.hpp>

#include "engine/core/Error.h"
#include "net/PacketHeader.h"
#include "net/QuickLZ.h"
#include "net/RC6.h"

namespace vantor::devserver {

using net::PacketHeader;
using net::QuickLZ;
using net::RC6;
using Bytes = std::vector<uint8_t>;

namespace {
constexpr int kHeader = PacketHeader::kSize;

// One table serves both directions, so a scenario left out of it can be neither parsed nor named.
const struct {
    Scenario s;
    const char* name;
} kScenarios[] = {
    {Scenario::Echo, "echo"},           {Scenario::CloseAfter, "close-after"},
    {Scenario::NoPong, "no-pong"},      {Scenario::GarbageHeader, "garbage-header"},
    {Scenario::Oversized, "oversized"}, {Scenario::SeqGap, "seq-gap"},
    {Scenario::Duplicate, "duplicate"}, {Scenario::RefuseReuse, "refuse-reuse"},
    {Scenario::Stall, "stall"},         {Scenario::Hold, "hold"},
};

// Copies instead of casting, because p may sit at any offset in a packet. The value is read in the
// machine's own byte order.
uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint64_t U64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
void Put(Bytes& out, const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}
// Sets bodyLen from len, so whatever the caller left there does not matter, and copies the
// header's bytes as they lie in memory.
Bytes Packet(PacketHeader h, const uint8_t* body, int len) {
    h.bodyLen = len;
    Bytes out;
    out.reserve(size_t(kHeader + len));
    Put(out, &h, kHeader);
    Put(out, body, size_t(len));
    return out;
}
// A control packet. It takes no sequence number from the session and does not enter the resend
// store.
Bytes U64Packet(uint8_t flag, uint64_t v) {
    PacketHeader h;
    h.flag = flag;
    return Packet(h, reinterpret_cast<const uint8_t*>(&v), 8);
}

// Plain body of a received packet (decipher with the header key plus any key tail, then
// decompress); false when it cannot be decoded.
bool DecodeBody(const PacketHeader& h, const uint8_t* body, Bytes& out) {
    // Deciphering happens in place, so it works on a copy. From here size, not tmp.size(), bounds
    // the message, since a key tail is no part of it.
    Bytes tmp(body, body + h.bodyLen);
    int size = h.bodyLen;
    if (h.NeedEncrypt()) {
        uint8_t key[256];
        uint8_t none = 0;  // an empty body (the client's Send("")) still carries its header key
        const int keyLen = h.GetKey(tmp.empty() ? &none : tmp.data(), size, key, int(sizeof key));
        RC6 rc6;
        if (keyLen < 0 || !rc6.Decrypt(tmp.empty() ? &none : tmp.data(), size, key, keyLen)) return false;
    }
    if (h.NeedCompress()) {
        try {
            const int n = QuickLZ::GetUncompressedLength(tmp.data(), size);
            // The length is the peer's claim, so it is checked before the resize allocates that
            // much.
            if (n < 0 || n > PacketHeader::kMaxBodyLen + kHeader) return false;
            out.resize(size_t(n));
            QuickLZ::Decompress(tmp.data(), size, out.data(), n);
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }
    out.assign(tmp.begin(), tmp.begin() + size);
    return true;
}
}  // namespace

// Leaves out untouched when the name is unknown.
bool ParseScenario(const std::string& name, Scenario& out) {
    for (const auto& e : kScenarios)
        if (name == e.name) {
            out = e.s;
            return true;
        }
    return false;
}

const char* ScenarioName(Scenario s) {
    for (const auto& e : kScenarios)
        if (e.s == s) return e.name;
    return "?";
}

// What survives a dropped connection: counters and the packets the client has not acknowledged.
struct DevServer::Io {
    // Declared first because the acceptor and the timer are built on it and must be destroyed
    // before it.
    asio::io_context context;
    asio::ip::tcp::acceptor acceptor{context};
    asio::steady_timer acceptRetry{context};
};

// Held by the server's map and by the connection using it. A reuse points a new connection at the
// same object, so numbering, counts and stored packets carry on. The link back is weak, so a
// session does not normally keep its connection alive.
struct DevServer::Session {
    uint64_t key = 0;
    // Both hold the last number used, so the first packet each way carries 1. They wrap after
    // 65535, which is why stored packets are ordered by the 64-bit sentIndex instead.
    uint16_t sendSeq = 0, recvSeq = 0;
    uint64_t sentIndex = 0;  // ordinary packets sent so far
    std::deque<std::pair<uint64_t, Bytes>> unacked;  // (index, plain packet)
    size_t unackedBytes = 0;
    bool resendLost = false;  // packets went at the bound: a reuse could not resend them
    std::deque<std::pair<uint32_t, uint64_t>> pings;  // (ping number, sentIndex at the ping)
    uint32_t pingNo = 0;
    int messages = 0;
    int echoes = 0;
    bool validated = false;
    std::weak_ptr<Connection> conn;
    // With no read pending, this reference keeps the connection alive. It forms a cycle with the
    // connection's own session pointer, which Stop breaks.
    std::shared_ptr<Connection> held;  // hold: keeps a connection whose peer has finished
};

// Lives as long as some pending handler holds a shared_ptr to it. Once closed, its handlers return
// without starting new work and the last one frees it.
struct DevServer::Connection : std::enable_shared_from_this<Connection> {
    DevServer& server;
    asio::ip::tcp::socket socket;
    asio::steady_timer pingTimer;
    asio::steady_timer watchdog;  // the full and idle time-outs
    uint64_t watchGen = 0;  // only the latest wait acts
    std::shared_ptr<Session> session;
    std::string peer;
    Bytes in;
    // Offset of the first unhandled byte in the input, so handling a packet need not shift the
    // buffer.
    size_t inRead = 0;
    std::deque<Bytes> out;
    std::vector<Bytes> sending;  // the batch the write in flight carries
    std::vector<asio::const_buffer> gather;
    // Bytes in flight count too, so Full() measures what the socket has not yet taken.
    size_t queued = 0;  // bytes in out and sending
    bool writing = false;
    bool paused = false;  // not read while the queue is full
    // Set by the stall scenario: later writes are dropped, while the socket stays open and is
    // still read.
    bool stalled = false;
    bool closed = false;
    // Separate from closed: that one is about the socket, this one says the session has already
    // been detached, removed or left to its new owner.
    bool ended = false;
    bool peerFinished = false;  // hold: the peer's stream ended, and the connection stays
    std::chrono::steady_clock::time_point lastRecv, fullSince;
    uint8_t readChunk[16384];

    Connection(DevServer& s, asio::ip::tcp::socket sock)
        : server(s), socket(std::move(sock)), pingTimer(s.io_->context), watchdog(s.io_->context) {}

    const DevServerOptions& opt() const { return server.options_; }
    void Log(const std::string& line) {
        if (!opt().quiet) std::fprintf(stderr, "devserver: %s\n", line.c_str());
    }

    // Cannot be part of the constructor, since weak_from_this and shared_from_this need an owning
    // shared_ptr. The session key is queued first, so it is the first packet the client gets.
    void Start() {
        session = std::make_shared<Session>();
        session->key = server.nextKey_++;
        session->conn = weak_from_this();
        server.AddSession(session);
        // The peer may be gone already. Errors land in ec instead of throwing on the I/O thread,
        // and the first read reports the broken link.
        asio::error_code ec;
        socket.set_option(asio::ip::tcp::no_delay(true), ec);
        const auto remote = socket.remote_endpoint(ec);
        peer = ec ? "?" : remote.address().to_string() + ":" + std::to_string(remote.port());
        lastRecv = std::chrono::steady_clock::now();
        Write(U64Packet(net::PF_SESSION_KEY, session->key));
        ArmPing();
        ArmWatchdog();
        Read();
    }

    // Closes the socket only and may be called repeatedly. What becomes of the session is left to
    // Ended() or to the caller.
    void Close() {
        if (closed) return;
        closed = true;
        pingTimer.cancel();
        watchdog.cancel();
        asio::error_code ec;
        socket.close(ec);
    }

    std::string Who() const {
        char key[24];
        std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(session->key));
        return "session " + std::string(key) + " (" + peer + ")";
    }

    bool Full() const { return queued >= opt().maxQueueBytes; }

    // One wait for the nearer time-out that applies: the full queue's while not reading, else the
    // silence's. Reads only move lastRecv; the wait re-arms itself when it finds it moved.
    void ArmWatchdog() {
        using std::chrono::milliseconds;
        const int ms = paused ? opt().fullTimeoutMs : opt().idleTimeoutMs;
        // Raised even when no new wait follows, which disarms an earlier one. That is how a
        // disabled time-out or a held connection drops its wait, and why Watch does not run for a
        // time-out of 0.
        const uint64_t gen = ++watchGen;
        if (ms <= 0 || peerFinished) return;
        watchdog.expires_at((paused ? fullSince : lastRecv) + milliseconds(ms));
        watchdog.async_wait([self = shared_from_this(), gen](const asio::error_code& ec) {
            // Setting a new expiry cannot call back a handler that is already queued to run, so a
            // stale one is recognised by its number.
            if (ec || self->closed || gen != self->watchGen) return;
            self->Watch();
        });
    }

    void Watch() {
        using std::chrono::milliseconds;
        const auto now = std::chrono::steady_clock::now();
        if (paused && now >= fullSince + milliseconds(opt().fullTimeoutMs)) {
            // The peer reads nothing: its session goes with it, nothing of it is worth a reuse.
            server.closedFull++;
            Log(Who() + ": write queue full (" + std::to_string(queued) + " bytes) for " +
                std::to_string(opt().fullTimeoutMs) + " ms, closing");
            asio::error_code ec;
            socket.set_option(asio::socket_base::linger(true, 0), ec);  // frees the unsent data now
            Close();
            // Keeps a later Ended() from queueing this session for reuse. It is removed only if no
            // other connection has taken it over.
            ended = true;
            if (session->conn.lock().get() == this) server.RemoveSession(session->key);
            return;
        }
        if (!paused && now >= lastRecv + milliseconds(opt().idleTimeoutMs)) {
            server.closedIdle++;
            Log(Who() + ": sent nothing for " + std::to_string(opt().idleTimeoutMs) + " ms, closing");
            Close();
            // Unlike the full-queue case, a silent client may come back, so its session waits for
            // reuse.
            Ended();
            return;
        }
        // Nothing has run out yet. With a 60000 ms limit and a wait armed at 0 s, bytes arriving
        // at 25 s do not touch the timer; it ends at 60 s, both tests fail, and the new wait ends
        // at 85 s.
        ArmWatchdog();
    }

    void ArmPing() {
        if (opt().pingIntervalMs <= 0 || opt().scenario == Scenario::NoPong) return;
        pingTimer.expires_after(std::chrono::milliseconds(opt().pingIntervalMs));
        pingTimer.async_wait([self = shared_from_this()](const asio::error_code& ec) {
            if (ec || self->closed) return;
            uint8_t body[8];
            const uint32_t n = ++self->session->pingNo;
            std::memcpy(body, &net::kPingMagic, 4);
            std::memcpy(body + 4, &n, 4);
            self->SendOrdinary(body, 8);
            // Recorded after the send, so sentIndex includes the ping packet itself and its pong
            // acknowledges that packet as well.
            self->session->pings.emplace_back(n, self->session->sentIndex);
            self->ArmPing();
        });
    }

    // At most one read is pending, because the chunk buffer is shared. Consume decides whether
    // another follows.
    void Read() {
        socket.async_read_some(asio::buffer(readChunk),
                               [self = shared_from_this()](const asio::error_code& ec, size_t n) {
                                   if (self->closed) return;
                                   if (ec) {
                                       if (ec != asio::error::operation_aborted) self->server.closedByPeer++;
                                       // A peer that never closes does not answer the end of the stream either.
                                       if (self->opt().scenario == Scenario::Hold && ec == asio::error::eof) {
                                           self->session->held = self;
                                           self->peerFinished = true;
                                           self->ArmWatchdog();  // drops the wait: held, never timed out
                                           return;
                                       }
                                       self->Close();
                                       self->Ended();
                                       return;
                                   }
                                   // Any bytes count as a sign of life, even part of a packet.
                                   self->lastRecv = std::chrono::steady_clock::now();
                                   self->in.insert(self->in.end(), self->readChunk, self->readChunk + n);
                                   self->Consume();
                               });
    }

    // Handles what has been read, then reads on; a full queue stops both until it drains.
    void Consume() {
        if (!Frame()) {
            // Only a bad header gets here. A refused packet was counted and closed by Fail, and
            // Frame returns true for it, so an error is not counted twice.
            server.protocolErrors++;
            Close();
        }
        if (closed) {
            Ended();
        } else if (Full()) {
            paused = true;
            fullSince = std::chrono::steady_clock::now();
            server.readsPaused++;
            // Switches the watchdog from the silence limit to the full-queue limit, which applies
            // from fullSince.
            ArmWatchdog();
        } else {
            Read();
        }
    }

    void Resume() {
        paused = false;
        lastRecv = std::chrono::steady_clock::now();  // the pause was the server's, not the peer's silence
        ArmWatchdog();
        // Starts with the bytes already read, not with a new read: whole packets may be waiting
        // there, and the client may send nothing more until they are answered.
        Consume();
    }

    // Frames and handles complete packets until the queue is full; false on a protocol error.
    bool Frame() {
        // The queue is tested between packets, so the replies to one packet, or to a whole resend
        // bundle, can overshoot the bound.
        while (!Full() && in.size() - inRead >= size_t(kHeader)) {
            const PacketHeader h = PacketHeader::Read(in.data() + inRead);
            // Must pass before bodyLen is used as a length below.
            if (h.CheckHeaderBase() != 0) return false;
            if (in.size() - inRead < size_t(kHeader + h.bodyLen)) break;
            const uint8_t* body = in.data() + inRead + kHeader;
            Bytes copy(body, body + h.bodyLen);
            inRead += size_t(kHeader + h.bodyLen);
            HandlePacket(h, copy.data());  // a refused packet has closed the connection
            if (closed) return true;
        }
        // Drops all handled packets in one erase. A partial packet moves to the front and waits
        // for more bytes.
        if (inRead > 0) {
            in.erase(in.begin(), in.begin() + std::ptrdiff_t(inRead));
            inRead = 0;
        }
        return true;
    }

    // Sorts by flag: resend bundles, validity checks and reuse requests are dealt with here and
    // take no sequence number themselves. False means Fail has closed the connection.
    bool HandlePacket(const PacketHeader& h, const uint8_t* body) {
        if (h.flag & net::PF_RESEND) {
            Bytes plain;
            if (!DecodeBody(h, body, plain)) return Fail("undecodable resend bundle");
            size_t pos = 0;
            while (plain.size() - pos >= size_t(kHeader)) {
                const PacketHeader inner = PacketHeader::Read(plain.data() + pos);
                if (inner.CheckHeaderBase() != 0 || plain.size() - pos < size_t(kHeader + inner.bodyLen))
                    return Fail("bad resend bundle");
                // Bundled packets travel plain, each with its own header and number; only the
                // bundle as a whole may be coded.
                if (inner.flag != 0) return Fail("resend bundle holds a coded packet");
                if (!HandleOrdinary(inner, plain.data() + pos + kHeader)) return false;
                pos += size_t(kHeader + inner.bodyLen);
            }
            return true;
        }
        if (h.flag & net::PF_CHECK_VALID) {
            server.validChecks++;
            // The length is tested first, so memcmp does not read past a shorter body.
            if (h.bodyLen != 8 || std::memcmp(body, opt().validValue.data(), 8) != 0)
                return Fail("validity check refused");
            session->validated = true;
            return true;
        }
        if (h.flag & net::PF_REUSE_REQ) {
            if (h.bodyLen != 8) return Fail("short reuse request");
            return HandleReuse(U64(body));
        }
        return HandleOrdinary(h, body);
    }

    // The connection is over: its session waits the reuse window for a reuse request (a client
    // may take over the session of a link it closed itself), then goes. A session another
    // connection has taken over is not this connection's to end.
    void Ended() {
        if (ended) return;
        ended = true;
        if (session->conn.lock().get() != this) return;
        // Cleared before detaching, because DetachSession erases only sessions without a live
        // connection. With a reuse window of 0 the entry expires at once and the session goes in
        // the same call.
        session->conn.reset();
        server.DetachSession(session->key);
    }

    // Returns false so that a handler can return its result directly. Consume sees the closed flag
    // afterwards and runs Ended().
    bool Fail(const std::string& why) {
        Log(why);
        server.protocolErrors++;
        Close();
        return false;
    }

    // Moves this connection onto an older session and discards the fresh one made in Start. A
    // refusal answers with key 0, and the connection carries on with its fresh session.
    bool HandleReuse(uint64_t oldKey) {
        auto it = server.sessions_.find(oldKey);
        // The last test turns down a request for the connection's own current key.
        if (opt().scenario == Scenario::RefuseReuse || it == server.sessions_.end() || it->second == session) {
            server.reuseRefused++;
            Write(U64Packet(net::PF_REUSE_RSP, 0));
            return true;
        }
        std::shared_ptr<Session> old = it->second;
        if (old->resendLost) {
            server.reuseRefused++;
            Log(Who() + ": reuse refused, packets of the session went at the resend bound");
            Write(U64Packet(net::PF_REUSE_RSP, 0));
            return true;
        }
        // The old link may still look open from this side. It is closed without Ended(), so the
        // session being taken over is not queued for expiry.
        if (auto oc = old->conn.lock(); oc && oc.get() != this) oc->Close();
        server.RemoveSession(session->key);
        session = old;
        session->conn = weak_from_this();
        server.reuseAccepted++;
        Write(U64Packet(net::PF_REUSE_RSP, oldKey));
        if (!session->unacked.empty()) {
            Bytes bundle;
            // Oldest first, in the order they were numbered. They stay stored until a pong
            // acknowledges them, so a second break can resend them. Start limits the store to one
            // packet body, so the bundle fits in a single packet.
            for (auto& [index, packet] : session->unacked) Put(bundle, packet.data(), packet.size());
            PacketHeader h;
            h.flag = net::PF_RESEND;
            // Compress the bundle when it pays, as a client may.
            Bytes z(bundle.size() + QuickLZ::kOverhead);
            const int n = QuickLZ::Compress(bundle.data(), int(bundle.size()), z.data(), int(z.size()));
            if (n > 0 && size_t(n) < bundle.size()) {
                h.flag |= net::PF_COMPRESS;
                Write(Packet(h, z.data(), n));
            } else {
                Write(Packet(h, bundle.data(), int(bundle.size())));
            }
        }
        return true;
    }

    bool HandleOrdinary(const PacketHeader& h, const uint8_t* body) {
        Bytes plain;
        if (h.flag & ~(net::PF_ENCRYPT | net::PF_COMPRESS)) return Fail("unexpected flag");
        if (!DecodeBody(h, body, plain)) return Fail("undecodable body");
        const uint16_t expected = uint16_t(session->recvSeq + 1);
        // The signed 16-bit difference survives the wrap. Expecting 0 after 65535, a repeated
        // 65535 gives -1 and is a duplicate; expecting 5, a 7 gives 2 and is a gap.
        const int16_t ahead = int16_t(uint16_t(h.seqNo - expected));
        if (ahead < 0) {
            // Not an error: after a reuse the client may resend packets that had already arrived.
            server.duplicatesDropped++;
            return true;
        }
        if (ahead > 0)
            return Fail("sequence gap: got " + std::to_string(h.seqNo) + " expected " + std::to_string(expected));
        // Advanced before the body is examined, because pings and pongs use up numbers like any
        // message.
        session->recvSeq = h.seqNo;
        const int len = int(plain.size());
        if (len == 8 && U32(plain.data()) == net::kPingMagic) {
            server.pingsReceived++;
            if (opt().scenario == Scenario::NoPong) return true;
            uint8_t pong[8];
            std::memcpy(pong, &net::kPongMagic, 4);
            std::memcpy(pong + 4, plain.data() + 4, 4);
            SendOrdinary(pong, 8);
            return true;
        }
        if (len == 8 && U32(plain.data()) == net::kPongMagic) {
            server.pongsReceived++;
            const uint32_t n = U32(plain.data() + 4);
            // Everything sent before ping n has arrived: forget it.
            while (!session->pings.empty() && session->pings.front().first <= n) {
                // A pong also settles earlier pings. With pings (1, 4) and (2, 9) stored, pong 2
                // removes both and drops the packets up to index 9.
                const uint64_t upTo = session->pings.front().second;
                while (!session->unacked.empty() && session->unacked.front().first <= upTo) {
                    session->unackedBytes -= session->unacked.front().second.size();
                    session->unacked.pop_front();
                }
                session->pings.pop_front();
            }
            return true;
        }
        // Placed after the ping and pong cases, so those are accepted before validation.
        if (opt().checkValid && !session->validated) return Fail("message before the validity check");
        session->messages++;
        server.messages++;
        Echo(plain.data(), len);
        // The count belongs to the session, and equality holds once: a client that reuses the
        // session afterwards is past it and is not cut off again.
        if (opt().scenario == Scenario::CloseAfter && session->messages == opt().count) {
            // Abortive: whatever is still queued for the client is lost with the connection.
            asio::error_code ec;
            socket.set_option(asio::socket_base::linger(true, 0), ec);
            Log("closing after " + std::to_string(opt().count) + " messages");
            Close();
        }
        return true;
    }

    void Echo(const uint8_t* body, int len) {
        // Number of echoes before this one. Being kept in the session, it stops a first-echo fault
        // from repeating after a reuse.
        const int n = session->echoes++;
        switch (opt().scenario) {
            case Scenario::GarbageHeader:
                if (n == 0) {
                    Write(Bytes(kHeader, 0xFF));
                    return;
                }
                break;
            case Scenario::Oversized:
                if (n == 0) {
                    PacketHeader h;
                    h.bodyLen = PacketHeader::kMaxBodyLen + 1;
                    Bytes b(kHeader);
                    h.Write(b.data());
                    Write(b);
                    return;
                }
                break;
            case Scenario::SeqGap:
                // Uses up one number that is not sent. With sendSeq at 4, this makes it 5 and
                // SendOrdinary sends 6.
                if (n == 0) ++session->sendSeq;
                break;
            case Scenario::Stall:
                if (n == 0) {
                    PacketHeader h;
                    h.seqNo = ++session->sendSeq;
                    Bytes p = Packet(h, body, len);
                    // The header keeps the full length while the body is cut: for 10 bytes it
                    // announces 10 and 5 follow, leaving the client waiting.
                    p.resize(size_t(kHeader) + size_t(len) / 2);
                    Write(p);
                    // Set after the Write above, which would otherwise drop the half packet too.
                    stalled = true;
                    return;
                }
                break;
            default: break;
        }
        SendOrdinary(body, len);
        if (opt().scenario == Scenario::Duplicate) {
            // The same packet again, number and all.
            Write(Bytes(lastWire));
        }
    }

    // An ordinary packet: numbered, kept until acknowledged, coded one of four ways in turn.
    void SendOrdinary(const uint8_t* body, int len) {
        PacketHeader h;
        h.seqNo = ++session->sendSeq;
        // Stored plain, before any coding, since a resend bundle carries uncoded packets.
        Keep(Packet(h, body, len));
        // Keep has just raised sentIndex, so the first packet gets mode 1 (compressed), the second
        // 2 (encrypted), the third 3 (both) and the fourth 0 (plain).
        const int mode = int(session->sentIndex % 4);
        Bytes coded(body, body + len);
        if (mode == 1 || mode == 3) {
            Bytes z(size_t(len) + QuickLZ::kOverhead);
            const int n = QuickLZ::Compress(body, len, z.data(), int(z.size()));
            // When compression saves nothing the body stays as it was and the flag stays off.
            if (n > 0 && n < len) {
                z.resize(size_t(n));
                coded.swap(z);
                h.flag |= net::PF_COMPRESS;
            }
        }
        if (mode == 2 || mode == 3) {
            uint8_t key[32];
            for (int i = 0; i < 32; ++i) key[i] = uint8_t(rng());
            std::memcpy(h.key, key, 4);
            int keyLen = 4;
            if (mode == 3) {
                // Adds 0 to 12 bytes to the 4 in the header, for a key of 4 to 16 bytes. The tail
                // starts where the coded body ends, so keyPos is taken after compression.
                keyLen = 4 + int(rng() % 13);  // extra key bytes travel at the end of the body
                h.keyPos = int(coded.size());
            }
            RC6 rc6;
            rc6.SetKey(key, keyLen);
            rc6.EncryptBlocks(coded.data(), int(coded.size()));
            // Appended after encryption, because the receiver needs these bytes readable to
            // rebuild the key.
            if (mode == 3) Put(coded, key + 4, size_t(keyLen - 4));
            h.flag |= net::PF_ENCRYPT;
        }
        lastWire = Packet(h, coded.data(), int(coded.size()));
        Write(Bytes(lastWire));
    }

    // Into the resend store; past its bound the oldest go, and with them the session's reuse.
    void Keep(Bytes packet) {
        Session& s = *session;
        s.unackedBytes += packet.size();
        s.unacked.emplace_back(++s.sentIndex, std::move(packet));
        // May drop the packet just added: one larger than the bound goes at once and leaves the
        // store empty.
        while (s.unackedBytes > opt().maxResendBytes && !s.unacked.empty()) {
            s.unackedBytes -= s.unacked.front().second.size();
            s.unacked.pop_front();
            // Not reset later, since a bundle lacking those packets would leave a hole in the
            // numbers.
            s.resendLost = true;
            server.resendTrimmed++;
        }
        // A ping whose packets are all gone acknowledges nothing more.
        const uint64_t oldest = s.unacked.empty() ? s.sentIndex + 1 : s.unacked.front().first;
        while (!s.pings.empty() && s.pings.front().second < oldest) s.pings.pop_front();
        Raise(server.peakResendBytes, s.unackedBytes);
    }

    // Replies queue up while a handler runs and leave together: every packet queued by then goes
    // out in one gathered write, not one write per packet.
    void Write(Bytes bytes) {
        // Packets for a closed or stalled connection are dropped silently; callers need not check.
        if (closed || stalled) return;
        queued += bytes.size();
        Raise(server.peakQueuedBytes, queued);
        out.push_back(std::move(bytes));
        if (writing) return;
        // Stays true from here until Pump finds nothing left or a write fails, so two writes do
        // not overlap on the socket.
        writing = true;
        asio::post(socket.get_executor(), [self = shared_from_this()] { self->Pump(); });
    }

    void Pump() {
        if (out.empty() || closed) {
            writing = false;
            return;
        }
        sending.clear();
        gather.clear();
        while (!out.empty()) {
            // The batch owns the bytes until the write completes; the gathered buffers only point
            // into it.
            sending.push_back(std::move(out.front()));
            out.pop_front();
        }
        for (const Bytes& b : sending) gather.push_back(asio::buffer(b));
        server.writes++;
        asio::async_write(socket, gather, [self = shared_from_this()](const asio::error_code& ec, size_t) {
            for (const Bytes& b : self->sending) self->queued -= b.size();
            self->sending.clear();
            if (ec) {
                self->writing = false;
                return;
            }
            // Runs while writing is still true, so replies made during Resume just join the queue
            // and the Pump below sends them.
            if (self->paused && !self->closed && !self->Full()) self->Resume();
            self->Pump();
        });
    }

    // The fixed seed gives each connection the same series of key bytes, so runs are repeatable.
    std::minstd_rand rng{12345};
    Bytes lastWire;
};

// Session keys count up from a nonzero start, which leaves 0 free to mean a refused reuse.
DevServer::DevServer(DevServerOptions options)
    : options_(std::move(options)), io_(std::make_unique<Io>()), nextKey_(0x5E55000000000001ull) {}

void DevServer::AddSession(const std::shared_ptr<Session>& s) {
    sessions_[s->key] = s;
    // Mirrors the map's size in an atomic, since other threads must not touch the map while the
    // I/O thread runs.
    sessionCount = int(sessions_.size());
}

void DevServer::RemoveSession(uint64_t key) {
    sessions_.erase(key);
    sessionCount = int(sessions_.size());
}

// The window is the same for all entries, so the queue is ordered by expiry and only its front
// needs testing. No timer sweeps it: expired sessions go when another one is detached.
void DevServer::DetachSession(uint64_t key) {
    const auto now = std::chrono::steady_clock::now();
    detached_.emplace_back(now + std::chrono::milliseconds(options_.reuseWindowMs), key);
    // Expired ones go, and the oldest beyond the cap.
    while (!detached_.empty() && (detached_.front().first <= now || detached_.size() > kMaxDetached)) {
        const uint64_t old = detached_.front().second;
        detached_.pop_front();
        auto it = sessions_.find(old);
        // An entry can outlive its purpose: the session may have been removed, or reused and be
        // live again, and then it is left alone.
        if (it != sessions_.end() && !it->second->conn.lock()) sessions_.erase(it);
    }
    sessionCount = int(sessions_.size());
}

DevServer::~DevServer() { Stop(); }

// All options are checked before the socket is opened, and a failure throws before the thread
// exists, so Stop then has nothing to do.
uint16_t DevServer::Start() {
    asio::error_code ec;
    const auto address = asio::ip::make_address(options_.host, ec);
    if (ec) throw ArgumentError("devserver: not an address: " + options_.host);
    if (!address.is_loopback()) throw ArgumentError("devserver: loopback addresses only, not " + options_.host);
    // A resend bundle is one packet: the store cannot outgrow a body.
    if (options_.maxQueueBytes == 0) throw ArgumentError("devserver: the queue bound must be at least 1 byte");
    if (options_.maxResendBytes == 0 || options_.maxResendBytes > size_t(PacketHeader::kMaxBodyLen))
        throw ArgumentError("devserver: the resend bound must be 1 to " + std::to_string(PacketHeader::kMaxBodyLen) +
                            " bytes");
    if (options_.fullTimeoutMs < 0 || options_.idleTimeoutMs < 0)
        throw ArgumentError("devserver: time-outs must not be negative");
    const asio::ip::tcp::endpoint ep(address, options_.port);
    io_->acceptor.open(ep.protocol(), ec);
    // Each step runs only if the previous ones succeeded, so ec still holds the first error when
    // it is reported.
    if (!ec) io_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) io_->acceptor.bind(ep, ec);
    if (!ec) io_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        throw Error("devserver: cannot listen on " + options_.host + ":" + std::to_string(options_.port) + ": " +
                    ec.message());
    // Asks the socket instead of copying the option, because port 0 lets the system choose.
    port_ = io_->acceptor.local_endpoint().port();
    // Queued before the thread starts, since run() returns at once when there is no work.
    DoAccept();
    thread_ = std::thread([this] { io_->context.run(); });
    return port_;
}

void DevServer::DoAccept() {
    io_->acceptor.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket sock) {
        // Read by value: out of descriptors, even a sanitizer's check of the category's virtual
        // calls has no descriptor to work with. Accept errors are system errors.
        const int err = ec.value();
        if (err == asio::error::operation_aborted || !io_->acceptor.is_open()) return;
        if (err) {
            // Out of descriptors, say: the listener stays, and tries again shortly.
            acceptErrors++;
            if (!options_.quiet) std::fprintf(stderr, "devserver: accept failed: %s\n", std::strerror(err));
            // The delay keeps a lasting failure from turning into a busy loop of failing accepts.
            io_->acceptRetry.expires_after(std::chrono::milliseconds(50));
            io_->acceptRetry.async_wait([this](const asio::error_code& e) {
                if (!e) DoAccept();
            });
            return;
        }
        accepted++;
        // No reference is kept here; the handlers set up by Start keep the connection alive.
        std::make_shared<Connection>(*this, std::move(sock))->Start();
        DoAccept();
    });
}

// Does nothing if the server was not started or is already stopped. Must not be called on the I/O
// thread, which cannot join itself.
void DevServer::Stop() {
    if (!thread_.joinable()) return;
    // Posted so that sockets, timers and sessions are closed on the thread that uses them. Close
    // does not alter the session map, so the loop over it stays valid.
    asio::post(io_->context, [this] {
        asio::error_code ec;
        io_->acceptor.close(ec);
        io_->acceptRetry.cancel();
        for (auto& [key, s] : sessions_)
            if (auto c = s->conn.lock()) c->Close();
        for (auto& [key, s] : sessions_) s->held.reset();
        // Makes run() return without waiting for the remaining handlers. They stay in the context,
        // with the connections they hold, until it is destroyed.
        io_->context.stop();
    });
    thread_.join();
    // Only after the join may this thread touch the maps.
    sessions_.clear();
    detached_.clear();
    sessionCount = 0;
}

}  // namespace vantor::devserver
