#pragma once
// The codec benchmarks' inputs. Packets: a stream of encoded game messages (moves, chat, item
// lists, status records) as the link carries them. Text: the project's own documentation, plain
// English prose and tables. Both are deterministic.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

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
