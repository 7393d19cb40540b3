#pragma once
#include <string>

#include "engine/scene/Behaviour.h"
#include "services/modules/IapMgr.h"

namespace vantor::services {

// Put on a start-up node by the scene: when it starts it starts install attribution, gives the
// node's IapMgr (added when missing) its store back end and registers the social login module.
class VantorThirdSDKMgr final : public engine::Behaviour {
    VANTOR_OBJECT(VantorThirdSDKMgr, engine::Behaviour)
public:
    // Application arguments holding the attribution settings; no value ships in the source.
    static constexpr const char* kDevKeyArg = "AttributionDevKey";  // 22 letters and digits
    static constexpr const char* kAppIdArg = "AttributionAppId";  // the application's package name

    static bool ValidDevKey(const std::string& key);

    IapMgr* iapMgr() const { return iapMgr_.get(); }

protected:
    void Start() override;

private:
    engine::Ref<IapMgr> iapMgr_;
};

}  // namespace vantor::services
