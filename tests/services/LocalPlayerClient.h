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

    // The mesh, then the local player (id 7, the script global "me"), made ready and admitted;
    // `attach` runs in the scripts before it is added (its components go on there).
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
        om.LocalPlayerID = 7;
        GameWorld::BaseObject* me = om.Create(7, "player");
        me->Initialize(7, 0, "player", "me", nullptr, nullptr);
        me->SetIsBlongToLocalPlayer(true);
        me->IsObjectScriptReady = true;
        app::Lua::lua()->GetTable("_G")->RawSet("me", engine::Variant(static_cast<const engine::Object*>(me)));
        Eval(attach);
        std::function<void(engine::Variant)> ready = [](engine::Variant) {};
        me->RegisterReadyCallBack(nullptr,
                                  engine::VariantTraits<std::function<void(engine::Variant)>>::To(ready).AsFunction());
        om.Add(me);
        for (int i = 0; i < 5; ++i) Frame();
        return me;
    }

    std::unique_ptr<engine::Player> player;
    std::unique_ptr<engine::NavMesh> mesh;
};

}  // namespace servicestest
