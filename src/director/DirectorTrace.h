#pragma once
#include <memory>
#include <string>
#include <vector>

#include "director/DirectorAction.h"
#include "director/DirectorClip.h"

namespace vantor::director {

// Debugging items: each records the hooks the timeline runs on it, one line per call
// ("<label>:<Hook>"; a Stay with its self time and blend weight), in the runtime's trace and, with `echo`, in the log. Content uses them
// to check a timeline's timing.
class DirectorTrace {
public:
    static const std::vector<std::string>& Lines();
    static void Clear();
    static void Add(const std::string& line, bool echo);
};

class DirectorTraceClip : public DirectorBlendClip {
    VANTOR_OBJECT(DirectorTraceClip, DirectorBlendClip)
public:
    std::string label;
    bool echo = false;

    void OnEnter() override { Trace("Enter"); }
    void OnExit() override { Trace("Exit"); }
    void OnReverseEnter() override { Trace("ReverseEnter"); }
    void OnReverseExit() override { Trace("ReverseExit"); }
    // With the blend weight at that time.
    void OnStay(float selfTime) override;
    void OnCaching() override { Trace("Caching"); }
    void OnRestoring() override { Trace("Restoring"); }
    void OnPlay() override;

private:
    void Trace(const char* hook);
};

class DirectorTraceAction : public DirectorAction {
    VANTOR_OBJECT(DirectorTraceAction, DirectorAction)
public:
    std::string label;
    bool echo = false;

    void OnTrigger() override { Trace("Trigger"); }
    void OnReverse() override { Trace("Reverse"); }
    void OnCaching() override { Trace("Caching"); }
    void OnRestoring() override { Trace("Restoring"); }

private:
    void Trace(const char* hook);
};

// Steps through its keyframes, recording each one entered and left ("<label>:Key+ <fireTime>",
// "<label>:Key- <fireTime>", "Key- none" when none was entered).
class DirectorTraceKeyframeClip : public DirectorKeyframeClip<DirectorKeyframe> {
    VANTOR_OBJECT(DirectorTraceKeyframeClip, DirectorScaleableClip)
public:
    std::string label;
    bool echo = false;
    std::vector<std::shared_ptr<DirectorKeyframe>> keyframes;

    std::vector<std::shared_ptr<DirectorKeyframe>>& Keyframes() override { return keyframes; }
    void EnterKeyframe(DirectorKeyframe* k) override;
    void ExitKeyframe(DirectorKeyframe* k) override;
};

}  // namespace vantor::director
