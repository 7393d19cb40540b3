// The attach-point reader on a model template: its own text on its node's default clip, nodes and
// bones found by the "name_" rule, weapon copies with their Euler rotations, and a time that wraps.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "assets/AssetLoader.h"
#include "assets/AssetManager.h"
#include "avatar/animation/AttachPointsBehaviour.h"
#include "avatar/pendant/PendantController.h"
#include "engine/animation/Animation.h"
#include "engine/animation/AnimationClip.h"
#include "engine/assets/SceneFile.h"
#include "engine/assets/TextAsset.h"
#include "engine/player/Player.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "framework/log/Log.h"
#include "support/CaptureLog.h"

namespace {

using namespace vantor;
using avatar::AttachPointsBehaviour;
using engine::GameObject;
using engine::Transform;

// Text assets and weapon templates by path.
class Assets : public assets::AssetLoader {
public:
    std::map<std::string, engine::Object*> byPath;
    bool IsExist(const std::string& name, const engine::TypeInfo*) override { return byPath.count(name) > 0; }
    bool LoadScene(const std::string&) override { return true; }
    bool UnloadScene(const std::string&) override { return true; }

protected:
    engine::Object* LoadImpl(const std::string& name, const engine::TypeInfo*) override {
        auto it = byPath.find(name);
        return it == byPath.end() ? nullptr : it->second;
    }
    engine::Routine LoadAsyncImpl(assets::AssetHandle::Ptr context) override {
        co_await engine::Next();
        context->Complete({engine::Variant(LoadImpl(context->Name(), nullptr))});
    }
    void UnloadImpl(const std::string&) override {}
    engine::Routine LoadSceneAsyncImpl(assets::AssetSceneHandle::Ptr c) override {
        c->Complete();
        co_return;
    }
    engine::Routine UnloadSceneAsyncImpl(assets::AssetSceneHandle::Ptr c) override {
        c->Complete();
        co_return;
    }
};

// 60 frames (a 2 s clip); position x = the frame number.
std::string Frames() {
    std::string s = "<frames>";
    for (int f = 0; f < 60; ++f) s += "<f p=\"" + std::to_string(f) + " 0 0\" r=\"1 0 0 0\"/>";
    return s + "</frames>";
}

class AttachPointsOnATemplate : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<engine::ManualClock>();
        engine::Time::SetClock(clock);
        engine::Console::SetEcho(false);
        engine::SceneManager::CreateScene("World");
        log = std::make_shared<testsupport::CaptureLog>();
        CoreFoundation::Log::SetLogHandler(log);
        engine::Application::SetPlaying(true);
        loader = std::make_shared<Assets>();
        sword = GameObject::CreateDetached("sword");
        sword->transform()->set_localPosition({0, 5, 0});
        loader->byPath["Weapons/sword"] = sword;
        assets::AssetManager::SetLoader(loader);
        player = std::make_unique<engine::Player>();
        avatar::PendantController::InitStatic();
    }
    void TearDown() override {
        player.reset();
        engine::RoutineScheduler::Main().StopEverything();
        engine::Console::SetEcho(true);
        engine::Time::UseManualClock();
    }
    void Text(const std::string& text) {
        texts.push_back(
            std::make_unique<engine::TextAsset>("Anims/swing.xml", std::vector<uint8_t>(text.begin(), text.end())));
        loader->byPath["Anims/swing.xml"] = texts.back().get();
    }
    // The model, as a prefab file gives it: a hand two levels down holding "weapon_root_01_",
    // and the reader naming the text and a sword for the first root; then the clip component with
    // its default clip.
    AttachPointsBehaviour* Model() {
        const char* prefab = R"({"format": "vantor-prefab", "version": 1, "objects": [
          {"name": "model", "components": [{"type": "AttachPointsBehaviour", "fields": {
             "textAsset": "Anims/swing.xml", "weaponRoot01": "Weapons/sword", "weaponRotation01": [0, 90, 0]}}],
           "children": [{"name": "arm", "children": [{"name": "Bip001 R Hand_", "children": [
             {"name": "weapon_root_01_"}]}]}]}]})";
        engine::SceneContent content = engine::SceneFile::Parse(prefab, "model.prefab");
        model = engine::Instantiate(content.roots.at(0));
        hand = model->transform()->Find("arm/Bip001 R Hand_");
        clip = std::make_unique<engine::AnimationClip>();
        clip->set_name("swing");
        clip->length = 2;
        clip->wrapMode = engine::WrapMode::Once;  // the reader wraps anyway
        model->AddComponent<engine::Animation>()->set_clip(clip.get());
        return model->GetComponent<AttachPointsBehaviour>();
    }
    void Frame() {
        clock->Advance(1.0 / 30);
        player->RunFrame();
    }
    // The clip held at `time` for the next frame's step.
    void At(float time) {
        auto* anim = model->GetComponent<engine::Animation>();
        engine::AnimationState* s = anim->GetState("swing");
        ASSERT_TRUE(s);
        s->speed = 0;
        s->time = time;
        Frame();
    }

    std::shared_ptr<engine::ManualClock> clock;
    std::shared_ptr<testsupport::CaptureLog> log;
    std::shared_ptr<Assets> loader;
    std::unique_ptr<engine::Player> player;
    std::vector<std::unique_ptr<engine::TextAsset>> texts;
    std::unique_ptr<engine::AnimationClip> clip;
    GameObject* sword = nullptr;
    GameObject* model = nullptr;
    Transform* hand = nullptr;
};

TEST_F(AttachPointsOnATemplate, FindsNodesByNameMakesWeaponsAndWrapsTime) {
    // Root 1: frames 0-9 on the hand, then on the model's node. Root 2 (any name: the slot is the
    // place in the file) stays on the hand.
    Text(
        "<root frames=\"60\"><p name=\"weapon_root_01\"><links><l id=\"9\" val=\"Bip001 R Hand\"/>"
        "<l id=\"4294967295\" val=\"\"/></links>" +
        Frames() + "</p><p name=\"gun\"><links><l id=\"59\" val=\"Bip001 R Hand\"/></links>" + Frames() +
        "</p></root>");
    AttachPointsBehaviour* b = Model();
    Frame();
    ASSERT_TRUE(b->File());
    Transform* root1 = b->Node(0);
    Transform* root2 = b->Node(1);
    ASSERT_TRUE(root1 && root2);
    EXPECT_EQ(root1->gameObject()->name(), "weapon_root_01_");  // "name_" first, found deep
    EXPECT_EQ(root2->gameObject()->name(), "gun");  // made under the model's node
    EXPECT_FALSE(b->Node(2));
    // The sword copy keeps its world placement under the root, turned by its Euler angles.
    ASSERT_EQ(root1->childCount(), 1);
    Transform* copy = root1->GetChild(0);
    EXPECT_NE(copy->gameObject(), sword);
    EXPECT_NEAR(copy->localRotation().y, engine::Quaternion::Euler(0, 90, 0).y, 1e-5f);
    EXPECT_EQ(root2->childCount(), 0);  // no template for it (and not a weapon_root name)

    const struct {
        float time;
        float x;
        Transform* parent;
        float x2;  // root 2 never changes bone: always blended
    } cases[] = {
        {4.5f / 30, 4.5f, hand, 4.5f},  // blended on the hand
        {10.5f / 30, 10.5f, model->transform(), 10.5f},  // after the switch, blended on the node
        {9.5f / 30, 10, model->transform(), 9.5f},  // across the switch: frame 10 as it is
        {2 + 4.5f / 30, 4.5f, hand, 4.5f},  // a one-shot clip past its end still wraps
        {1.0f, 30, model->transform(), 30},
    };
    for (const auto& c : cases) {
        At(c.time);
        EXPECT_NEAR(root1->localPosition().x, c.x, 1e-3f) << c.time;
        EXPECT_EQ(root1->parent(), c.parent) << c.time;
        EXPECT_EQ(root2->parent(), hand) << c.time;
        EXPECT_NEAR(root2->localPosition().x, c.x2, 1e-3f) << c.time;
    }
}

TEST_F(AttachPointsOnATemplate, ARefusedTextIsLoggedAndDrivesNothing) {
    // Each point needs a span here, unlike the files beside clips.
    Text("<root frames=\"60\"><p name=\"weapon_root_01\"><links/>" + Frames() + "</p></root>");
    AttachPointsBehaviour* b = Model();
    Frame();
    Frame();
    EXPECT_FALSE(b->File());
    EXPECT_FALSE(b->Node(0));
    EXPECT_EQ(hand->GetChild(0)->childCount(), 0);  // no weapon made
    ASSERT_FALSE(log->lines.empty());
    EXPECT_NE(log->lines.back().find("Anims/swing.xml refused: weapon_root_01: no spans"), std::string::npos);
}

}  // namespace
