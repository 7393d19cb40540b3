/*
 * Decides whether the developer overlays may run: a debug build passes at once, otherwise two
 * application arguments are read in turn and either one can open the gate. The build flag and the
 * argument reader live in one state slot, so a change made through the accessors takes effect at
 * the next Enabled() call.
 */
#include "app/overlays/DebugOverlayGate.h"

#include <algorithm>
#include <cctype>

#include "engine/core/RuntimeState.h"
#include "framework/boot/App.h"

namespace vantor::app {

namespace {
struct DebugOverlayGateState {
#ifdef NDEBUG
    bool debugBuild = false;
#else
    bool debugBuild = true;
#endif
    std::function<std::string(const std::string&)> readAppArg;
};
engine::StateSlot<DebugOverlayGateState> debugOverlayGateState;
DebugOverlayGateState& GateS() { return debugOverlayGateState.Get("DebugOverlayGate"); }
}  // namespace

VANTOR_STATE(kDebugOverlayGateState, "DebugOverlayGate", debugOverlayGateState);

bool& DebugOverlayGate::debugBuild() { return GateS().debugBuild; }
std::function<std::string(const std::string&)>& DebugOverlayGate::readAppArg() { return GateS().readAppArg; }

bool DebugOverlayGate::Enabled() {
    DebugOverlayGateState& s = GateS();
    if (s.debugBuild) return true;
    for (const char* arg : {kAppArg, kToolsArg}) {
        std::string v = s.readAppArg ? s.readAppArg(arg) : CoreFoundation::App::GetAppArg(arg);
        // Lower-casing the copy lets "True" or "TRUE" match; "yes" still counts as off.
        std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (v == "true" || v == "1") return true;
    }
    return false;
}

}  // namespace vantor::app
