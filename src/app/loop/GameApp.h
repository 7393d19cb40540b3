#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/loop/GameAppServices.h"
#include "app/host/LuaFileReader.h"
#include "app/host/QVLuaState.h"
#include "framework/boot/App.h"

namespace vantor::engine {
class AssetBundle;
class SpriteAtlas;
}  // namespace vantor::engine

namespace vantor::app {

// The game's application object: picks the bundle version, installs the asset loader, starts the
// interpreter and its modules, the UI root, input, the network manager and the log queue, runs the
// script "Main", and drives the game loop, timers, network pump and log queue each frame.
class GameApp : public CoreFoundation::AppBase {
public:
    GameApp();
    ~GameApp() override;

    static GameApp* GetInstance();

    void EnterGame();

    // The runtime's versions (empty until start-up has read them).
    static const std::string& BaseAssetVersion();
    static const std::string& ExtAssetVersion();
    static const std::string& CurAssetVersion();

    void RefreshAppVersion(bool isUpdateEnd);
    // -1, 0 or 1 over the first four integer parts; FormatError for a part that is not one.
    static int CompareVersionString(const std::string& s, const std::string& d);
    // The start-up choice: the current version and whether the downloaded folder is preferred.
    // A version that cannot be compared counts as invalid: the built-in one is kept (logged).
    struct VersionChoice {
        std::string current;
        bool preferExt = false;
    };
    static VersionChoice ChooseVersion(const std::string& base, const std::string& ext);

    void SetLuaPath2AssetBundle(const std::string& path, const std::string& assetBundle);
    void ClearLuaPath2AssetBundle();
    LuaFileReader::Bytes LoadLuaAsset(const std::string& path) { return luaFileReader->LoadLuaAsset(path); }
    LuaFileReader::Bytes LoadLuaTextAsset(const std::string& path) { return luaFileReader->LoadLuaTextAsset(path); }
    LuaFileReader::Bytes LoadTextAsset(const std::string& path) { return luaFileReader->LoadTextAsset(path); }
    static void ShowWarning(const std::string& str);
    static void ShowError(const std::string& str);
    // The engine asks for the sprite atlas of a tag: answered from the bundle loader.
    void OnAtlasRequestedInAssetBundle(const std::string& tag,
                                       const std::function<void(engine::SpriteAtlas*)>& callback);

    // Debug overlays and the GM window: DebugOverlayGate (a debug build, or the application
    // argument "DebugOverlay" true or 1).
    static bool DebugToolsEnabled();

    bool loadFromAssetBundle() const { return loadFromAssetBundle_; }
    float logUpdateInterval = 0.3f;

protected:
    engine::Routine OnInitializing() override;
    void OnInitialized() override;
    void OnUpdate() override;
    void OnLateUpdate() override;
    void OnFixedUpdate() override;
    void OnShutdown() override;

private:
    void InitLuaVM();
    // The text asset "version" of the bundle at `path`, or nothing.
    static std::optional<std::string> ReadVersionBundle(const std::string& path);

    std::unique_ptr<LuaFileReader> luaFileReader;
    bool loadFromAssetBundle_ = false;
    bool loaderInstalled_ = false;
};

}  // namespace vantor::app
