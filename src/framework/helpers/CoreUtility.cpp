/*
 * Holds small helpers for quitting, platform checks, file extensions and comparison. The quit
 * override sits in a state slot reached through quitImpl, which Quit asks first. The CompareTo
 * overloads share one idea: a difference from 0 up to epsilon counts as a tie, and the overload
 * decides its sign.
 */
#include "framework/helpers/CoreUtility.h"

#include "engine/core/RuntimeState.h"
#include "engine/math/Mathf.h"
#include "framework/application/AppServices.h"
#include "framework/log/Log.h"
#include "framework/helpers/StringHelper.h"

#include "engine/runtime/Application.h"

namespace vantor::CoreFoundation {

namespace {
struct CoreUtilityState {
    std::function<void()> quitImpl;
};
engine::StateSlot<CoreUtilityState> coreUtilityState;
}  // namespace

VANTOR_STATE(kCoreUtilityState, "CoreUtility", coreUtilityState);

std::function<void()>& CoreUtility::quitImpl() { return coreUtilityState.Get("CoreUtility").quitImpl; }

void CoreUtility::Quit() {
    // An installed callback wins even in the editor, since it is tested before isEditor.
    if (const std::function<void()>& quit = quitImpl()) {
        quit();
        return;
    }
    if (engine::Application::isEditor()) {
        Log::Warning("Can not quit in the editor.");
        return;
    }
    engine::Application::Quit();
}

void CoreUtility::GCCollect(bool deepMode) { AppServices::Current().scriptCollector->Collect(deepMode); }

bool CoreUtility::IsMobile() {
    using engine::RuntimePlatform;
    switch (engine::Application::platform()) {
        case RuntimePlatform::WindowsEditor:
        case RuntimePlatform::WindowsPlayer:
        case RuntimePlatform::OSXEditor:
        case RuntimePlatform::OSXPlayer:
        case RuntimePlatform::LinuxPlayer: return false;
        // A platform not listed above counts as mobile, including one added to the enumeration
        // later.
        default: return true;
    }
}

bool CoreUtility::IsSourceAssetByExt(std::string_view ext) {
    // Entries carry the leading dot, the form IOHelper::GetExtension returns.
    static constexpr std::string_view kExts[] = {".tga",   ".png",   ".anim", ".mp3", ".ogg",
                                                 ".bytes", ".asset", ".wav",  ".ogv", ".ttf"};
    for (std::string_view e : kExts)
        if (StringHelper::IEquals(ext, e)) return true;
    return false;
}

bool CoreUtility::Equals(const std::vector<engine::ObjectRef>* a, const std::vector<engine::ObjectRef>* b) {
    if (!a || !b) return !a && !b;
    if (a->size() != b->size()) return false;
    for (size_t i = 0; i < a->size(); ++i)
        if (!((*a)[i] == (*b)[i])) return false;
    return true;
}

int CoreUtility::CompareTo(float f1, float f2) { return CompareTo(f1, f2, engine::Mathf::Epsilon); }

int CoreUtility::CompareTo(float f1, float f2, float epsilon) {
    float d = f1 - f2;
    // With epsilon 0.1, both (1, 1) and (1.05, 1) give -1, while (1.5, 1) gives 1.
    return d < 0 || (d >= 0 && d <= epsilon) ? -1 : 1;
}

int CoreUtility::CompareTo(float f1, float f2, float epsilon, int priority) {
    float d = f1 - f2;
    // With epsilon 0.1, (1.05, 1) returns priority but (1, 1.05) returns -1.
    if (d >= 0 && d <= epsilon) return priority;
    return d < 0 ? -1 : 1;
}

}  // namespace vantor::CoreFoundation
