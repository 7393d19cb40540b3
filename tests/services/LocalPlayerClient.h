#pragma once
// A booted client on the packed demo, run frame by frame on the manual clock, with a local
// player walking a flat 20 x 20 m navigation mesh.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ServicesFixture.h"
#include "engine/navmesh/NavMesh.h"
#include "engine/player/Player.h"
#include "support/NavGeometry.h"
#include "world/BaseObject.h"
#include "world/MovementComponent.h"
#include "world/ObjectManager.h"
#include "world/WorldServices.h"

namespace servicestest {

class LocalPlayerInTheClient : public ServicesFixture {
protected:
    void Boot(const std::string& mainScript) {
        MountDemoWithMain(mainScript);
        player = std::make_unique<engine::Player>();
        for (int i = 0; i < 200 && !app::Lua::lua(); ++i) Frame();
        for (int i = 0; i < 10; ++i) Frame();
        ASSERT_NE(app::Lua::lua(), nullptr);
    }
    void TearDown() override {
        engine::NavMesh::SetActive(nullptr);
        if (player) player->Shutdown();
        player.reset();
        mesh.reset();
        ServicesFixture::TearDown();
    }
    void Frame(double dt = 0.02) {
        player->RunFrame();
        clock->Advance(dt);
    }

    // The mesh, then the local player (id 7, the script global "me"), made through the objects
    // module, ready and admitted; `attach` runs in the scripts before it is added (its components
    // go on there).
    GameWorld::BaseObject* AddLocalPlayer(const std::string& attach) {
        std::vector<engine::Vector3> v;
        std::vector<int> idx;
        testgeo::AddGrid(v, idx, -10, -10, 10, 10, 4, 4, [](float, float) { return 0.0f; });
        mesh = engine::NavMesh::Build(v, idx);
        engine::NavMesh::SetActive(mesh.get());

        auto& om = GameWorld::ObjectManager::Instance();
        // The registry takes the script functions when the game loop starts, which in this content
        // comes before the main script defines them: take them again.
        om.Init();
        Eval(R"(
            CSObjectMgr.SetLocalPlayerID(7)
            me = CSObjectMgr.CreateSceneObject(7, "player")
            me:Initialize(7, 0, "player", "me", nil, nil)
            me.IsBlongToLocalPlayer = true
            me.IsObjectScriptReady = true)");
        Eval(attach);
        Eval(R"(
            me:RegisterReadyCallBack(nil, function() end)
            CSObjectMgr.AddSceneObject(me))");
        for (int i = 0; i < 5; ++i) Frame();
        GameWorld::BaseObject* me = om.GetObjectByGameID(7);
        EXPECT_NE(me, nullptr);
        return me;
    }

    std::unique_ptr<engine::Player> player;
    std::unique_ptr<engine::NavMesh> mesh;
};

}  // namespace servicestest
