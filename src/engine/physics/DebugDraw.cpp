/*
 * Keeps timed debug lines in one state slot that every call shares. DrawLine and Lines run Expire
 * first, so lines past their time leave before the limit is checked or the list is read.
 */
#include "engine/physics/DebugDraw.h"

#include <algorithm>

#include "engine/core/RuntimeState.h"
#include "engine/runtime/Time.h"

namespace vantor::engine {

namespace {
struct DebugDrawState {
    std::vector<DebugDraw::Line> lines;
};

StateSlot<DebugDrawState> debugDrawState;

std::vector<DebugDraw::Line>& DebugLines() { return debugDrawState.Get("DebugDraw").lines; }
void Expire() {
    float now = Time::time();
    auto& s = DebugLines();
    // The comparison is strict: a line drawn with duration 0 stays until the clock moves on.
    s.erase(std::remove_if(s.begin(), s.end(), [now](const DebugDraw::Line& l) { return l.until < now; }), s.end());
}
}  // namespace

VANTOR_STATE(kDebugDrawState, "DebugDraw", debugDrawState);

void DebugDraw::DrawLine(Vector3 from, Vector3 to, Color color, float duration) {
    Expire();
    auto& s = DebugLines();
    if (s.size() >= kMaxLines) s.erase(s.begin());
    s.push_back({from, to, color, Time::time() + duration});
}

const std::vector<DebugDraw::Line>& DebugDraw::Lines() {
    Expire();
    return DebugLines();
}

void DebugDraw::Clear() { DebugLines().clear(); }

}  // namespace vantor::engine
