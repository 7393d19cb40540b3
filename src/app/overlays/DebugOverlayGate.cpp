#include "app/overlays/DebugOverlayGate.h"

#include <algorithm>
#include <cctype>

#include "framework/boot/App.h"

namespace vantor::app {

bool DebugOverlayGate::Enabled() {
    if (debugBuild) return true;
    std::string v = readAppArg ? readAppArg(kAppArg) : CoreFoundation::App::GetAppArg(kAppArg);
    std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return v == "true" || v == "1";
}

void DebugOverlayGate::ResetForTests() {
#ifdef NDEBUG
    debugBuild = false;
#else
    debugBuild = true;
#endif
    readAppArg = nullptr;
}

}  // namespace vantor::app
