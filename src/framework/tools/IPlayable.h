/*
 * Declares the interface through which callers control playback without knowing the concrete type,
 * together with the loop modes it accepts and their registration by name. Listeners learn of the
 * end through an event handed out by reference, since Event cannot be copied.
 */
#pragma once
#include <cstdint>

#include "engine/core/TypeRegistry.h"
#include "engine/core/Variant.h"
#include "framework/values/Delegate.h"

namespace vantor::CoreFoundation {

enum class LoopMode : int32_t { Once = 0, Loop = 1, PingPong = 2, Clamp = 3 };

}  // namespace vantor::CoreFoundation

// Stands outside the namespace, hence the fully qualified names. The list is written by hand, so a
// mode added to LoopMode needs its own entry here.
VANTOR_ENUM_TYPE(vantor::CoreFoundation::LoopMode, "LoopMode",
                 {{"Once", vantor::CoreFoundation::LoopMode::Once},
                  {"Loop", vantor::CoreFoundation::LoopMode::Loop},
                  {"PingPong", vantor::CoreFoundation::LoopMode::PingPong},
                  {"Clamp", vantor::CoreFoundation::LoopMode::Clamp}})

namespace vantor::CoreFoundation {

// The common face of anything that plays over time (effects, the cutscene player); each
// implementation decides how the operations act.
class IPlayable {
public:
    // Virtual, so that deleting an implementation through an IPlayable pointer runs its own
    // destructor.
    virtual ~IPlayable() = default;
    virtual void SetCustomData(const engine::Variant& data) = 0;
    virtual engine::Variant CustomData() const = 0;
    virtual void SetPlayMask(uint32_t mask) = 0;
    virtual uint32_t PlayMask() const = 0;
    virtual float Duration() const = 0;
    virtual void SetDuration(float seconds) = 0;
    virtual float PlaybackTime() const = 0;
    virtual float PlaybackSpeed() const = 0;
    virtual void SetPlaybackSpeed(float speed) = 0;
    virtual LoopMode GetLoopMode() const = 0;
    virtual void SetLoopMode(LoopMode mode) = 0;
    virtual bool IsPlaying() const = 0;
    virtual bool IsPaused() const = 0;
    // Raised with the playable when it finishes.
    virtual Event<IPlayable*>& Finished() = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Skip() = 0;
    virtual void Goto(float playbackTime) = 0;
    virtual void Stop() = 0;
    virtual void Tick(float deltaTime) = 0;
};

}  // namespace vantor::CoreFoundation
