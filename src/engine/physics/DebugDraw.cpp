#include "engine/physics/DebugDraw.h"

#include <algorithm>

#include "engine/runtime/Time.h"

namespace vantor::engine {

namespace {
std::vector<DebugDraw::Line>& Store() {
    static std::vector<DebugDraw::Line> lines;
    return lines;
}
void Expire() {
    float now = Time::time();
    auto& s = Store();
    s.erase(std::remove_if(s.begin(), s.end(), [now](const DebugDraw::Line& l) { return l.until < now; }), s.end());
}
}  // namespace

void DebugDraw::DrawLine(Vector3 from, Vector3 to, Color color, float duration) {
    Expire();
    auto& s = Store();
    if (s.size() >= kMaxLines) s.erase(s.begin());
    s.push_back({from, to, color, Time::time() + duration});
}

const std::vector<DebugDraw::Line>& DebugDraw::Lines() {
    Expire();
    return Store();
}

void DebugDraw::Clear() { Store().clear(); }

}  // namespace vantor::engine
