#pragma once
#include "engine/core/TypeHooks.h"
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/curves/WrapMode.h"

namespace vantor::engine {

struct TypeInfo;
template <class T>
class ClassBuilder;

// Tangents are slopes (value per second). An infinite tangent makes the segment a step.
struct Keyframe {
    float time = 0, value = 0, inTangent = 0, outTangent = 0;

    constexpr Keyframe() = default;
    constexpr Keyframe(float time_, float value_) : time(time_), value(value_) {}
    constexpr Keyframe(float time_, float value_, float in, float out)
        : time(time_), value(value_), inTangent(in), outTangent(out) {}
};

// Keys sorted by time, at most one per finite time; cubic Hermite between neighbours.
class AnimationCurve {
    // Registered so that content files and the object serializer can hold curves (keys as
    // [time, value, inTangent, outTangent]).
    VANTOR_SYSTEM_TYPE(AnimationCurve)
public:
    WrapMode preWrapMode = WrapMode::Clamp;
    WrapMode postWrapMode = WrapMode::Clamp;

    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys) { set_keys(std::move(keys)); }

    static AnimationCurve Constant(float timeStart, float timeEnd, float value);
    static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
    // Flat tangents at both ends: an S shape.
    static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd);

    // Empty curve: 0; one key: its value everywhere.
    float Evaluate(float time) const;
    // The same value, searching from `hint` (the segment found last time, updated): playback that
    // moves forward through the keys finds its segment without a search.
    float Evaluate(float time, uint32_t& hint) const;

    // Adds a key with tangents from its neighbours' slope (0 at the ends). Returns its index,
    // or -1 when a key already sits at that time or the time is not finite.
    int AddKey(float time, float value);
    int AddKey(const Keyframe& key);
    // Replaces the key at index (a key already at the new time is overwritten); returns the new index.
    // Throws ArgumentError for a bad index or a time that is not finite.
    int MoveKey(int index, const Keyframe& key);
    void RemoveKey(int index);
    int length() const { return static_cast<int>(keys_.size()); }
    const Keyframe& operator[](int index) const;
    const std::vector<Keyframe>& keys() const { return keys_; }
    // Sorts by time; of keys sharing a time the last one stays.
    void set_keys(std::vector<Keyframe> keys);

private:
    int Insert(const Keyframe& key);
    bool Outside(float& time, float& out) const;
    size_t SegmentOf(float time) const;
    float Segment(size_t i, float time) const;
    void CheckIndex(int index) const;

    std::vector<Keyframe> keys_;
};

}  // namespace vantor::engine
