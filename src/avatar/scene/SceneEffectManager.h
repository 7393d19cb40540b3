#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace vantor::avatar {

class SceneEffectInfo;

// The registry of scene presets by group and id, and their applier: at once, or blended in over
// the preset's interim time, one step a frame. Main thread only; one per runtime.
class SceneEffectManager {
public:
    // Adds a preset to its group; an id already in the group is refused (error, false).
    static bool ReisterEffect(SceneEffectInfo* info);
    // Forgets every group; the selected group stays selected (and usable) until the next
    // SetCurrentGroup.
    static void Reset();
    static void SetCurrentGroup(int32_t group);
    static bool ApplyEffect(const std::string& effectID, bool ignoreTime, std::function<void()> applyComplete = {});
    static void ClearEffect();
    // Looks in `groupID`, whatever group is selected.
    static SceneEffectInfo* GetEffectInfoByID(const std::string& id, int32_t groupID);

    static bool IsApplying();
    static SceneEffectInfo* Current();
};

}  // namespace vantor::avatar
