#pragma once
// The codec benchmarks' inputs. Packets: a stream of encoded game messages (moves, chat, item
// lists, status records) as the link carries them. Mixed: a capture-like stream of small messages
// of several origins, framed as on the wire, most of them not from our encoder. Text: the
// project's own documentation, plain English prose and tables. All are deterministic.
#include <algorithm>
#include <cstring>
#include <memory>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <thrift/protocol/TCompactProtocol.h>
#include <thrift/protocol/TJSONProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include "net/LuaBinaryProtocol.h"
#include "net/MsgHeader.h"

namespace vantor::bench {

using Bytes = std::vector<uint8_t>;

inline Bytes GamePackets(size_t n) {
    static const char* names[] = {"Aldric",   "Brynn_77", "KaelStorm",  "mira.sun",
                                  "Thorvald", "Yue",      "xXShadowXx", "Lady Ewyn"};
    static const char* chat[] = {"anyone up for the dungeon run tonight?",
                                 "lfg ice cavern, need a healer",
                                 "selling 20x iron ore, pm me",
                                 "gg, nice pull on the last boss",
                                 "where do I turn in the lost letter quest?",
                                 "brb 5 min",
                                 "the guild hall is in the north district past the bridge",
                                 "can someone invite me to the raid group",
                                 "thanks for the buff!",
                                 "wts epic bow +7, offers"};
    static const char* items[] = {"Iron Ore",     "Healing Potion",  "Mana Potion",   "Wolf Pelt",
                                  "Ancient Coin", "Steel Longsword", "Leather Boots", "Fire Scroll"};
    std::mt19937 rng(11);
    net::LuaBinaryProtocol p;
    float x = 120.5f, z = -48.25f;
    int16_t msgId = 0;
    while (p.Buffer()->WritePos() < int(n)) {
        net::MsgHeader h;
        h.dir = 1, h.id = ++msgId, h.sendTimeStamp = 1700000000 + msgId * 16;
        switch (rng() % 8) {
            case 0:
            case 1:
            case 2: {  // move: entity, position, heading, speed
                h.type = 3;
                h.Write(p);
                x += float(int(rng() % 200) - 100) / 100.0f, z += float(int(rng() % 200) - 100) / 100.0f;
                p.writeI32(int32_t(10000 + rng() % 16));
                p.writeDouble(double(x)), p.writeDouble(12.0), p.writeDouble(double(z));
                p.writeI16(int16_t(rng() % 360));
                p.writeDouble(5.5);
                break;
            }
            case 3:
            case 4: {  // chat
                h.type = 7;
                h.Write(p);
                p.writeByte(int8_t(rng() % 4));
                p.writeString(std::string(names[rng() % 8]));
                p.writeString(std::string(chat[rng() % 10]));
                break;
            }
            case 5: {  // inventory page
                h.type = 12;
                h.Write(p);
                const int count = 2 + int(rng() % 5);
                p.writeListBegin(apache::thrift::protocol::T_STRUCT, uint32_t(count));
                for (int k = 0; k < count; ++k) {
                    const int item = int(rng() % 8);
                    p.writeFieldBegin("", apache::thrift::protocol::T_I32, 1), p.writeI32(2000 + item);
                    p.writeFieldBegin("", apache::thrift::protocol::T_I32, 2), p.writeI32(int32_t(1 + rng() % 20));
                    p.writeFieldBegin("", apache::thrift::protocol::T_STRING, 3),
                        p.writeString(std::string(items[item]));
                    p.writeFieldStop();
                }
                break;
            }
            default: {  // status
                h.type = 9;
                h.Write(p);
                p.writeI32(int32_t(10000 + rng() % 16));
                p.writeI32(int32_t(rng() % 5000)), p.writeI32(5000);
                p.writeI32(int32_t(rng() % 800)), p.writeI32(800);
                p.writeI64(int64_t(rng() % 1000000));
                p.writeBool(rng() % 2 == 0);
            }
        }
    }
    const uint8_t* d = p.Buffer()->Data();
    return Bytes(d, d + n);
}

// Packets of 8 to ~600 bytes as a client session shows them, each behind the 20-byte packet
// header (length, sequence number, flags, key): libthrift compact-encoded state updates, JSON
// bodies of the web-facing services, fixed little-endian records (position deltas, acks), pings,
// bodies that are already enciphered or compressed (random bytes), and a share of our own binary
// messages. Sizes and kinds follow a session's mix: many small updates, some chat and lists, a
// few large opaque bodies.
inline Bytes MixedStream(size_t n) {
    using apache::thrift::transport::TMemoryBuffer;
    namespace tp = apache::thrift::protocol;
    std::mt19937 rng(29);
    auto compactBuf = std::make_shared<TMemoryBuffer>(4096);
    tp::TCompactProtocol compact(compactBuf);
    auto jsonBuf = std::make_shared<TMemoryBuffer>(4096);
    tp::TJSONProtocol json(jsonBuf);
    static const char* quests[] = {"q_lost_letter", "q_wolf_hunt", "q_ice_cavern", "q_merchant_escort"};
    static const char* emotes[] = {"wave", "bow", "cheer", "dance", "sit"};
    const Bytes own = GamePackets(n / 4 + 4096);  // a running stream, sliced into bodies
    size_t ownAt = 0;
    Bytes out;
    uint16_t seq = 0;
    uint32_t tick = 1700000000;
    float x = 310.0f, z = 92.5f;
    auto put = [&](const uint8_t* d, size_t len, uint8_t flag) {
        uint8_t h[20] = {};
        const uint32_t body = uint32_t(len);
        std::memcpy(h, &body, 4);
        ++seq;
        std::memcpy(h + 4, &seq, 2);
        h[6] = flag;
        if (flag & 2) std::memcpy(h + 16, &tick, 4);
        out.insert(out.end(), h, h + 20);
        out.insert(out.end(), d, d + len);
    };
    auto drain = [&](TMemoryBuffer& b, uint8_t flag) {
        uint8_t* d;
        uint32_t len;
        b.getBuffer(&d, &len);
        put(d, len, flag);
        b.resetBuffer();
    };
    while (out.size() < n) {
        tick += 1 + rng() % 40;
        const unsigned kind = rng() % 20;
        if (kind < 6) {  // entity state, compact-encoded struct
            compact.writeStructBegin("S");
            compact.writeFieldBegin("id", tp::T_I32, 1), compact.writeI32(int32_t(40000 + rng() % 64));
            compact.writeFieldBegin("hp", tp::T_I32, 2), compact.writeI32(int32_t(rng() % 9000));
            compact.writeFieldBegin("x", tp::T_DOUBLE, 3), compact.writeDouble(double(x += float(rng() % 9) - 4));
            compact.writeFieldBegin("z", tp::T_DOUBLE, 4), compact.writeDouble(double(z += float(rng() % 9) - 4));
            if (rng() % 3 == 0) {
                compact.writeFieldBegin("buffs", tp::T_LIST, 5);
                const uint32_t k = 1 + rng() % 4;
                compact.writeListBegin(tp::T_I16, k);
                for (uint32_t i = 0; i < k; ++i) compact.writeI16(int16_t(100 + rng() % 30));
                compact.writeListEnd();
            }
            compact.writeFieldStop();
            compact.writeStructEnd();
            drain(*compactBuf, 0);
        } else if (kind < 9) {  // fixed record: position delta or ack
            uint8_t r[24];
            const uint32_t id = 40000 + rng() % 64;
            const int16_t dx = int16_t(rng() % 64) - 32, dz = int16_t(rng() % 64) - 32;
            std::memcpy(r, &id, 4), std::memcpy(r + 4, &tick, 4), std::memcpy(r + 8, &dx, 2);
            std::memcpy(r + 10, &dz, 2), std::memcpy(r + 12, &x, 4), std::memcpy(r + 16, &z, 4);
            const uint32_t flags = rng() % 4;
            std::memcpy(r + 20, &flags, 4);
            put(r, kind == 8 ? 8 : 24, 0);
        } else if (kind < 10) {  // ping
            const uint32_t ping[2] = {0xecceccffu, seq};
            put(reinterpret_cast<const uint8_t*>(ping), 8, 0);
        } else if (kind < 13) {  // JSON body: quest progress, emote, mail summary
            json.writeStructBegin("Q");
            json.writeFieldBegin("quest", tp::T_STRING, 1), json.writeString(quests[rng() % 4]), json.writeFieldEnd();
            json.writeFieldBegin("step", tp::T_I32, 2), json.writeI32(int32_t(rng() % 12)), json.writeFieldEnd();
            json.writeFieldBegin("emote", tp::T_STRING, 3), json.writeString(emotes[rng() % 5]), json.writeFieldEnd();
            json.writeFieldStop();
            json.writeStructEnd();
            drain(*jsonBuf, 0);
        } else if (kind < 15) {  // opaque: already enciphered or compressed, 32 to 600 bytes
            Bytes r(32 + rng() % 569);
            for (auto& b : r) b = uint8_t(rng());
            put(r.data(), r.size(), uint8_t(kind == 13 ? 2 : 1));
        } else {  // our own messages
            const size_t len = 40 + rng() % 200;
            if (ownAt + len > own.size()) ownAt = 0;
            put(own.data() + ownAt, len, 0);
            ownAt += len;
        }
    }
    out.resize(n);
    return out;
}

inline Bytes PlainText(size_t n) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(VANTOR_SOURCE_DIR "/docs"))
        if (e.path().extension() == ".md") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    Bytes all;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        all.insert(all.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (all.empty()) all.assign(1, uint8_t(' '));
    Bytes b;
    while (b.size() < n)
        b.insert(b.end(), all.begin(), all.begin() + std::ptrdiff_t(std::min(all.size(), n - b.size())));
    return b;
}

}  // namespace vantor::bench
