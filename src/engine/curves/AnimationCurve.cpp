/*
 * Evaluates a curve through keyframes by cubic Hermite interpolation, and edits those keys. keys_
 * stays sorted by time, with finite and distinct times; Insert, MoveKey and set_keys uphold this,
 * and the binary searches and the division in Segment depend on it. Evaluation first calls
 * Outside, which wraps the time or answers directly, then finds the segment and interpolates.
 * Segment i runs from key i - 1 to key i, so i starts at 1.
 */
#include "engine/curves/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Error.h"
#include "engine/math/Mathf.h"

namespace vantor::engine {

AnimationCurve AnimationCurve::Constant(float timeStart, float timeEnd, float value) {
    return AnimationCurve({{timeStart, value, 0, 0}, {timeEnd, value, 0, 0}});
}

AnimationCurve AnimationCurve::Linear(float timeStart, float valueStart, float timeEnd, float valueEnd) {
    // Giving both facing tangents the chord's slope makes the cubic a straight line: from (0, 0)
    // to (2, 10) the slope is 5, and time 1 gives 5. Equal times would divide by zero, so they get
    // slope 0.
    float slope = timeEnd != timeStart ? (valueEnd - valueStart) / (timeEnd - timeStart) : 0.0f;
    return AnimationCurve({{timeStart, valueStart, 0, slope}, {timeEnd, valueEnd, slope, 0}});
}

AnimationCurve AnimationCurve::EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd) {
    // Zero tangents at both ends make the curve leave and arrive flat.
    return AnimationCurve({{timeStart, valueStart, 0, 0}, {timeEnd, valueEnd, 0, 0}});
}

namespace {

// Repeat and PingPong work on the offset from the first key, so start is subtracted and added
// back: with keys from 2 to 5, time 9 passes 7 with length 3. Other modes set clamped, and the
// caller uses the end key's value.
float Wrap(WrapMode mode, float time, float start, float length, bool& clamped) {
    clamped = false;
    switch (mode) {
        case WrapMode::Loop: return start + Mathf::Repeat(time - start, length);
        case WrapMode::PingPong: return start + Mathf::PingPong(time - start, length);
        default: clamped = true; return time;
    }
}

}  // namespace

// Wraps `time` into the key range; answers true with `out` set when no segment is needed.
bool AnimationCurve::Outside(float& time, float& out) const {
    if (keys_.empty()) {
        out = 0.0f;
        return true;
    }
    const Keyframe& first = keys_.front();
    const Keyframe& last = keys_.back();
    float length = last.time - first.time;
    // A lone key has no segment to interpolate. The negated comparison would also catch a NaN
    // length.
    if (keys_.size() == 1 || !(length > 0.0f) || std::isnan(time)) {
        out = first.value;
        return true;
    }
    bool clamped = false;
    if (time < first.time) {
        time = Wrap(preWrapMode, time, first.time, length, clamped);
        if (clamped) {
            out = first.value;
            return true;
        }
    } else if (time > last.time) {
        time = Wrap(postWrapMode, time, first.time, length, clamped);
        if (clamped) {
            out = last.value;
            return true;
        }
    }
    if (std::isnan(time)) {  // an infinite time wrapped
        out = first.value;
        return true;
    }
    // Covers a time exactly on the last key as well as a wrapped one that lands there. Past this
    // point there are at least two keys and time lies before the last.
    if (time >= last.time) {
        out = last.value;
        return true;
    }
    return false;
}

float AnimationCurve::Segment(size_t i, float time) const {
    const Keyframe& k0 = keys_[i - 1];
    const Keyframe& k1 = keys_[i];
    // An infinite or NaN tangent makes a step: the left key's value holds until the next key's
    // time, where SegmentOf moves on to the next segment.
    if (!std::isfinite(k0.outTangent) || !std::isfinite(k1.inTangent)) return k0.value;
    float dt = k1.time - k0.time;
    float s = Mathf::Clamp01((time - k0.time) / dt);
    float s2 = s * s, s3 = s2 * s;
    float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    // Tangents are slopes per unit of time while s runs from 0 to 1, so dt scales them to the
    // segment's width.
    return h00 * k0.value + h10 * dt * k0.outTangent + h01 * k1.value + h11 * dt * k1.inTangent;
}

size_t AnimationCurve::SegmentOf(float time) const {
    auto it = std::upper_bound(keys_.begin(), keys_.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
    // upper_bound finds the first key later than time. With keys at 0, 1 and 2, time 1 gives index
    // 2, the segment that starts at 1. The clamp needs at least two keys, which Outside ensures.
    return std::clamp<size_t>(static_cast<size_t>(it - keys_.begin()), 1, keys_.size() - 1);
}

float AnimationCurve::Evaluate(float time) const {
    float out;
    if (Outside(time, out)) return out;
    return Segment(SegmentOf(time), time);
}

float AnimationCurve::Evaluate(float time, uint32_t& hint) const {
    float out;
    if (Outside(time, out)) return out;
    const size_t n = keys_.size();
    // The hint may be stale after edits or come from another curve; clamping it and testing it
    // with holds means a bad one costs a search, not a wrong result.
    size_t i = std::clamp<size_t>(hint, 1, n - 1);
    // Playback moves forward a segment or two per frame: look there before searching.
    auto holds = [&](size_t j) { return keys_[j - 1].time <= time && (time < keys_[j].time || j == n - 1); };
    if (!holds(i)) {
        // With hint 3 and a time now in segment 5, the second test finds it without a search.
        // Jumping back, as a loop does, falls through to SegmentOf.
        if (i + 1 < n && holds(i + 1)) ++i;
        else if (i + 2 < n && holds(i + 2)) i += 2;
        else i = SegmentOf(time);
    }
    hint = static_cast<uint32_t>(i);
    return Segment(i, time);
}

// Returns the new key's index, or -1 with the curve unchanged when the time isn't finite or is
// already taken.
int AnimationCurve::Insert(const Keyframe& key) {
    if (!std::isfinite(key.time)) return -1;
    auto it =
        std::lower_bound(keys_.begin(), keys_.end(), key.time, [](const Keyframe& k, float t) { return k.time < t; });
    if (it != keys_.end() && it->time == key.time) return -1;
    auto at = keys_.insert(it, key);
    return static_cast<int>(at - keys_.begin());
}

int AnimationCurve::AddKey(const Keyframe& key) { return Insert(key); }

int AnimationCurve::AddKey(float time, float value) {
    int i = Insert(Keyframe(time, value));
    // Only a key with neighbours on both sides gets the smoothing slope, taken from previous to
    // next: between (0, 0) and (2, 4) it is 2. The neighbours keep their own tangents.
    if (i > 0 && i + 1 < length()) {
        const Keyframe& prev = keys_[i - 1];
        const Keyframe& next = keys_[i + 1];
        float slope = (next.value - prev.value) / (next.time - prev.time);
        keys_[i].inTangent = keys_[i].outTangent = slope;
    }
    return i;
}

int AnimationCurve::MoveKey(int index, const Keyframe& key) {
    CheckIndex(index);
    // Checked before the erase, so a throw leaves the curve as it was.
    if (!std::isfinite(key.time)) throw ArgumentError("key time must be finite");
    keys_.erase(keys_.begin() + index);
    int i = Insert(key);
    if (i >= 0) return i;
    // With a finite time, Insert fails only when another key has that time. The moved key replaces
    // it, so the curve ends up one key shorter.
    auto it =
        std::lower_bound(keys_.begin(), keys_.end(), key.time, [](const Keyframe& k, float t) { return k.time < t; });
    *it = key;
    return static_cast<int>(it - keys_.begin());
}

void AnimationCurve::RemoveKey(int index) {
    CheckIndex(index);
    keys_.erase(keys_.begin() + index);
}

// Returning a const reference prevents a time change in place that would break the order. Edits to
// the keys can invalidate the reference.
const Keyframe& AnimationCurve::operator[](int index) const {
    CheckIndex(index);
    return keys_[index];
}

void AnimationCurve::set_keys(std::vector<Keyframe> keys) {
    // A NaN time would break the ordering every lookup relies on.
    std::erase_if(keys, [](const Keyframe& k) { return !std::isfinite(k.time); });
    // The stable sort keeps keys of equal time in input order, so in the loop below the last one
    // given wins: (1, 5) then (1, 8) leaves (1, 8).
    std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    keys_.clear();
    for (const Keyframe& k : keys) {
        if (!keys_.empty() && keys_.back().time == k.time) keys_.back() = k;
        else keys_.push_back(k);
    }
}

void AnimationCurve::CheckIndex(int index) const {
    if (index < 0 || index >= length())
        throw ArgumentError("key index " + std::to_string(index) + " out of range (" + std::to_string(length()) +
                            " keys)");
}

}  // namespace vantor::engine

#include "engine/core/TypeRegistry.h"
#include "engine/math/Vector4.h"

namespace vantor::engine {

// Keys are exposed as Vector4 values in the order time, value, inTangent, outTangent; getter and
// setter must agree on it. Writing goes through set_keys, so loaded keys are filtered, sorted and
// merged too. The lambda for Evaluate picks the overload without a hint.
VANTOR_DEFINE_SYSTEM_TYPE(AnimationCurve, "AnimationCurve", void)
void AnimationCurve::Bind(ClassBuilder<AnimationCurve>& b) {
    b.Property(
         "keys",
         [](AnimationCurve& c) {
             std::vector<Vector4> out;
             out.reserve(c.keys_.size());
             for (const Keyframe& k : c.keys_) out.emplace_back(k.time, k.value, k.inTangent, k.outTangent);
             return out;
         },
         [](AnimationCurve& c, std::vector<Vector4> keys) {
             std::vector<Keyframe> in;
             in.reserve(keys.size());
             for (const Vector4& k : keys) in.emplace_back(k.x, k.y, k.z, k.w);
             c.set_keys(std::move(in));
         },
         PropSerialized | PropField)
        .Field("preWrapMode", &AnimationCurve::preWrapMode)
        .Field("postWrapMode", &AnimationCurve::postWrapMode)
        .Method("Evaluate", [](AnimationCurve& c, float t) { return c.Evaluate(t); });
}

}  // namespace vantor::engine
