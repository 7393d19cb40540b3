#pragma once
#include <functional>
#include <string>

namespace vantor::app {

// The developer overlays (log console, game-master window, frame-rate label) draw and listen only
// in a debug build or when the application argument "DebugOverlay" (or "DebugTools") is true, so a
// release build never offers game-master calls to players.
struct DebugOverlayGate {
    static constexpr const char* kAppArg = "DebugOverlay";
    static constexpr const char* kToolsArg = "DebugTools";
    // Whether this is a debug build (the runtime's; tests change it).
    static bool& debugBuild();
    // Reads an application argument; the application's own arguments unless replaced (tests).
    static std::function<std::string(const std::string&)>& readAppArg();

    static bool Enabled();
};

}  // namespace vantor::app
