/*
 * Starts three independent services when the node starts: install attribution, purchases and
 * social login. A bad key or an empty application id only logs a warning and skips attribution,
 * and the other two are still set up. DevPlatformStores gets its turn first, before the
 * attribution SDK is fetched from PlatformStores.
 */
#include "services/modules/ThirdSDKMgr.h"

#include <cctype>

#include "engine/scene/GameObject.h"
#include "framework/boot/App.h"
#include "framework/log/Log.h"
#include "services/modules/LoginManager.h"
#include "services/sdk/DevPlatformStores.h"

namespace vantor::services {

using CoreFoundation::Log;

bool VantorThirdSDKMgr::ValidDevKey(const std::string& key) {
    if (key.size() != 22) return false;
    // The loop variable is unsigned because isalnum is undefined for negative char values.
    for (unsigned char c : key)
        if (!std::isalnum(c)) return false;
    return true;
}

void VantorThirdSDKMgr::Start() {
    DevPlatformStores::InstallIfAsked();

    std::string devKey = CoreFoundation::App::GetAppArg(kDevKeyArg);
    std::string appId = CoreFoundation::App::GetAppArg(kAppIdArg);
    if (!ValidDevKey(devKey)) {
        Log::Warning(std::string("VantorThirdSDKMgr: attribution not started: the argument ") + kDevKeyArg +
                     " must be 22 letters and digits");
    } else if (appId.empty()) {
        Log::Warning(std::string("VantorThirdSDKMgr: attribution not started: the argument ") + kAppIdArg +
                     " is empty");
    } else {
        AttributionSDK& a = PlatformStores::Attribution();
        a.SetDevKey(devKey);
        a.SetAppId(appId);
        a.Start(devKey);
    }

    IapMgr* mgr = gameObject()->GetComponent<IapMgr>();
    // An IapMgr already on the node is reused, so its state is kept and no second one is added.
    if (!mgr) mgr = gameObject()->AddComponent<IapMgr>();
    iapMgr_ = mgr;
    mgr->SetIapController(std::make_shared<VantorIap>(mgr));

    auto social = std::make_shared<VantorFaceBook>();
    social->Init();
    LoginManager::AddLoginModle(social);
}

VANTOR_DEFINE_TYPE(VantorThirdSDKMgr, "VantorThirdSDKMgr")
void VantorThirdSDKMgr::Bind(engine::ClassBuilder<VantorThirdSDKMgr>&) {}

}  // namespace vantor::services
