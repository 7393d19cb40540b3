#pragma once
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "avatar/pendant/BodyPoint.h"
#include "engine/core/Ref.h"
#include "engine/scene/Transform.h"
#include "framework/application/NullServices.h"
#include "framework/application/VantorController.h"

namespace vantor::avatar {

// Takes an effect instance whose body point the new model lacks. The effect layer stops it and
// hands it back to its pool; a plain destroy would leave the pool listing a dead node.
class IPendantEffectStop {
public:
    virtual ~IPendantEffectStop() = default;
    virtual void StopLostEffect(engine::Transform* effect) = 0;
};

// Until the effect layer is built: says so once, and destroys the instance as a lost pendant.
class NullPendantEffectStop final : public IPendantEffectStop, public CoreFoundation::NullService {
public:
    NullPendantEffectStop() : NullService("effects (stopping effects at a lost body point)") {}
    void StopLostEffect(engine::Transform* effect) override;
};

// Maps the body points of one object node to the nodes that stand for them, and keeps the nodes
// mounted at each point (with a tag) on the right bone when the node's model is swapped.
class PendantController final : public CoreFoundation::VantorController {
public:
    using Pendant = std::pair<engine::Ref<engine::Transform>, std::string>;
    static constexpr const char* kEffectTag = "Effect";

    PendantController();

    // ---- shared tables ----
    // Node names per point (one each; the lists allow more). Scripts never see bone names.
    static const std::map<BodyPoint, std::vector<std::string>>& MountPointNames();
    // Node name -> point, built once by InitStatic (start-up); empty before.
    static const std::map<std::string, BodyPoint>& MountPointNameIdxs();
    static void InitStatic();
    static BodyPoint GetBodyPointFromName(std::string_view name);
    static bool IsCustomPoint(BodyPoint bp) {
        return int(bp) >= int(BodyPoint::CustomPointBegin) && int(bp) <= int(BodyPoint::CustomPointEnd);
    }
    // The runtime's effect-stop service (GameServices installs it); a null one until then.
    static void InstallEffectStop(IPendantEffectStop* service);

    // The node of a point now (custom points are made on first ask); null outside 0 to 21.
    engine::Transform* GetBodyPointTransform(BodyPoint point);
    void Mount(BodyPoint point, engine::Transform* pendant, const std::string& tag);
    void Dismount(engine::Transform* pendant);
    void DismountAll();

    void OnInitialize() override;
    void OnSkinning() override;
    void OnSkinned() override;

    const std::vector<Pendant>& Pendants(BodyPoint point) const;

private:
    engine::Transform* AllocCustomPoint(BodyPoint bp);
    void RemapMountPointObjects();

    std::array<std::vector<Pendant>, kBodyPointCount> mountPendantMap;
    std::array<engine::Ref<engine::Transform>, kBodyPointCount> mountObjectMap;
};

}  // namespace vantor::avatar
