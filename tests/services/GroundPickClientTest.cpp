// Ground picks and dynamic blocks in the booted client: the installed pick and world services go
// through the physics queries, and the client's interpreter reaches the picks and the blocks.
#include "ServicesFixture.h"
#include "app/loop/GameAppServices.h"
#include "app/input/InputHandler.h"
#include "engine/render/Camera.h"
#include "assets/BundlePacker.h"
#include "engine/assets/ContentFolder.h"
#include "engine/physics/Collider.h"
#include "engine/player/Player.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TagManager.h"
#include "engine/scene/Transform.h"
#include "world/GameObjectBase.h"
#include "world/LayerHelper.h"
#include "world/WorldServices.h"

namespace servicestest {
namespace {

using engine::Vector3;

class GroundInTheClient : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        MountDemoWithMain("booted = true");
        player = std::make_unique<engine::Player>();
        for (int i = 0; i < 200 && !app::Lua::lua(); ++i) Frame();
        for (int i = 0; i < 10; ++i) Frame();
        ASSERT_NE(app::Lua::lua(), nullptr);
    }
    void TearDown() override {
        if (player) player->Shutdown();
        player.reset();
        ServicesFixture::TearDown();
    }
    void Frame(double dt = 0.02) {
        player->RunFrame();
        clock->Advance(dt);
    }
    std::unique_ptr<engine::Player> player;
};

TEST_F(GroundInTheClient, TheClientsGroundPointAndScriptsUseRealColliders) {
    engine::TagManager::SetLayerName(12, "Terrain");
    auto* hill = engine::GameObject::Create("hill");
    hill->set_layer(12);
    hill->transform()->set_position({3, 1, 4});
    hill->AddComponent<engine::BoxCollider>()->size = {4, 2, 4};  // top at 2
    Frame();

    const app::GameAppServices& s = app::GameAppServices::Current();
    ASSERT_NE(s.world, nullptr);
    EXPECT_EQ(s.world->PickTerrainPos({3, 1, 4}), engine::Vector3(3, 2, 4));
    EXPECT_EQ(s.world->PickTerrainPos({30, 1, 4}), engine::Vector3(30, 0, 4));  // nothing there
    // The input handler's rays go from the main camera through the physics queries: a creature in
    // the middle of the view is hit on the creature layers, the ground behind it on the ground's.
    engine::TagManager::SetLayerName(9, "Npc");
    engine::Camera* cam = engine::Camera::main();  // the demo scene's
    ASSERT_NE(cam, nullptr);
    engine::GameObject* camNode = cam->gameObject();
    camNode->transform()->set_position({3, 10, -6});
    camNode->transform()->LookAt(Vector3(3, 3, 2));
    auto* creature = engine::GameObject::Create("creature");
    creature->set_layer(9);
    creature->transform()->set_position({3, 3, 2});
    creature->AddComponent<engine::CapsuleCollider>();
    Vector3 middle = cam->ViewportToScreenPoint({0.5f, 0.5f, 0});
    app::ScreenRayHit hit;
    ASSERT_NE(s.pick, nullptr);
    ASSERT_TRUE(s.pick->ScreenRaycast(middle, 200, app::InputHandler::PickLayers(), hit));
    EXPECT_EQ(hit.node, creature);
    Vector3 ground = app::InputHandler::ScreenToWorldPosition(middle);
    EXPECT_NEAR(ground.y, 2, 1e-4f);  // the hill's top, past the creature
    creature->SetActive(false);
    EXPECT_FALSE(s.pick->ScreenRaycast(middle, 200, app::InputHandler::PickLayers(), hit));
    EXPECT_EQ(Logged("physics picking"), 0u);  // no null service on the way

    EXPECT_EQ(Eval(R"(
        local b = DynamicBlocks.New()
        b:AddBlockEx(1, -1, Vector2.New(0, 0), 2, 1)
        local hit, p = b:Raycast(Vector3.New(-5, 0, 0), Vector3.New(5, 0, 0))
        r = GameObjectBase.PickTerrainY(3, 1, 4) .. " " .. tostring(hit) .. " " .. string.format("%.1f", p.x) ..
            " " .. tostring(b:IsPassable(Vector3.New(-5, 0, 0), Vector3.New(5, 0, 0))))"),
              "2 true -2.1 false");
}

}  // namespace
}  // namespace servicestest
