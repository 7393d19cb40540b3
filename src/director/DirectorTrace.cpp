/*
 * Records timeline hooks as text lines in one list kept in a runtime state slot. The clip, action
 * and keyframe clip build each line from their label and the hook, then hand it to
 * DirectorTrace::Add, so the list shows the order in which hooks ran across all of them.
 */
#include "director/DirectorTrace.h"

#include "engine/core/RuntimeState.h"
#include "framework/log/Log.h"

namespace vantor::director {

namespace {
struct DirectorTraceState {
    std::vector<std::string> lines;
};
engine::StateSlot<DirectorTraceState> directorTraceState;
DirectorTraceState& DirectorTraceS() { return directorTraceState.Get("DirectorTrace"); }

// Label "A" and hook "Play" give "A:Play".
std::string Line(const std::string& label, const char* hook) { return label + ":" + hook; }
}  // namespace

VANTOR_STATE(kDirectorTraceState, "DirectorTrace", directorTraceState);

// Returns the live list, so a later Add or Clear changes what a held reference shows; copy it to
// keep a snapshot.
const std::vector<std::string>& DirectorTrace::Lines() { return DirectorTraceS().lines; }
void DirectorTrace::Clear() { DirectorTraceS().lines.clear(); }
void DirectorTrace::Add(const std::string& line, bool echo) {
    DirectorTraceS().lines.push_back(line);
    // The prefix goes to the log alone; the stored line stays without it.
    if (echo) CoreFoundation::Log::Info("[Timeline] " + line);
}

VANTOR_DEFINE_TYPE(DirectorTraceClip, "DirectorTraceClip")
void DirectorTraceClip::Bind(engine::ClassBuilder<DirectorTraceClip>& b) {
    b.Field("label", &DirectorTraceClip::label).Field("echo", &DirectorTraceClip::echo);
}
VANTOR_DEFINE_TYPE(DirectorTraceAction, "DirectorTraceAction")
void DirectorTraceAction::Bind(engine::ClassBuilder<DirectorTraceAction>& b) {
    b.Field("label", &DirectorTraceAction::label).Field("echo", &DirectorTraceAction::echo);
}
VANTOR_DEFINE_TYPE(DirectorTraceKeyframeClip, "DirectorTraceKeyframeClip")
void DirectorTraceKeyframeClip::Bind(engine::ClassBuilder<DirectorTraceKeyframeClip>& b) {
    b.Field("label", &DirectorTraceKeyframeClip::label)
        .Field("echo", &DirectorTraceKeyframeClip::echo)
        .Field("keyframes", &DirectorTraceKeyframeClip::keyframes);
}

void DirectorTraceClip::Trace(const char* hook) { DirectorTrace::Add(Line(label, hook), echo); }

void DirectorTraceClip::OnStay(float selfTime) {
    DirectorTrace::Add(CoreFoundation::Log::Format("{0}:Stay {1} w{2}", label, selfTime, GetWeight(selfTime)), echo);
}

void DirectorTraceClip::OnPlay() {
    // The base runs first, so the Play line follows anything its OnPlay records.
    DirectorBlendClip::OnPlay();
    Trace("Play");
}

void DirectorTraceAction::Trace(const char* hook) { DirectorTrace::Add(Line(label, hook), echo); }

// A null keyframe is recorded with time -1, whereas ExitKeyframe writes "none" for it.
void DirectorTraceKeyframeClip::EnterKeyframe(DirectorKeyframe* k) {
    DirectorTrace::Add(CoreFoundation::Log::Format("{0}:Key+ {1}", label, k ? k->fireTime : -1.0f), echo);
}

void DirectorTraceKeyframeClip::ExitKeyframe(DirectorKeyframe* k) {
    if (!k) DirectorTrace::Add(label + ":Key- none", echo);
    else DirectorTrace::Add(CoreFoundation::Log::Format("{0}:Key- {1}", label, k->fireTime), echo);
}

}  // namespace vantor::director
