/*
 * Moves values from a start to an end over time, as single tweens or as items of a sequence. Each
 * tween is a pooled Core that a Tween handle names by slot and generation, so a handle to a killed
 * tween resolves to nothing. RunFrame advances playing tweens through Step, which uses Start after
 * the delay, Apply to write the value and DoComplete at the end; a sequence's Apply drives its
 * items through ChildGoto. Callbacks may kill or create tweens, so the code counts itself busy
 * around them, checks the generation afterwards and leaves the freeing of slots to Flush.
 */
#include "engine/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>

#include "engine/core/Ref.h"
#include "engine/core/RuntimeState.h"
#include "engine/curves/AnimationCurve.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Time.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Graphic.h"

namespace vantor::engine {

namespace {

// Length of an endless tween; clamping a position to it leaves a finite position as it is.
constexpr float kEndless = std::numeric_limits<float>::infinity();

// One entry on a sequence's timeline, either a tween or a callback; Apply takes a set cb as the
// mark of a callback item.
struct SeqItem {
    Tween tween;  // invalid for a callback item
    float at = 0;
    Tween::Callback cb;
};

// One pooled tween. A slot keeps its generation across uses; the handle's generation must match.
struct Core {
    // Starts at 1 because Resolve takes generation 0 for an empty handle.
    uint32_t gen = 1;
    bool live = false;
    uint64_t order = 0;
    ObjectRef target;
    bool hasTarget = false;
    // Length of one loop; a sequence's grows as items are placed.
    float duration = 0;
    float delay = 0;
    int loops = 1;
    LoopType loopType = LoopType::Restart;
    Ease ease = Ease::Unset;
    std::function<float(float)> customEase;
    bool autoKill = true;
    bool unscaled = false;
    bool playing = false;
    bool backwards = false;
    bool started = false;  // past the delay since the last (re)start
    bool captured = false;  // start values read
    bool complete = false;
    float delayLeft = 0;
    float pos = 0;  // on the loops' timeline, delay excluded
    Tween::Getter get;
    Tween::Setter set;
    Vector4 from, to;
    Tween::Callback onStart, onPlay, onRewind, onUpdate, onComplete, onKill;
    bool isSequence = false;
    std::vector<SeqItem> items;
    // Start of the tween placed last, which Join reuses; callbacks and intervals leave it alone.
    float lastAt = 0;
    // The parent sets the position from now on: RunFrame skips this tween, and Play, Restart, Goto
    // and the like ignore it.
    bool inSequence = false;

    // Length of all loops without the delay: 3 loops of 2 seconds give 6.
    float Full() const {
        if (loops < 0) return duration > 0 ? kEndless : 0;
        return duration * static_cast<float>(std::max(loops, 1));
    }
};

struct TweenState {
    // Held by pointer, so a Core& stays at its address when a callback creates tweens and the
    // vector grows.
    std::vector<std::unique_ptr<Core>> pool;
    std::vector<uint32_t> freeSlots;
    std::vector<uint32_t> live;  // creation order
    std::vector<uint32_t> pending;  // killed while busy, released once idle
    uint64_t nextOrder = 1;
    // Depth of callbacks, kills and frame passes under way; Flush frees nothing until it is back
    // at 0.
    int busy = 0;

    // Script callbacks go before the script state does.
    void Clear() {
        busy = 0;
        pending.clear();
        live.clear();
        freeSlots.clear();
        pool.clear();
    }
};

StateSlot<TweenState> tweenState;

TweenState& TS() { return tweenState.Get("Tween"); }

}  // namespace

VANTOR_STATE(kTweenState, "Tween", tweenState);

struct TweenAccess {
    // Turns a handle into its Core. Absent state, a slot beyond the pool and a killed or reused
    // slot all give null, so a stale handle does not reach the tween that took over its slot.
    static Core* Resolve(const Tween& t) {
        if (!t.gen_) return nullptr;
        TweenState* s = tweenState.TryGet();
        if (!s || t.slot_ >= s->pool.size()) return nullptr;
        Core* c = s->pool[t.slot_].get();
        return c->live && c->gen == t.gen_ ? c : nullptr;
    }
    static Tween Make(uint32_t slot, uint32_t gen) { return Tween(slot, gen); }
};

namespace {

Tween HandleOf(uint32_t slot) { return TweenAccess::Make(slot, TS().pool[slot]->gen); }

void Flush() {
    TweenState& s = TS();
    if (s.busy > 0 || s.pending.empty()) return;
    for (uint32_t slot : s.pending) {
        // The generation outlives the reset. KillCore has raised it, say from 1 to 2; a fresh Core
        // back at 1 would make the old handle match the next tween in this slot.
        auto gen = s.pool[slot]->gen;
        // A sequence's item list keeps its room for the next sequence made in this slot.
        std::vector<SeqItem> items = std::move(s.pool[slot]->items);
        items.clear();
        *s.pool[slot] = Core{};  // drops callbacks (and what they hold) here, outside any of them
        s.pool[slot]->gen = gen;
        s.pool[slot]->items = std::move(items);
        s.freeSlots.push_back(slot);
    }
    std::erase_if(s.live, [&](uint32_t slot) { return !s.pool[slot]->live; });
    s.pending.clear();
}

// Runs a tween callback; kills from inside it are deferred until no callback runs.
void Fire(const Tween::Callback& cb) {
    if (!cb) return;
    TweenState& s = TS();
    ++s.busy;
    try {
        cb();
    } catch (const std::exception& e) {
        // The error is logged and not passed on, so the tween and the rest of the frame continue.
        Console::Error(std::string("[Tween] callback failed: ") + e.what());
    }
    --s.busy;
    Flush();
}

// Fires one callback slot of a tween, by slot: the core may be gone once it returns.
bool FireOn(uint32_t slot, uint32_t gen, Tween::Callback Core::*which) {
    Core* c = TS().pool[slot].get();
    if (!c->live || c->gen != gen) return false;
    TweenState& s = TS();
    // Having no callback counts as surviving it, so the caller goes on.
    if (!(c->*which)) return true;
    ++s.busy;  // kills inside it are deferred; a copy survives its own replacement
    Tween::Callback cb = c->*which;
    Fire(cb);
    --s.busy;
    Flush();
    c = s.pool[slot].get();
    // False means the callback killed this tween, and the caller must leave the slot alone.
    return c->live && c->gen == gen;
}

// hasTarget tells a tween that was given no target, which may run on, from one whose target has
// been destroyed.
bool TargetGone(const Core& c) { return c.hasTarget && !c.target.get(); }

// Zero duration counts as finished, and customEase wins over ease. A sequence without an ease of
// its own runs linearly rather than as OutQuad, so its items keep their own timing.
float Progress(const Core& c, float local) {
    float t = c.duration > 0 ? local / c.duration : 1;
    if (c.customEase) return c.customEase(t);
    if (c.isSequence && c.ease == Ease::Unset) return t;
    return EaseValue(c.ease, t);
}

void KillCore(uint32_t slot, bool complete);
void ChildGoto(Core& child, uint32_t slot, float t);

// Time inside one loop (mirrored on a yoyo's odd loops), before easing.
float LoopLocal(const Core& c, float pos) {
    if (c.duration <= 0) return 0;
    float local = c.duration;
    int loop = 0;
    if (c.loops >= 0 && pos >= c.Full()) {
        // The end belongs to the last loop, with local at the full duration. Division would turn
        // pos 6 of 3 loops of 2 seconds into loop 3 at time 0, and the value would jump back to
        // its start.
        loop = std::max(c.loops, 1) - 1;
    } else {
        loop = static_cast<int>(std::floor(pos / c.duration));
        local = pos - static_cast<float>(loop) * c.duration;
    }
    // With duration 2, pos 3.5 lies in loop 1 at 1.5 and is mirrored to 0.5. An even number of
    // yoyo loops therefore ends at the start value.
    if (c.loopType == LoopType::Yoyo && (loop % 2) == 1) local = c.duration - local;
    return local;
}

// Maps a position to a time on the items' timeline, bent by the sequence's ease: 4 seconds on
// InQuad at pos 2 put the items at 0.25 * 4 = 1 second.
float SeqTime(const Core& c, float pos) { return c.duration > 0 ? Progress(c, LoopLocal(c, pos)) * c.duration : 0; }

// Puts the tween's value (or a sequence's items) where its position says. A sequence's callback
// items fire when the move from prevPos crosses them; NaN (restart, rewind) fires none.
void Apply(uint32_t slot, float prevPos) {
    Core& c = *TS().pool[slot];
    if (!c.isSequence) {
        // Until Start has read the start value there is nothing to blend from.
        if (!c.captured || !c.set) return;
        const float p = Progress(c, LoopLocal(c, c.pos));
        c.set(c.from + (c.to - c.from) * p);
        return;
    }
    const float t = SeqTime(c, c.pos);
    const bool fire = !std::isnan(prevPos);
    const float pt = fire ? SeqTime(c, prevPos) : t;
    const uint32_t gen = c.gen;
    // Items are reached by index and the Core is checked again on each turn, because a callback or
    // a child may kill this sequence or change its list.
    for (size_t i = 0;; ++i) {
        Core& s = *TS().pool[slot];
        if (!s.live || s.gen != gen || i >= s.items.size()) return;
        const SeqItem& item = s.items[i];
        if (item.cb) {
            if (!fire || pt == t) continue;
            // The side being left is excluded and the side reached is included, so a callback at 2
            // fires in the step from 1 to 2 and not again from 2 to 3. An item at 0 is let in when
            // the move begins at 0, as no forward step would reach it otherwise.
            const bool crossed =
                pt < t ? (item.at > pt || (pt == 0 && item.at == 0)) && item.at <= t : item.at >= t && item.at < pt;
            if (crossed) {
                Tween::Callback cb = item.cb;  // the item list may change inside it
                Fire(cb);
            }
            continue;
        }
        const Tween child = item.tween;
        const float at = item.at;
        // The time is relative to the item's place and negative before it: an item at 3 gets -1
        // while the sequence stands at 2.
        if (Core* cc = TweenAccess::Resolve(child)) ChildGoto(*cc, child.slot(), t - at);
    }
}

bool Start(uint32_t slot) {
    Core& c = *TS().pool[slot];
    const uint32_t gen = c.gen;
    c.started = true;
    // Reading the start value here rather than in To makes a delayed tween begin from the value
    // found when its delay ends. captured stays set through Restart and Rewind, which so return to
    // the first start value.
    if (!c.captured) {
        c.captured = true;
        if (c.get) c.from = c.get();
    }
    if (!FireOn(slot, gen, &Core::onStart)) return false;
    return FireOn(slot, gen, &Core::onPlay);
}

// A sequence item: its own delay is part of its place on the sequence's timeline.
void ChildGoto(Core& child, uint32_t slot, float t) {
    if (TargetGone(child)) {
        // The item alone is dropped; its sequence runs on.
        KillCore(slot, false);
        return;
    }
    const uint32_t gen = child.gen;
    const float local = t - child.delay;
    // An item whose time has not come is left untouched, so its start value is not read early. One
    // that has started and is passed backwards goes on and is clamped to its start.
    if (local < 0 && !child.started) return;
    if (!child.started && !Start(slot)) return;
    Core& c = *TS().pool[slot];
    if (!c.live || c.gen != gen) return;
    const float full = c.Full();
    const float prev = c.pos;
    c.pos = std::clamp(local, 0.0f, full);
    // Spares an item resting at its start or end the setter and onUpdate. A zero-length item still
    // gets through once: pos stays 0, but complete is false while 0 >= 0 is true.
    if (c.pos == prev && c.complete == (c.pos >= full)) return;
    Apply(slot, prev);
    if (!FireOn(slot, gen, &Core::onUpdate)) return;
    Core& d = *TS().pool[slot];
    const bool atEnd = d.pos >= full;
    if (atEnd && !d.complete) {
        d.complete = true;
        FireOn(slot, gen, &Core::onComplete);
    } else if (!atEnd) {
        // Lets onComplete fire again when a later loop of the sequence brings the item back to its
        // end.
        d.complete = false;
    }
}

// Jumps to the end, and prev lets Apply fire the sequence callbacks still ahead. The three callers
// rule out endless loops first, since Full() would be infinite for them.
void DoComplete(uint32_t slot) {
    Core& c = *TS().pool[slot];
    const uint32_t gen = c.gen;
    const float prev = c.pos;
    c.pos = c.Full();
    Apply(slot, prev);
    Core& d = *TS().pool[slot];
    if (!d.live || d.gen != gen) return;
    // Set before the callbacks run, so that IsComplete and IsPlaying already give the final answer
    // inside them.
    d.complete = true;
    d.playing = false;
    d.backwards = false;
    if (!FireOn(slot, gen, &Core::onUpdate)) return;
    if (!FireOn(slot, gen, &Core::onComplete)) return;
    Core& e = *TS().pool[slot];
    // Sequence items are kept, because the sequence may loop or rewind and need them again.
    if (e.autoKill && !e.inSequence) KillCore(slot, false);
}

// Ends a tween, on request taking it to its end value first. That part is skipped for endless
// loops, a finished tween or a lost target.
void KillCore(uint32_t slot, bool complete) {
    TweenState& s = TS();
    Core* c = s.pool[slot].get();
    if (!c->live) return;
    const uint32_t gen = c->gen;
    if (complete && !c->complete && c->loops >= 0 && !TargetGone(*c)) {
        if (!c->started && !Start(slot)) return;
        c = s.pool[slot].get();
        if (!c->live || c->gen != gen) return;
        c->autoKill = false;  // the kill below is the one
        DoComplete(slot);
        c = s.pool[slot].get();
        if (!c->live || c->gen != gen) return;
    }
    // Holds Flush off until onKill has run, as Flush would empty the item list and the callback
    // still in use here.
    ++s.busy;
    // Cleared before other code runs, so a nested kill of the same tween returns at once.
    c->live = false;
    ++c->gen;  // every handle reads invalid from here
    s.pending.push_back(slot);
    // A sequence's items die with it, without being completed.
    for (const SeqItem& item : c->items)
        if (TweenAccess::Resolve(item.tween)) KillCore(item.tween.slot(), false);
    Fire(c->onKill);
    --s.busy;
    Flush();
}

void Step(uint32_t slot, float dt) {
    Core* c = TS().pool[slot].get();
    if (TargetGone(*c)) {
        KillCore(slot, false);  // without completing: the target must not be touched
        return;
    }
    const uint32_t gen = c->gen;
    if (!c->backwards) {
        if (c->delayLeft > 0) {
            c->delayLeft -= dt;
            if (c->delayLeft > 0) return;
            // The part of the frame beyond the delay is spent moving: with 0.1 left, a dt of 0.25
            // leaves 0.15.
            dt = -c->delayLeft;
            c->delayLeft = 0;
        }
        if (!c->started && !Start(slot)) return;
        c = TS().pool[slot].get();
        // onStart or onPlay may have killed or paused the tween.
        if (!c->live || c->gen != gen || !c->playing) return;
        const float prev = c->pos;
        c->pos += dt;
        if (c->loops >= 0 && c->pos >= c->Full()) {
            // Put back so that DoComplete sees where this step began: from 0.9 with dt 0.2 and
            // length 1, Apply gets the move from 0.9 to 1.
            c->pos = prev;
            DoComplete(slot);
            return;
        }
        Apply(slot, prev);
        FireOn(slot, gen, &Core::onUpdate);
        return;
    }
    // The delay plays no part backwards. Reaching 0 pauses the tween and fires onRewind, and it
    // stays alive even with autoKill set.
    const float prev = c->pos;
    c->pos -= dt;
    const bool atStart = c->pos <= 0;
    if (atStart) c->pos = 0;
    c->complete = false;
    Apply(slot, prev);
    if (!FireOn(slot, gen, &Core::onUpdate) || !atStart) return;
    TS().pool[slot]->playing = false;
    FireOn(slot, gen, &Core::onRewind);
}

// Takes the slot freed last or grows the pool. Flush has reset a freed Core, so just its
// generation and the room of its item list carry over.
uint32_t NewCore() {
    TweenState& s = TS();
    uint32_t slot;
    if (!s.freeSlots.empty()) {
        slot = s.freeSlots.back();
        s.freeSlots.pop_back();
    } else {
        slot = static_cast<uint32_t>(s.pool.size());
        s.pool.push_back(std::make_unique<Core>());
    }
    Core& c = *s.pool[slot];
    c.live = true;
    c.playing = true;  // new tweens play at once
    c.order = s.nextOrder++;
    s.live.push_back(slot);
    return slot;
}

// A game object also matches tweens aimed at its components, while a component matches just those
// aimed at itself. A destroyed target matches nothing.
bool Matches(const Core& c, const Object* obj) {
    if (!c.live || !obj) return false;
    const Object* t = c.target.get();
    if (!t) return false;
    if (t == obj) return true;
    if (auto* comp = dynamic_cast<const Component*>(t)) return comp->gameObject() == obj;
    return false;
}

template <class F>
int ForEachOf(const Object* obj, F f) {
    // Works on a copied list, since f may kill or create tweens. The result counts the matches,
    // including those on which f had no effect.
    std::vector<Tween> list = Tween::TweensOf(obj);
    for (const Tween& t : list) f(t);
    return static_cast<int>(list.size());
}

}  // namespace

// The tween plays without a further call, and the getter waits for Start. A negative duration
// becomes 0, which completes on the first step after the delay.
Tween Tween::To(Getter getter, Setter setter, Vector4 end, float duration) {
    const uint32_t slot = NewCore();
    Core& c = *TS().pool[slot];
    c.get = std::move(getter);
    c.set = std::move(setter);
    c.to = end;
    c.duration = std::max(duration, 0.0f);
    return HandleOf(slot);
}

// Carries the number in x of a Vector4, so one path serves all values.
Tween Tween::ToFloat(std::function<float()> getter, std::function<void(float)> setter, float end, float duration) {
    return To([g = std::move(getter)] { return Vector4(g(), 0, 0, 0); },
              [s = std::move(setter)](const Vector4& v) { s(v.x); }, Vector4(end, 0, 0, 0), duration);
}

Tween Tween::Sequence() {
    const uint32_t slot = NewCore();
    TS().pool[slot]->isSequence = true;
    return HandleOf(slot);
}

bool Tween::IsValid() const { return TweenAccess::Resolve(*this) != nullptr; }

// Body of the chainable setters: a handle that no longer resolves changes nothing and is still
// returned. A comma in expr must sit inside parentheses, because braces do not keep the
// preprocessor from splitting the argument.
#define VANTOR_TWEEN_SET(expr)                   \
    if (Core* c = TweenAccess::Resolve(*this)) { \
        expr;                                    \
    }                                            \
    return *this

Tween Tween::SetTarget(Object* target) const {
    VANTOR_TWEEN_SET(c->target = ObjectRef(target); c->hasTarget = target != nullptr);
}
Tween Tween::SetDelay(float seconds) const {
    // On a started tween the new delay waits for the next Restart or Rewind that includes it.
    VANTOR_TWEEN_SET(c->delay = std::max(seconds, 0.0f); if (!c->started) c->delayLeft = c->delay);
}
// customEase is cleared because Progress would prefer it to the new ease.
Tween Tween::SetEase(Ease ease) const { VANTOR_TWEEN_SET(c->ease = ease; c->customEase = nullptr); }
Tween Tween::SetEase(std::function<float(float)> ease) const {
    VANTOR_TWEEN_SET(c->ease = Ease::Custom; c->customEase = std::move(ease));
}
Tween Tween::SetEase(const AnimationCurve& curve) const {
    // The lambda holds its own copy of the curve, so the caller's may go away.
    VANTOR_TWEEN_SET(c->ease = Ease::Custom; c->customEase = [curve](float t) { return curve.Evaluate(t); });
}
Tween Tween::SetLoops(int loops, LoopType type) const {
    // A negative count is stored as -1 for endless, and 0 becomes 1.
    VANTOR_TWEEN_SET(c->loops = loops < 0 ? -1 : std::max(loops, 1); c->loopType = type);
}
Tween Tween::SetAutoKill(bool autoKill) const { VANTOR_TWEEN_SET(c->autoKill = autoKill); }
Tween Tween::SetUnscaledTime(bool unscaled) const { VANTOR_TWEEN_SET(c->unscaled = unscaled); }
Tween Tween::OnStart(Callback cb) const { VANTOR_TWEEN_SET(c->onStart = std::move(cb)); }
Tween Tween::OnPlay(Callback cb) const { VANTOR_TWEEN_SET(c->onPlay = std::move(cb)); }
Tween Tween::OnRewind(Callback cb) const { VANTOR_TWEEN_SET(c->onRewind = std::move(cb)); }
Tween Tween::OnUpdate(Callback cb) const { VANTOR_TWEEN_SET(c->onUpdate = std::move(cb)); }
Tween Tween::OnComplete(Callback cb) const { VANTOR_TWEEN_SET(c->onComplete = std::move(cb)); }
Tween Tween::OnKill(Callback cb) const { VANTOR_TWEEN_SET(c->onKill = std::move(cb)); }

namespace {

// A sequence's length: the end of its last item.
void PlaceItem(Core& seq, SeqItem item, float end) {
    seq.items.push_back(std::move(item));
    // Items may overlap, so the length is the latest end and not a sum.
    seq.duration = std::max(seq.duration, end);
}

// Refuses a tween that is invalid, the sequence itself or already in a sequence, and returns seq
// in each case.
Tween PlaceTween(const Tween& seq, float at, const Tween& t) {
    Core* s = TweenAccess::Resolve(seq);
    Core* c = TweenAccess::Resolve(t);
    if (!s || !s->isSequence || !c || c == s || c->inSequence) return seq;
    c->inSequence = true;
    c->playing = false;
    // ChildGoto subtracts the delay itself, so the countdown must not apply as well.
    c->delayLeft = 0;
    // Worked out once, so delay and loops belong on the tween before it is placed: a delay of 0.5
    // and 2 loops of 1 second take 2.5 seconds.
    const float len = c->loops < 0 ? 0 : c->delay + c->Full();  // an endless item adds no length
    s->lastAt = std::max(at, 0.0f);
    PlaceItem(*s, SeqItem{t, s->lastAt, nullptr}, s->lastAt + len);
    return seq;
}

}  // namespace

Tween Tween::Append(Tween t) const {
    Core* s = TweenAccess::Resolve(*this);
    return s ? PlaceTween(*this, s->duration, t) : *this;
}
// After appending A of 1 second and B of 2 seconds, B stands at 1 and a joined C starts there too;
// Append would put C at 3.
Tween Tween::Join(Tween t) const {
    Core* s = TweenAccess::Resolve(*this);
    return s ? PlaceTween(*this, s->lastAt, t) : *this;
}
Tween Tween::Insert(float at, Tween t) const { return PlaceTween(*this, at, t); }
Tween Tween::AppendInterval(float seconds) const {
    // Lengthens the timeline without an item, so the next Append starts later.
    VANTOR_TWEEN_SET(if (c->isSequence) c->duration += std::max(seconds, 0.0f));
}
Tween Tween::AppendCallback(Callback cb) const {
    Core* s = TweenAccess::Resolve(*this);
    return s ? InsertCallback(s->duration, std::move(cb)) : *this;
}
Tween Tween::InsertCallback(float at, Callback cb) const {
    // A callback beyond the end stretches the sequence to its time, or the position would not
    // reach it.
    VANTOR_TWEEN_SET(if (c->isSequence && cb)
                         PlaceItem(*c, SeqItem{Tween(), std::max(at, 0.0f), std::move(cb)}, std::max(at, 0.0f)));
}

#undef VANTOR_TWEEN_SET

void Tween::Play() const {
    Core* c = TweenAccess::Resolve(*this);
    if (!c || c->inSequence || c->playing) return;
    // A finished tween has nowhere to go forwards; Restart or PlayBackwards gets it moving again.
    if (c->complete && !c->backwards) return;
    if (c->backwards && c->pos <= 0 && c->started) return;  // at the start already: nowhere to go
    c->playing = true;
    // A tween still in its delay gets onPlay from Start instead.
    if (c->started) FireOn(slot_, gen_, &Core::onPlay);
}

void Tween::Pause() const {
    if (Core* c = TweenAccess::Resolve(*this)) c->playing = false;
}

void Tween::TogglePause() const {
    Core* c = TweenAccess::Resolve(*this);
    if (!c) return;
    if (c->playing) c->playing = false;
    else Play();
}

void Tween::Restart(bool includeDelay) const {
    Core* c = TweenAccess::Resolve(*this);
    if (!c || c->inSequence) return;
    if (TargetGone(*c)) {
        KillCore(slot_, false);
        return;
    }
    const float prev = c->pos;
    c->pos = 0;
    c->backwards = false;
    c->complete = false;
    c->started = false;
    c->delayLeft = includeDelay ? c->delay : 0;
    c->playing = true;
    (void)prev;
    // NaN puts the value back at its start without firing the sequence callbacks passed on the
    // way.
    if (c->captured) Apply(slot_, std::nanf(""));
    c = TweenAccess::Resolve(*this);
    // Without a delay the tween starts now rather than in the next frame, and onStart and onPlay
    // fire again. The handle was resolved anew because Apply may have led to a kill.
    if (c && c->delayLeft <= 0 && !c->started) Start(slot_);
}

void Tween::Rewind(bool includeDelay) const {
    Core* c = TweenAccess::Resolve(*this);
    if (!c || c->inSequence) return;
    if (TargetGone(*c)) {
        KillCore(slot_, false);
        return;
    }
    // Read before the reset below: a tween that had not begun gets no onRewind.
    const bool moved = c->started || c->pos > 0;
    const float prev = c->pos;
    c->playing = false;
    c->backwards = false;
    c->complete = false;
    c->started = false;
    c->pos = 0;
    c->delayLeft = includeDelay ? c->delay : 0;
    (void)prev;
    if (c->captured) Apply(slot_, std::nanf(""));
    if (moved) FireOn(slot_, gen_, &Core::onRewind);
}

void Tween::Complete() const {
    Core* c = TweenAccess::Resolve(*this);
    if (!c || c->inSequence || c->loops < 0 || c->complete) return;
    if (TargetGone(*c)) {
        KillCore(slot_, false);
        return;
    }
    c->delayLeft = 0;
    // Start reads the start value and fires onStart before the jump to the end.
    if (!c->started && !Start(slot_)) return;
    if (TweenAccess::Resolve(*this)) DoComplete(slot_);
}

void Tween::Kill(bool complete) const {
    if (TweenAccess::Resolve(*this)) KillCore(slot_, complete);
}

void Tween::Goto(float seconds, bool andPlay) const {
    Core* c = TweenAccess::Resolve(*this);
    if (!c || c->inSequence) return;
    if (TargetGone(*c)) {
        KillCore(slot_, false);
        return;
    }
    c->delayLeft = 0;
    if (!c->started && !Start(slot_)) return;
    c = TweenAccess::Resolve(*this);
    if (!c) return;
    const float prev = c->pos;
    const float full = c->Full();
    // The position counts over all loops without the delay: with 3 loops of 2 seconds, 5 is the
    // middle of the last loop and 9 becomes 6.
    c->pos = std::clamp(seconds, 0.0f, full);
    // Landing on the end pauses the tween as complete, but fires no onComplete and does not apply
    // autoKill.
    c->complete = c->loops >= 0 && c->pos >= full;
    c->playing = andPlay && !c->complete;
    Apply(slot_, prev);
    FireOn(slot_, gen_, &Core::onUpdate);
}

void Tween::PlayBackwards() const {
    Core* c = TweenAccess::Resolve(*this);
    if (!c || c->inSequence) return;
    // The direction is kept even if nothing plays yet; a tween under way just turns round, without
    // another onPlay.
    c->backwards = true;
    if (c->playing || (!c->started && c->pos <= 0)) return;
    c->playing = true;
    c->complete = false;
    FireOn(slot_, gen_, &Core::onPlay);
}

void Tween::PlayForward() const {
    Core* c = TweenAccess::Resolve(*this);
    if (!c || c->inSequence) return;
    c->backwards = false;
    Play();
}

bool Tween::IsPlaying() const {
    const Core* c = TweenAccess::Resolve(*this);
    return c && c->playing;
}
bool Tween::IsBackwards() const {
    const Core* c = TweenAccess::Resolve(*this);
    return c && c->backwards;
}
bool Tween::IsComplete() const {
    const Core* c = TweenAccess::Resolve(*this);
    return c && c->complete;
}
float Tween::Elapsed(bool includeLoops) const {
    const Core* c = TweenAccess::Resolve(*this);
    if (!c) return 0;
    if (includeLoops || c->duration <= 0) return c->pos;
    // With 3 loops of 2 seconds, pos 5 reads as 1, but pos 6 must read as 2, where fmod would give
    // 0.
    if (c->loops >= 0 && c->pos >= c->Full()) return c->duration;
    return std::fmod(c->pos, c->duration);
}
float Tween::Delay() const {
    const Core* c = TweenAccess::Resolve(*this);
    return c ? c->delay : 0;
}
float Tween::Duration(bool includeLoops) const {
    const Core* c = TweenAccess::Resolve(*this);
    if (!c) return 0;
    return includeLoops ? c->Full() : c->duration;
}
int Tween::CompletedLoops() const {
    const Core* c = TweenAccess::Resolve(*this);
    // Zero duration cannot be divided by, so such a tween counts one loop once complete.
    if (!c || c->duration <= 0) return c && c->complete ? 1 : 0;
    return static_cast<int>(std::floor(c->pos / c->duration));
}
Object* Tween::Target() const {
    const Core* c = TweenAccess::Resolve(*this);
    return c ? c->target.get() : nullptr;
}

std::vector<Tween> Tween::TweensOf(const Object* obj, bool playingOnly) {
    std::vector<Tween> out;
    TweenState& s = TS();
    // The list is in creation order. Killed tweens stay in it until Flush, and Matches leaves them
    // out.
    for (uint32_t slot : s.live) {
        const Core& c = *s.pool[slot];
        if (Matches(c, obj) && (!playingOnly || c.playing)) out.push_back(TweenAccess::Make(slot, c.gen));
    }
    return out;
}

int Tween::PlayAll(const Object* obj) {
    return ForEachOf(obj, [](const Tween& t) { t.Play(); });
}
int Tween::RestartAll(const Object* obj, bool includeDelay) {
    return ForEachOf(obj, [&](const Tween& t) { t.Restart(includeDelay); });
}
int Tween::PauseAll(const Object* obj) {
    return ForEachOf(obj, [](const Tween& t) { t.Pause(); });
}
int Tween::KillAll(const Object* obj, bool complete) {
    return ForEachOf(obj, [&](const Tween& t) { t.Kill(complete); });
}

int Tween::ActiveCount() {
    TweenState* s = tweenState.TryGet();
    if (!s) return 0;
    // Paused tweens and sequence items count too; killed ones waiting for Flush do not.
    return static_cast<int>(
        std::count_if(s->live.begin(), s->live.end(), [&](uint32_t i) { return s->pool[i]->live; }));
}

void Tween::Reserve(size_t n) {
    TweenState& s = TS();
    s.live.reserve(n);
    s.pending.reserve(n);
    s.freeSlots.reserve(n);
    while (s.pool.size() < n) {
        // NewCore takes slots from the back, so adding at the front hands out low numbers first: n
        // = 3 on an empty pool gives the list 2, 1, 0.
        s.freeSlots.insert(s.freeSlots.begin(), static_cast<uint32_t>(s.pool.size()));
        s.pool.push_back(std::make_unique<Core>());
    }
}

void Tween::RunFrame() {
    TweenState& s = TS();
    const float scaled = Time::deltaTime();
    const float unscaled = Time::unscaledDeltaTime();
    // Keeps Flush from shrinking s.live or freeing slots while the loop below walks it by index.
    ++s.busy;
    // Tweens made during the pass wait for the next frame.
    for (size_t i = 0, n = s.live.size(); i < n; ++i) {
        const uint32_t slot = s.live[i];
        Core& c = *s.pool[slot];
        if (!c.live || c.inSequence || !c.playing) continue;
        Step(slot, c.unscaled ? unscaled : scaled);
    }
    --s.busy;
    Flush();
}

Tween Tween::LocalMove(Transform* t, Vector3 to, float duration) {
    // Both lambdas test the reference before using it, and SetTarget makes Step kill the tween
    // once the transform is gone.
    Ref<Transform> r(t);
    return To([r] { return r ? Vector4(r->localPosition()) : Vector4(); },
              [r](const Vector4& v) {
                  if (r) r->set_localPosition(Vector3(v));
              },
              Vector4(to), duration)
        .SetTarget(t);
}

Tween Tween::LocalMoveAxis(Transform* t, int axis, float to, float duration) {
    Ref<Transform> r(t);
    axis = std::clamp(axis, 0, 2);
    return ToFloat([r, axis] { return r ? r->localPosition()[axis] : 0.0f; },
                   [r, axis](float v) {
                       if (!r) return;
                       // Reads the position afresh on each write, so tweens on the other axes can
                       // run at the same time.
                       Vector3 p = r->localPosition();
                       p[axis] = v;
                       r->set_localPosition(p);
                   },
                   to, duration)
        .SetTarget(t);
}

Tween Tween::Scale(Transform* t, Vector3 to, float duration) {
    Ref<Transform> r(t);
    return To([r] { return r ? Vector4(r->localScale()) : Vector4(); },
              [r](const Vector4& v) {
                  if (r) r->set_localScale(Vector3(v));
              },
              Vector4(to), duration)
        .SetTarget(t);
}

// Each angle is blended as a plain number: from 350 to 10 the rotation turns back through 180 and
// does not cross 360.
Tween Tween::LocalRotate(Transform* t, Vector3 euler, float duration) {
    Ref<Transform> r(t);
    return To([r] { return r ? Vector4(r->localEulerAngles()) : Vector4(); },
              [r](const Vector4& v) {
                  if (r) r->set_localEulerAngles(Vector3(v));
              },
              Vector4(euler), duration)
        .SetTarget(t);
}

Tween Tween::Colour(Graphic* g, Color to, float duration) {
    Ref<Graphic> r(g);
    return To([r] { return r ? Vector4(r->color()) : Vector4(); },
              [r](const Vector4& v) {
                  if (r) r->set_color(Color(v.x, v.y, v.z, v.w));
              },
              Vector4(to), duration)
        .SetTarget(g);
}

Tween Tween::Fade(Graphic* g, float alpha, float duration) {
    Ref<Graphic> r(g);
    return ToFloat([r] { return r ? r->color().a : 0.0f; },
                   [r](float a) {
                       if (!r) return;
                       // Replaces alpha in the current colour, so changes made elsewhere to red,
                       // green and blue remain.
                       Color c = r->color();
                       c.a = a;
                       r->set_color(c);
                   },
                   alpha, duration)
        .SetTarget(g);
}

Tween Tween::MaterialColour(Material* m, const char* property, Color to, float duration) {
    Ref<Material> r(m);
    // The name is turned into an id once, not on each frame; a null name selects _Color.
    const int id = Shader::PropertyToID(property ? property : "_Color");
    return To([r, id] { return r ? Vector4(r->GetColor(id)) : Vector4(); },
              [r, id](const Vector4& v) {
                  if (r) r->SetColor(id, Color(v.x, v.y, v.z, v.w));
              },
              Vector4(to), duration)
        .SetTarget(m);
}

Tween::Callback TweenCallback(CallablePtr fn) {
    // An empty callback is skipped by Fire and FireOn, so a null fn needs no further check.
    if (!fn) return nullptr;
    return [fn] {
        std::vector<Variant> results;
        fn->Invoke({}, results);
    };
}

}  // namespace vantor::engine
