/*
 * Runs the game's life cycle, from start-up through the frame updates to shutdown, and decides
 * between built-in and downloaded asset versions. OnInitializing reads both versions, points the
 * bundle service at the chosen one, builds the Lua VM and then brings up UI, input, network and
 * effects; OnInitialized loads the main script and prepares the game loop. The version strings sit
 * in a runtime state slot behind static getters, while the Lua file reader and the loader flags
 * belong to the app object. Start-up order matters, since scripts are read through the bundle
 * service.
 */
#include "app/loop/GameApp.h"

#include "app/overlays/DebugOverlayGate.h"

#include <charconv>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/loop/GameLoop.h"
#include "app/input/InputHandler.h"
#include "app/input/MouseClickEffect.h"
#include "app/host/Lua.h"
#include "app/host/LuaBinder.h"
#include "app/host/LuaLooper.h"
#include "app/scripts/LuaUtility.h"
#include "app/scripts/TraceAnimator.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/SpriteAtlas.h"
#include "framework/log/Log.h"
#include "framework/log/LogManager.h"
#include "framework/timing/TimerManager.h"

namespace vantor::app {

using CoreFoundation::Log;
using CoreFoundation::LogManager;
using engine::Routine;

namespace {
const GameAppServices& Services() { return GameAppServices::Current(); }

// Base is the version found in the streaming assets, ext the one in the persistent data folder,
// cur the one in use. In the editor all three stay empty, because RefreshAppVersion returns at
// once there.
struct GameAppState {
    std::string baseAssetVersion, extAssetVersion, curAssetVersion;
};
engine::StateSlot<GameAppState> gameAppState;
GameAppState& GameAppS() { return gameAppState.Get("GameApp"); }

// Splits at dots and line feeds and drops empty pieces, so "1..2" gives "1" and "2", and an empty
// string gives no parts. The views point into s, which must outlive the result.
std::vector<std::string_view> VersionParts(const std::string& s) {
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i <= s.size()) {
        size_t j = s.find_first_of(".\n", i);
        if (j == std::string::npos) j = s.size();
        if (j > i) parts.emplace_back(s.data() + i, j - i);
        i = j + 1;
    }
    return parts;
}

// A part that is not there counts as 0, which makes 1.2 equal to 1.2.0.0. The whole piece must be
// consumed: "3b" stops at the b and throws, as does a number too large for int32_t.
int32_t VersionPart(const std::vector<std::string_view>& parts, size_t i, const std::string& whole) {
    if (i >= parts.size()) return 0;
    std::string_view p = parts[i];
    // A leading '+' or surrounding blanks are not part of a decimal integer here.
    int32_t v = 0;
    auto r = std::from_chars(p.data(), p.data() + p.size(), v);
    if (r.ec != std::errc() || r.ptr != p.data() + p.size())
        throw FormatError("version text '" + whole + "' has a part that is not an integer: '" + std::string(p) + "'");
    return v;
}
}  // namespace

VANTOR_STATE(kGameAppState, "GameApp", gameAppState);

// The reader gets a function that looks the bundle service up at each call, so an app can be
// constructed before the services are installed.
GameApp::GameApp()
    : luaFileReader(std::make_unique<LuaFileReader>(
          [](const std::string& name) -> engine::AssetBundle* { return Services().bundles->OpenBundle(name); })) {}

GameApp::~GameApp() = default;

// Null when there is no app or the current one is of another type.
GameApp* GameApp::GetInstance() { return dynamic_cast<GameApp*>(CoreFoundation::App::Instance()); }

void GameApp::EnterGame() { GameLoop::Instance().Start(); }

const std::string& GameApp::BaseAssetVersion() { return GameAppS().baseAssetVersion; }
const std::string& GameApp::ExtAssetVersion() { return GameAppS().extAssetVersion; }
const std::string& GameApp::CurAssetVersion() { return GameAppS().curAssetVersion; }

// Compares up to four parts as numbers, from the left: 1.10.0 against 1.9.5 is decided at the
// second part, 10 over 9, and gives 1. Parts after the fourth are ignored. Throws FormatError when
// it reaches a part that is not an integer.
int GameApp::CompareVersionString(const std::string& s, const std::string& d) {
    auto a = VersionParts(s), b = VersionParts(d);
    for (size_t i = 0; i < 4; ++i) {
        int32_t x = VersionPart(a, i, s), y = VersionPart(b, i, d);
        if (x < y) return -1;
        if (x > y) return 1;
    }
    return 0;
}

// The downloaded version wins only if it is strictly newer, or if it is readable and there is no
// built-in one. On a tie, such as 1.2.0 on both sides, the comparison gives 0 and the built-in
// version stays.
GameApp::VersionChoice GameApp::ChooseVersion(const std::string& base, const std::string& ext) {
    if (ext.empty()) return {base, false};
    if (base.empty()) {
        try {
            // A string compared with itself never differs, so the loop does not stop early and
            // each of the first four parts is parsed; a malformed one throws here.
            CompareVersionString(ext, ext);
        } catch (const FormatError& e) {
            Log::Error(std::string("[AssetVersion] downloaded version ignored: ") + e.what());
            return {base, false};
        }
        return {ext, true};
    }
    try {
        if (CompareVersionString(base, ext) < 0) return {ext, true};
    } catch (const FormatError& e) {
        // Unreadable versions must not stall start-up: keep the built-in bundles.
        Log::Error(std::string("[AssetVersion] falling back to the built-in version: ") + e.what());
    }
    return {base, false};
}

// An empty optional means that the bundle did not open or holds no text asset named "version"; an
// asset of nothing but blanks gives an empty string instead.
std::optional<std::string> GameApp::ReadVersionBundle(const std::string& path) {
    engine::AssetBundle* ab = engine::AssetBundle::LoadFromFile(path);
    if (!ab) return std::nullopt;
    std::optional<std::string> text;
    if (auto* t = ab->LoadAsset<engine::TextAsset>("version")) {
        // Written by hand or on another system the file may end in CR-LF or carry blanks.
        const std::string& raw = t->text();
        const char* blanks = " \t\r\n\v\f";
        size_t from = raw.find_first_not_of(blanks);
        // For " 1.2\n" the first kept index is 1 and the last is 3, so the length is 3 - 1 + 1 = 3
        // and the result "1.2".
        text = from == std::string::npos ? std::string() : raw.substr(from, raw.find_last_not_of(blanks) - from + 1);
    }
    // The text has been copied out by now; raw refers into the asset and must not be used after
    // this.
    ab->Unload(true);
    return text;
}

// With isUpdateEnd false this only records the two versions, and OnInitializing picks the current
// one. With true it first takes a freshly downloaded version file into use and afterwards sets
// curAssetVersion itself.
void GameApp::RefreshAppVersion(bool isUpdateEnd) {
    if (!loadFromAssetBundle_) return;
    // Cleared first, so a file that is gone or unreadable leaves an empty version and not the one
    // from an earlier call.
    GameAppS().extAssetVersion = GameAppS().baseAssetVersion = "";
    namespace fs = std::filesystem;
    const std::string streaming = engine::Application::streamingAssetsPath();
    const std::string persistent = engine::Application::persistentDataPath();
    if (auto v = ReadVersionBundle((fs::path(streaming) / "version.vantor3d").string())) {
        GameAppS().baseAssetVersion = *v;
        if (engine::PlayerPrefs::GetString("AssetBaseVersion", "") != GameAppS().baseAssetVersion)
            engine::PlayerPrefs::SetString("AssetBaseVersion", GameAppS().baseAssetVersion);
    }
    const fs::path inUse = fs::path(persistent) / "bundles/_version.vantor3d";
    if (isUpdateEnd) {
        const fs::path fresh = fs::path(persistent) / "bundles/version.vantor3d";
        std::error_code ec;
        // rename replaces the old file in one step: there is never a moment without either.
        if (!persistent.empty() && fs::exists(fresh, ec)) {
            fs::rename(fresh, inUse, ec);
            // A failed rename does not end the refresh: the code below reads whatever in-use file
            // is there.
            if (ec) Log::Error("[AssetVersion] could not take the new version file into use: " + ec.message());
        }
    }
    std::error_code ec;
    if (!persistent.empty() && fs::exists(inUse, ec)) {
        if (auto v = ReadVersionBundle(inUse.string())) {
            GameAppS().extAssetVersion = *v;
            if (engine::PlayerPrefs::GetString("AssetExtVersion", "") != GameAppS().extAssetVersion)
                engine::PlayerPrefs::SetString("AssetExtVersion", GameAppS().extAssetVersion);
        }
    } else {
        engine::Console::Error("没有扩展的 assetbundles");
    }
    if (isUpdateEnd) {
        // An empty downloaded version selects the built-in one, and so do a tie and an unreadable
        // part. If only the built-in version is empty, the downloaded one is taken without a
        // comparison.
        bool useBase = GameAppS().extAssetVersion.empty();
        if (!useBase && !GameAppS().baseAssetVersion.empty()) {
            try {
                useBase = CompareVersionString(GameAppS().baseAssetVersion, GameAppS().extAssetVersion) >= 0;
            } catch (const FormatError& e) {
                Log::Error(std::string("[AssetVersion] falling back to the built-in version: ") + e.what());
                useBase = true;
            }
        }
        GameAppS().curAssetVersion = useBase ? GameAppS().baseAssetVersion : GameAppS().extAssetVersion;
    }
}

void GameApp::SetLuaPath2AssetBundle(const std::string& path, const std::string& assetBundle) {
    luaFileReader->SetLuaPath2AssetBundle(path, assetBundle);
}

void GameApp::ClearLuaPath2AssetBundle() {
    luaFileReader->ClearLuaPath2AssetBundle();
    // Clearing also drops the default mapping, so it is registered again at once and scripts under
    // the default prefix can still be found.
    luaFileReader->SetLuaPath2AssetBundle(LuaFileReader::kDefaultPrefix, LuaFileReader::kDefaultPrefixBundle);
}

void GameApp::ShowWarning(const std::string& str) { Log::Warning(str); }
void GameApp::ShowError(const std::string& str) { Log::Error(str); }

// One gate for every developer tool, so the overlays and the GM window never disagree.
bool GameApp::DebugToolsEnabled() { return DebugOverlayGate::Enabled(); }

// A coroutine that yields false and ends when a service is absent, and yields true once everything
// is up. The base class's start-up is awaited before any step that uses bundles or scripts.
Routine GameApp::OnInitializing() {
    // Every call below goes to an installed service: refuse to start without one.
    if (std::string_view missing = Services().Missing(); !missing.empty()) {
        Log::Error("Start-up refused: " + CoreFoundation::MissingServiceMessage(missing));
        co_yield false;
        co_return;
    }
    const GameAppServices& s = Services();
    loadFromAssetBundle_ = !engine::Application::isEditor();
    // Hooked before the base start-up, so requests made during it reach the handler. They go
    // unanswered until loaderInstalled_ is set, and RetryWaiting below brings them back.
    if (loadFromAssetBundle_)
        engine::SpriteAtlasManager::SetAtlasRequested(
            [](const std::string& tag, const engine::SpriteAtlasManager::Answer& answer) {
                // By the instance, not this object: the subscription may outlive an app that never shut down.
                if (GameApp* app = GetInstance()) app->OnAtlasRequestedInAssetBundle(tag, answer);
            });
    co_await AppBase::OnInitializing();
    RefreshAppVersion(false);
    VersionChoice choice = ChooseVersion(GameAppS().baseAssetVersion, GameAppS().extAssetVersion);
    GameAppS().curAssetVersion = choice.current;
    // The bundle service must know which copy to prefer before InstallLoader runs.
    if (loadFromAssetBundle_) s.bundles->SetLoadFromExt(choice.preferExt);
    engine::Console::Log(fmt::format("<color=#FFFF00>[AssetVersion]</color> {0}, {1}, {2}", GameAppS().baseAssetVersion,
                                     GameAppS().extAssetVersion, GameAppS().curAssetVersion));
    s.cameraRig->MakeTPSCameraController();
    s.tween->Init();
    s.bundles->InstallLoader(loadFromAssetBundle_);
    // Set before RetryWaiting: a repeated request that still found the flag false would be turned
    // away again.
    loaderInstalled_ = true;
    engine::SpriteAtlasManager::RetryWaiting();
    InitLuaVM();
    engine::GameObject* root = CoreFoundation::App::gameObject();
    engine::Transform* uiRoot = root ? root->transform()->Find("UIRoot") : nullptr;
    // A missing UIRoot does not stop start-up: a node of that name is made, with a warning, before
    // the UI service sets itself up.
    if (!uiRoot) {
        engine::GameObject::Create("UIRoot");
        Log::Warning((root ? root->name() : std::string()) + "/UIRoot transform could not be found.");
    }
    s.ui->Setup();
    s.ui->Init();
    // Input comes first because MouseClickEffect's Init subscribes to InputHandler's events.
    InputHandler::Initialize();
    MouseClickEffect::Instance().Init();
    s.net->Init();
    LogManager& logs = LogManager::Instance();
    // Both handlers are static functions, so the log manager keeps no pointer to this app.
    logs.WarningLogHandler = &GameApp::ShowWarning;
    logs.ErrorLogHandler = &GameApp::ShowError;
    logs.SwitchLog(LogManager::WARNING, true);
    logs.SwitchLog(LogManager::ERROR, true);
    s.effects->Init();
    if (DebugToolsEnabled()) s.debugTools->Open();
    co_yield true;
}

void GameApp::OnAtlasRequestedInAssetBundle(const std::string& tag,
                                            const std::function<void(engine::SpriteAtlas*)>& callback) {
    if (!loaderInstalled_) return;  // unanswered: the images ask again once the loader is in
    callback(Services().bundles->LoadAtlas(tag));
}

// Builds the VM in stages. Prepare precedes the first use of Lua::lua(), types and modules are
// registered before Execute runs the text that Bind returned, and the file reader is in place
// before Initialize, so files asked for from there on can be served. The script "Main" is left to
// OnInitialized.
void GameApp::InitLuaVM() {
    luaFileReader->set_LoadFromAssetBundle(loadFromAssetBundle_);
    std::string dbg = CoreFoundation::App::GetAppArg("ZBSDebuggerAddress");
    // Without the argument the address already set stays as it is.
    if (!dbg.empty()) Lua::ZbsDebuggerAddress() = dbg;
    Lua::Prepare();
    // This factory passes the script's self table and the type name on to the callback; the one
    // below has no self to give and drops the type.
    Lua::lua()->SetCallbackFactory([](const std::string& type, const engine::LuaFunctionPtr& fn,
                                      const engine::LuaTablePtr& self) -> engine::CallablePtr {
        return std::make_shared<engine::LuaCallback>(fn, self, type);
    });
    Lua::CreateDelegateHandler() = [](const std::string& type,
                                      const engine::LuaFunctionPtr& fn) -> engine::CallablePtr {
        (void)type;
        return std::make_shared<engine::LuaCallback>(fn, nullptr);
    };
    Services().scriptModules->RegisterTypes();
    std::string text = LuaBinder::Bind();
    Services().scriptModules->OpenNetModules(*Lua::lua());
    Services().scriptModules->OpenTimerModule(*Lua::lua());
    LuaUtility::Init(*Lua::lua());
    TraceAnimator::Init(*Lua::lua());
    Lua::FileReader = [this](const std::string& name) { return luaFileReader->LoadLuaAsset(name); };
    Lua::Initialize();
    Lua::Execute(text);
    // Attached last, when the VM is ready and the binding text has run; without a root node there
    // is no looper.
    if (engine::GameObject* root = CoreFoundation::App::gameObject()) root->AddComponent<LuaLooper>();
}

// Needs the VM built by OnInitializing. "Main" is loaded before the game loop's Init, so what the
// script defines exists by then.
void GameApp::OnInitialized() {
    Services().quality->Init();
    Services().audio->Init();
    Lua::Load("Main");
    GameLoop::Instance().Init();
}

// The game loop, timers and network run before the HUD update, so the HUD can show what they
// changed in the same frame.
void GameApp::OnUpdate() {
    AppBase::OnUpdate();
    GameLoop::Instance().Update();
    CoreFoundation::TimerManager::Update();
    CoreFoundation::TimerManager::Execute();
    Services().net->Execute();
    // Spaces out the log manager's work. The overshoot is not carried over: with a delta of 0.125
    // the counter goes 0.3, 0.175, 0.05, -0.075, so it fires on the third frame and restarts at
    // 0.3.
    logUpdateInterval -= engine::Time::deltaTime();
    if (logUpdateInterval < 0) {
        logUpdateInterval = 0.3f;
        LogManager::Instance().Execute();
    }
    Services().ui->HudUpdate();
    InputHandler::ExInputUpdate();
}

void GameApp::OnLateUpdate() {
    AppBase::OnLateUpdate();
    GameLoop::Instance().LateUpdate();
}

void GameApp::OnFixedUpdate() { AppBase::OnFixedUpdate(); }

void GameApp::OnShutdown() {
    const GameAppServices& s = Services();
    // The atlas hook is removed first, so no request reaches the bundle service after Destroy.
    engine::SpriteAtlasManager::SetAtlasRequested(nullptr);
    s.bundles->Destroy();
    GameLoop::Instance().Shutdown();
    s.net->UnInit();
    s.ui->Shutdown();
    // Timers can hold script functions, so the module is closed and pending timers are cleared
    // while the VM still exists.
    s.scriptModules->CloseTimerModule();
    CoreFoundation::TimerManager::Clear();
    // The reader reads through this application object, which is about to go.
    Lua::FileReader = nullptr;
    Lua::Shutdown();
    AppBase::OnShutdown();
}

}  // namespace vantor::app
