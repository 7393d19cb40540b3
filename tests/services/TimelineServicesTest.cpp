// The object registry's timeline peer: its hide handlers hear the hide clip's events, and a
// second subscription (the registry started again) replaces the first instead of doubling it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "director/items/HideGameObject.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "services/TimelineServices.h"

namespace {

using namespace vantor;
using director::HideGameObject;

TEST(TimelineServices, ASecondSubscriptionReplacesTheFirst) {
    std::vector<std::string> heard;
    auto note = [&heard](const char* who) {
        return [&heard, who](engine::GameObject* n) { heard.push_back(std::string(who) + " " + n->name()); };
    };
    engine::GameObject* node = engine::GameObject::Create("hero");
    {
        services::TimelineServices peer;
        peer.SubscribeHide(note("first hide"), note("first show"));
        peer.SubscribeHide(note("hide"), note("show"));
        HideGameObject::OnEnterCallback().Invoke(node);
        HideGameObject::OnExitCallback().Invoke(node);
        EXPECT_EQ(heard, (std::vector<std::string>{"hide hero", "show hero"}));
        EXPECT_EQ(HideGameObject::OnEnterCallback().Count(), 1u);
        peer.SubscribeHide(nullptr, nullptr);
        EXPECT_EQ(HideGameObject::OnEnterCallback().Count() + HideGameObject::OnExitCallback().Count(), 0u);
    }
    engine::DestroyImmediate(node);
}

}  // namespace
