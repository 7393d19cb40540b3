/*
 * Checks the callback lists and the shared parameter map of GlobalMessage, and how
 * SerializationDictionary turns a map into two lists and back. An array send puts its elements
 * into one shared map under int64_t keys counted from 0, while a map send passes the caller's own
 * map on. A nested array send therefore changes what later callbacks of the outer send read.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/messages/GlobalMessage.h"
#include "app/messages/SerializationDictionary.h"

namespace {

using namespace vantor;
using app::GlobalMessage;
using app::GlobalMessageCallback;
using app::GlobalMessageParameters;
using engine::Variant;

class GlobalMessageTest : public ::testing::Test {
protected:
    // Static because Record is registered as a plain function and has no fixture to write to;
    // SetUp empties it for each test.
    static inline std::vector<std::string> seen;
    static void Record(GlobalMessageParameters& p) {
        seen.push_back(p.count(int64_t(0)) ? p[int64_t(0)].AsString() : std::string("-"));
    }
    void SetUp() override { seen.clear(); }
};

TEST_F(GlobalMessageTest, OncePerCallbackInOrderAndUnregister) {
    GlobalMessage::Register("m", &Record);
    GlobalMessage::Register("m", &Record);  // the same callback: kept once
    std::vector<Variant> args{Variant(std::string("a"))};
    GlobalMessage::Send("m", args);
    EXPECT_EQ(seen, std::vector<std::string>{"a"});
    GlobalMessage::Unregister("m", &Record);
    GlobalMessage::Unregister("nobody", &Record);
    GlobalMessage::Send("m", args);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(GlobalMessageTest, NestedArraySendRefillsTheSharedMapAndLateRegistrationsRunInTheSameSend) {
    std::vector<std::string> order;
    // Expected to read "inner" although the send carried "outer": the first callback's nested send
    // has refilled key 0 by then.
    GlobalMessageCallback second = [&](GlobalMessageParameters& p) {
        order.push_back("second:" + p[int64_t(0)].AsString());
    };
    GlobalMessageCallback first = [&](GlobalMessageParameters& p) {
        order.push_back("first:" + p[int64_t(0)].AsString());
        std::vector<Variant> inner{Variant(std::string("inner"))};
        GlobalMessage::Send("other", inner);
        GlobalMessage::Register("m", second);
    };
    GlobalMessage::Register("m", first);
    // The nested send needs a callback here, because a send to a name without any does not touch
    // the shared map.
    GlobalMessage::Register("other", [](GlobalMessageParameters&) {});
    std::vector<Variant> outer{Variant(std::string("outer"))};
    GlobalMessage::Send("m", outer);
    EXPECT_EQ(order, (std::vector<std::string>{"first:outer", "second:inner"}));

    // A send to a name without callbacks leaves the shared map as the last array send filled it.
    std::vector<Variant> none{Variant(std::string("x"))};
    GlobalMessage::Send("nobody", none);
    order.clear();
    GlobalMessageParameters own{{std::string("k"), Variant(std::string("v"))},
                                {int64_t(0), Variant(std::string("own"))}};
    GlobalMessage::Send("m", own);  // the map form hands over this map itself
    EXPECT_EQ(order.front(), "first:own");
}

TEST(SerializationDictionary, RoundTripAndUnevenLists) {
    std::map<std::string, int> live{{"a", 1}, {"b", 2}};
    app::SerializationDictionary<std::string, int> d(live);
    d.OnBeforeSerialize();
    EXPECT_EQ(d.keys, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(d.values, (std::vector<int>{1, 2}));
    // Three keys meet two values; only full pairs are taken, so z is dropped.
    d.keys = {"x", "y", "z"};
    d.values = {7, 8};
    d.OnAfterDeserialize();
    EXPECT_EQ(d.ToDictionary(), (std::map<std::string, int>{{"x", 7}, {"y", 8}}));
    // A repeated key raises an Error instead of letting one value win.
    d.keys = {"k", "k"};
    d.values = {1, 2};
    EXPECT_THROW(d.OnAfterDeserialize(), Error);
}

}  // namespace
