#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "director/DirectorAction.h"
#include "director/DirectorClip.h"
#include "engine/curves/AnimationCurve.h"
#include "engine/runtime/Console.h"
#include "variables/NBool.h"
#include "variables/NCondition.h"
#include "variables/NFloat.h"
#include "variables/NObject.h"
#include "variables/NString.h"

namespace vantor::director {

// Library items that steer the player itself or switch nodes and engine settings. Items that
// change state remember it in OnCaching and put it back in OnRestoring.

class StopPlayer : public DirectorAction {
    VANTOR_OBJECT(StopPlayer, DirectorAction)
public:
    void OnTrigger() override;
};

class PausePlayer : public DirectorAction {
    VANTOR_OBJECT(PausePlayer, DirectorAction)
public:
    void OnTrigger() override;
};

// Jumps the playing player to `playbackTime` (taking effect at its next tick); a jump back before
// the item's own firetime reverses it, so it fires again when the time passes it: a loop.
class GotoTime : public DirectorAction {
    VANTOR_OBJECT(GotoTime, DirectorAction)
public:
    std::shared_ptr<CoreFoundation::NFloat> playbackTime = std::make_shared<CoreFoundation::NFloat>();
    bool alreadyInvoked = false;

    void OnTrigger() override;
};

// Sets the active flag of every target node to the condition's result. Each target's own flag is
// remembered and given back to it (`activeCache` keeps the last one, as authored data shows it).
class ConditionActive : public DirectorAction {
    VANTOR_OBJECT(ConditionActive, DirectorAction)
public:
    std::shared_ptr<CoreFoundation::NCondition> condition = std::make_shared<CoreFoundation::NCondition>();
    std::vector<std::shared_ptr<CoreFoundation::NObject>> targets;
    bool activeCache = false;

    void OnCaching() override;
    void OnRestoring() override;

private:
    // Per target index: -1 not cached, else the flag it had.
    std::vector<int8_t> caches_;
};

// Sets the active flag of the actor group's target.
class SetActive : public DirectorAction {
    VANTOR_OBJECT(SetActive, DirectorAction)
public:
    std::shared_ptr<CoreFoundation::NBool> active = std::make_shared<CoreFoundation::NBool>(false);
    bool activeCache = false;

    void OnCaching() override;
    void OnRestoring() override;

private:
    bool cached_ = false;
};

class SetGameObjectActive : public DirectorAction {
    VANTOR_OBJECT(SetGameObjectActive, DirectorAction)
public:
    std::shared_ptr<CoreFoundation::NObject> target = std::make_shared<CoreFoundation::NObject>();
    std::shared_ptr<CoreFoundation::NBool> active = std::make_shared<CoreFoundation::NBool>(false);
    bool activeCache = false;

    void OnCaching() override;
    void OnRestoring() override;

private:
    bool cached_ = false;
};

// Drives the engine's time scale by `curve` over the clip (normalised time). A value below 0 is
// written as 0: the engine refuses a negative scale, and the refusal would end the dispatch.
class TimeScaleCurve : public DirectorClip {
    VANTOR_OBJECT(TimeScaleCurve, DirectorClip)
public:
    std::shared_ptr<engine::AnimationCurve> curve =
        std::make_shared<engine::AnimationCurve>(engine::AnimationCurve::Linear(0, 0, 1, 1));
    float timeScaleCache = 1;

    void OnCaching() override;
    void OnRestoring() override;
    void OnStay(float selfTime) override;
};

// Seeds the engine's random generator with the number of frames rendered so far.
class RandomSeed : public DirectorAction {
    VANTOR_OBJECT(RandomSeed, DirectorAction)
public:
    void OnTrigger() override;
};

// Logs `message`: Warning as a warning, Log as information, Exception as an exception made from
// the message, Error and Assert as an error; any other value logs nothing.
class DebugLog : public DirectorAction {
    VANTOR_OBJECT(DebugLog, DirectorAction)
public:
    engine::LogType type = engine::LogType::Log;
    std::shared_ptr<CoreFoundation::NString> message = std::make_shared<CoreFoundation::NString>("Log message.");

    void OnTrigger() override;
};

}  // namespace vantor::director
