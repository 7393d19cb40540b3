// Ground picks and dynamic blocks in the booted client: the installed pick and world services go
// through the physics queries, and the client's interpreter reaches the picks and the blocks.
#include "ServicesFixture.h"
#include "app/GameAppServices.h"
#include "assets/BundlePacker.h"
#include "engine/assets/ContentFolder.h"
#include "engine/physics/Collider.h"
#include "engine/runtime/Player.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TagManager.h"
#include "engine/scene/Transform.h"
#include "world/GameObjectBase.h"
#include "world/WorldServices.h"

namespace servicestest {
namespace {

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
        GameWorld::WorldServices::ResetForTests();
        GameWorld::GameObjectBase::ResetPickSettingsForTests();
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
    GameWorld::GameObjectBase::ResetPickSettingsForTests();  // masks from the layers just named
    auto* hill = engine::GameObject::Create("hill");
    hill->set_layer(12);
    hill->transform()->set_position({3, 1, 4});
    hill->AddComponent<engine::BoxCollider>()->size = {4, 2, 4};  // top at 2
    Frame();

    const app::GameAppServices& s = app::GameAppServices::Current();
    ASSERT_NE(s.world, nullptr);
    EXPECT_EQ(s.world->PickTerrainPos({3, 1, 4}), engine::Vector3(3, 2, 4));
    EXPECT_EQ(s.world->PickTerrainPos({30, 1, 4}), engine::Vector3(30, 0, 4));  // nothing there
    app::ScreenRayHit hit;
    ASSERT_NE(s.pick, nullptr);
    (void)s.pick->ScreenRaycast({0, 0, 0}, 200, -1, hit);  // answers without a null-service log
    EXPECT_EQ(Logged("physics picking"), 0u);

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
