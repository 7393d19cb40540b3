/*
 * Registers the service types and script modules in one pass, and defines the small modules for
 * the application, input, debug output and networking in place. RegisterServicesTypes gathers
 * everything in one TypeRegistration and binds it at the end. The in-place modules are mostly thin
 * lambdas that look up their target when a script calls, so registration does not need a running
 * application. Script callbacks and network links are checked or wrapped on the way through, and
 * the one piece of state is the touch list that SimulateInput reuses.
 */
#include "services/ScriptModules.h"

#include <memory>
#include <string>

#include "engine/core/RuntimeState.h"
#include "app/loop/GameApp.h"
#include "app/loop/GameLoop.h"
#include "app/input/InputHandler.h"
#include "assets/NavMeshHelper.h"
#include "engine/core/Error.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/SystemInfo.h"
#include "engine/script/LuaRef.h"
#include "framework/data/BinaryData.h"
#include "framework/log/Log.h"
#include "framework/data/MemoryBuffer.h"
#include "net/LuaBinaryProtocol.h"
#include "net/LuaCompactProtocol.h"
#include "net/NetClientLink.h"
#include "net/NetProxy.h"
#include "services/LocalPlayerFinder.h"
#include "services/ObjectManagerProxy.h"
#include "services/SceneProxy.h"
#include "services/UIProxy.h"
#include "services/components/ScriptUi.h"
#include "services/modules/AssetProxy.h"
#include "services/modules/EffectModules.h"
#include "services/modules/GlidoController.h"
#include "services/modules/IapMgr.h"
#include "services/modules/LoginManager.h"
#include "services/modules/MiscProxy.h"
#include "services/modules/PlatformSDKProxy.h"
#include "services/modules/Stats.h"
#include "services/modules/StoryCameraCtrl.h"
#include "services/modules/ThirdSDKMgr.h"
#include "services/modules/UtilProxy.h"
#include "services/modules/VoiceProxy.h"
#include "services/QualitySetting.h"
#include "services/modules/HUDProxy.h"
#include "services/modules/AudioModules.h"
#include "services/modules/WebProxy.h"
#include "services/modules/WordFilters.h"

namespace vantor::services {

using CoreFoundation::Log;
using engine::Variant;

namespace {

// Turns a missing application into an exception, so the lambdas below can use the result without a
// null test of their own.
app::GameApp& Game() {
    app::GameApp* g = app::GameApp::GetInstance();
    if (!g) throw InvalidOperationError("GameApp: the application object does not exist");
    return *g;
}

// A null callable passes through as a null function and is not an error. A callable that is not a
// LuaCallback is refused, because only that type carries a script function to unwrap; what names
// the caller in the message.
engine::LuaFunctionPtr ScriptFunction(const engine::CallablePtr& c, const char* what) {
    if (!c) return nullptr;
    auto cb = std::dynamic_pointer_cast<engine::LuaCallback>(c);
    if (!cb) throw ArgumentError(std::string(what) + " wants a script function");
    return cb->func();
}

// The type record attached to a link handed to scripts, needed because the link itself travels as
// a void pointer.
const engine::TypeInfo& ClientLinkType() { return engine::RegisteredType<net::NetClientLink>("NetClientLink"); }

}  // namespace

// Both the Windows player and the Windows editor give "Windows". The results are string literals,
// so the pointer stays valid and needs no freeing.
const char* ScriptModules::PlatformName() {
    using engine::RuntimePlatform;
    switch (engine::Application::platform()) {
        case RuntimePlatform::WindowsPlayer:
        case RuntimePlatform::WindowsEditor: return "Windows";
        case RuntimePlatform::IPhonePlayer: return "iOS";
        case RuntimePlatform::Android: return "Android";
        // Platforms not named above end here, so a new one reports "Other" until it gets its own
        // case.
        default: return "Other";
    }
}

namespace {

struct ScriptModulesState {
    CoreFoundation::Inputs::InputDataList simulatedTouches;  // reused: one touch at a time
};

// The state lives in a slot and not in a plain global, so that it is managed with the other
// services' state.
engine::StateSlot<ScriptModulesState> scriptModulesState;

}  // namespace

// Defines the entry that ServicesStates() declares as extern and lists; the two names must match
// or the link fails.
VANTOR_STATE(kScriptModulesState, "ScriptModules", scriptModulesState);

// Runs the handler directly, within this call. pos is passed twice, so the touch starts and stays
// at one point and shows no movement.
void ScriptModules::SimulateInput(int type, engine::Vector3 pos) {
    CoreFoundation::Inputs::InputDataList& list = scriptModulesState.Get("ScriptModules").simulatedTouches;
    // Cleared before use as well as after: if a handler threw during an earlier call, its touch
    // would still be in the list.
    list.clear();
    list.emplace_back(1, pos, pos);
    switch (type) {
        case 0: app::InputHandler::OnTouchDown(list); break;
        case 1: app::InputHandler::OnTouchUp(list); break;
        case 2: app::InputHandler::OnTouchClick(list); break;
        case 3: app::InputHandler::OnTouchDoubleClick(list); break;
        default: break;
    }
    // The list outlives the call, so the touch is removed here; clear() usually keeps the storage
    // for the next one.
    list.clear();
}

void ScriptModules::Register() { RegisterServicesTypes(); }

// There are two routes in: types passed to AddAll, such as SceneProxy, and modules whose static
// Register adds to r. Both only collect until Bind at the end.
void RegisterServicesTypes() {
    engine::TypeRegistration r;
    r.AddAll<LocalPlayerFinder, SceneProxy, ObjectManagerProxy, IDPolicyProxy>();
    r.AddAll<IapInterface, VantorIap, IapMgr, VantorThirdSDKMgr>();
    r.AddAll<UIProxy, UILuaPanelFL, UILuaListViewItem, VantorLuaBridge, UIButtonAnimPlugin, UIButtonAudioPlugin,
             UIButtonTextPlugin>();
    r.AddAll<AssetProxy, EffectManagerProxy, DropAnimationProxy>();
    GlidoController::Register(r);
    AudioManager::Register(r);
    BGMManager::Register(r);
    UIAuido::Register(r);
    LoginManager::Register(r);
    MiscProxy::Register(r);
    PlatformSDKProxy::Register(r);
    Stats::Register(r);
    StoryCameraCtrl::Register(r);
    UtilProxy::Register(r);
    VoiceProxy::Register(r);
    QualityModules::Register(r);
    HUDProxy::Register(r);
    WebProxy::Register(r);
    WordFilterModules::Register(r);
    // Lambdas that go through Game() throw if the application does not exist. The three version
    // getters call it just for that check and discard the result, since the versions come from
    // static functions. CompareVersionString does without the check.
    r.Library("GameAppProxy", [](engine::ClassBuilder<void>& b) {
        b.StaticMethod("EnterGame", [] { Game().EnterGame(); })
            .StaticMethod(
                "SetLuaPath2AssetBundle",
                [](const std::string& path, const std::string& ab) { Game().SetLuaPath2AssetBundle(path, ab); })
            .StaticMethod("ClearLuaPath2AssetBundle", [] { Game().ClearLuaPath2AssetBundle(); })
            .StaticMethod("GetAssetBaseVersion", [] { return (void)Game(), app::GameApp::BaseAssetVersion(); })
            .StaticMethod("GetAssetExtVersion", [] { return (void)Game(), app::GameApp::ExtAssetVersion(); })
            .StaticMethod("GetAssetCurVersion", [] { return (void)Game(), app::GameApp::CurAssetVersion(); })
            .StaticMethod(
                "CompareVersionString",
                [](const std::string& s, const std::string& d) { return app::GameApp::CompareVersionString(s, d); })
            .StaticMethod("RefreshUdpateAppVersion", [] { Game().RefreshAppVersion(true); })
            .StaticMethod("GetEngineVersion", [] { return std::string(VANTOR_VERSION); })  // the client's own, 0.1.5
            .StaticMethod("GetPlatformName", [] { return std::string(ScriptModules::PlatformName()); })
            .StaticProperty<float>(
                "LuaUpdateInterval", [] { return app::GameLoop::Instance().LuaUpdateDelay(); },
                [](float v) { app::GameLoop::Instance().SetLuaUpdateDelay(v); });
    });

    r.Library("InputProxy", [](engine::ClassBuilder<void>& b) {
        // An unknown touch type is not reported to the script; SimulateInput simply does nothing
        // with it.
        b.StaticMethod("SimulateInput", [](int type, engine::Vector3 pos) {
             ScriptModules::SimulateInput(type, pos);
         }).StaticMethod("EnableInput", [](bool on) { app::InputHandler::Enable(on); });
    });

    r.Library("DebugProxy", [](engine::ClassBuilder<void>& b) {
        b.StaticMethod("DebugLevel", [] { return Log::LogLevel(); })
            .StaticMethod("Log", [](const std::string& m) { Log::Info(m); })
            .StaticMethod("LogWarning", [](const std::string& m) { Log::Warning(m); })
            .StaticMethod("LogError", [](const std::string& m) { Log::Error(m); })
            // Debug lines are drawn only by an editor's scene view; headless they cost nothing.
            .StaticMethod("DrawLine", [](engine::Vector3, engine::Vector3) {})
            .StaticMethod("DrawLine", [](engine::Vector3, engine::Vector3, engine::Color) {})
            .StaticMethod("DrawLine", [](engine::Vector3, engine::Vector3, engine::Color, float) {});
    });

    r.Library("NetProxy", [](engine::ClassBuilder<void>& b) {
        b.StaticMethod(
             "Connect",
             [](const std::string& ip, int port, bool reusable, bool needCheckValid, bool isEncrypt, bool isCompress) {
                 // Checked while port is still an int, because the cast to uint16_t below would
                 // wrap: 65616 would quietly become port 80.
                 if (port < 0 || port > 65535) throw ArgumentError("NetProxy.Connect: port must be 0-65535");
                 auto link =
                     net::NetProxy::Connect(ip, uint16_t(port), reusable, needCheckValid, isEncrypt, isCompress);
                 // A failed connection gives the script an empty value, not an object wrapped
                 // around a null link.
                 if (!link) return Variant();
                 // The cast to void drops the static type but shares ownership, so the script's
                 // object keeps the link alive; ClientLinkType() records what the pointer really
                 // is.
                 return Variant(engine::SystemObject{std::static_pointer_cast<void>(link), &ClientLinkType()});
             })
            .StaticMethod("SetPrococolCreater",
                          [](engine::CallablePtr fn) {
                              // Passing nil hands NetProxy a null function, while a callable that
                              // is not a script function throws before the setter is reached.
                              net::NetProxy::SetPrococolCreater(ScriptFunction(fn, "SetPrococolCreater"));
                          })
            .StaticMethod("SetLuaMsgDispatcher",
                          [](engine::CallablePtr fn) {
                              // Treats nil and non-script callables as SetPrococolCreater does;
                              // the string only labels the error.
                              net::NetProxy::SetLuaMsgDispatcher(ScriptFunction(fn, "SetLuaMsgDispatcher"));
                          })
            .StaticMethod("GetOsName", [] { return std::string(ScriptModules::PlatformName()); })
            .StaticMethod("GetDeviceName", [] { return engine::SystemInfo::deviceName(); })
            .StaticMethod("GetDeviceModel", [] { return engine::SystemInfo::deviceModel(); });
    });
    // Must stay last: it acts on what r has gathered, so additions belong above it.
    r.Bind();
}

}  // namespace vantor::services
