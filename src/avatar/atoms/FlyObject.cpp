/*
 * Sends an effect flying from an item to a target and runs a callback with the item when the
 * flight ends. FlyObject steps the flights in Update; Finish hands each ended effect to OnFinish
 * and queues its callback in ended_, and RunCallbacks runs the queue once the flight list is
 * settled. PickItems supplies the effects from one pool per name. Its AddFly starts at once when
 * the pool exists; otherwise the request waits in waitForList_ until InitEffectPool receives the
 * loaded asset.
 */
#include "avatar/atoms/FlyObject.h"

#include <algorithm>
#include <cmath>

#include "assets/AssetHandle.h"
#include "assets/AssetManager.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/math/Random.h"
#include "framework/helpers/UObjectHelper.h"
#include "framework/log/Log.h"
#include "world/PooledAssets.h"

namespace vantor::avatar {

using CoreFoundation::Log;
using engine::GameObject;
using engine::Transform;
using engine::Vector3;

namespace {
struct PickState {
    std::shared_ptr<PickItems> instance;
    void Clear() { instance.reset(); }  // flights hold callbacks
};
engine::StateSlot<PickState> pickState;
}  // namespace

VANTOR_STATE(kPickItemsState, "PickItems", pickState);

void FlyObject::AddFly(GameObject* obj, GameObject* effect, Transform* target, Callback finishCallBack) {
    // A missing argument ends the call before anything is changed, and the callback is not run.
    if (!obj || !effect || !target) return;
    Transform* e = effect->transform();
    // Flights are told apart by their effect, so several may share one target.
    for (auto& [k, v] : flyObjList_)
        if (k.get() == e) throw InvalidOperationError("FlyObject: the effect is already flying");
    // The effect takes the item's place. Ending the flight does not show the item again; that is
    // left to the callback.
    obj->SetActive(false);
    e->set_position(obj->transform()->position());
    effect->SetActive(true);
    Vector3 velocity = engine::Random::onUnitSphere() * overlaySpeed;
    // Mirrors downward directions so that the effect never sets off below the horizontal: (0.6,
    // -0.8, 0) becomes (0.6, 0.8, 0), times overlaySpeed.
    velocity.y = std::fabs(velocity.y);
    flyObjList_.push_back({e, FlyParamer{velocity, std::move(finishCallBack), obj, target}});
    // Room for every flight ending in one frame, taken now: the frame step never grows it.
    if (ended_.capacity() < flyObjList_.capacity()) ended_.reserve(flyObjList_.capacity());
}

// Redirects only the first flight found for scrTarget; others aimed at it keep their target.
void FlyObject::ReplaceFlyingTarget(Transform* scrTarget, Transform* dstTarget) {
    if (!scrTarget || !dstTarget) return;
    for (auto& [k, v] : flyObjList_)
        if (v.target.get() == scrTarget) {
            v.target = dstTarget;
            return;
        }
}

// Only queues the callback, so the caller has to follow up with RunCallbacks. If the effect is
// already gone, the callback is still queued.
void FlyObject::Finish(std::pair<engine::Ref<Transform>, FlyParamer>& flight) {
    if (Transform* e = flight.first.get()) OnFinish(e->gameObject());
    if (flight.second.finishCallBack) ended_.emplace_back(std::move(flight.second.finishCallBack), flight.second.obj);
}

namespace {
template <class List>
void RunCallbacks(List& ended, const char* who) {
    // A callback may end further flights (which run their own callbacks): this pass works on its
    // own list and hands the capacity back afterwards.
    List run = std::move(ended);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before callbacks
    // can add to it.
    ended.clear();
    for (size_t i = 0; i < run.size(); ++i) {
        GameObject* item = run[i].second.get();
        if (!item) continue;  // the item went meanwhile: no callback
        try {
            run[i].first(item);
        } catch (const std::exception& ex) {
            Log::Error(std::string(who) + ex.what());
        }
    }
    run.clear();
    // Entries queued by a callback in the meantime must not be overwritten, so the old storage is
    // returned only when there are none.
    if (ended.empty()) ended = std::move(run);
}
}  // namespace

void FlyObject::TerminationFlying(Transform* target) {
    if (!target) return;
    auto it = std::find_if(flyObjList_.begin(), flyObjList_.end(),
                           [&](const auto& f) { return f.second.target.get() == target; });
    if (it == flyObjList_.end()) return;
    // The flight leaves the list before its callback runs, because a callback that adds or ends
    // flights would invalidate the iterator.
    auto flight = std::move(*it);
    flyObjList_.erase(it);
    Finish(flight);
    RunCallbacks(ended_, "FlyObject: ");
}

void FlyObject::TerminationAllFlying() {
    // Emptying the list first means that a flight started by one of the callbacks is not ended
    // along with the rest.
    auto all = std::move(flyObjList_);
    flyObjList_.clear();
    for (auto& f : all) Finish(f);
    RunCallbacks(ended_, "FlyObject: ");
}

void FlyObject::Update() {
    Atom::Update();
    ended_.clear();
    size_t keep = 0;
    for (size_t i = 0; i < flyObjList_.size(); ++i) {
        auto& flight = flyObjList_[i];
        Transform* e = flight.first.get();
        FlyParamer& r = flight.second;
        if (!e) continue;  // the effect is gone: nothing to finish, no callback
        Transform* target = r.target.get();
        // A lost target drops the flight through OnLost instead of Finish, so the callback is not
        // run.
        if (!target) {
            Log::Exception(Error("物品飞行:目标异常!"));
            OnLost(e->gameObject());
            continue;
        }
        const Vector3 aim = target->position() + offset;
        // Damping and speeds are applied per step, without the frame time. With a factor of 0.5 a
        // sideways push of 1 shrinks to 0.5, then 0.25, until the pull towards the target
        // dominates.
        r.velocity = r.velocity * overlaySpeedDamped;
        e->LookAt(aim);
        // The push is added first, then the effect moves at most baseSpeed towards the aim and
        // cannot overshoot it.
        e->set_position(Vector3::MoveTowards(e->position() + r.velocity, aim, baseSpeed));
        if ((e->position() - aim).magnitude() < 0.1f) {
            Finish(flight);
            continue;
        }
        if (keep != i) flyObjList_[keep] = std::move(flyObjList_[i]);
        ++keep;
    }
    flyObjList_.resize(keep);
    RunCallbacks(ended_, "FlyObject: ");
}

// ---- pick flights ----

PickItems& PickItems::Instance() {
    auto& slot = pickState.Get("PickItems").instance;
    if (!slot) {
        slot = std::make_shared<PickItems>();
        Transform* root = CoreFoundation::UObjectHelper::MakeChild("FlyEffectPool");
        CoreFoundation::UObjectHelper::Persist(root);
        slot->poolRoot_ = root;
        CoreFoundation::AtomManager::Add(slot);
    }
    return *slot;
}

PickItems::~PickItems() = default;

void PickItems::AddFly(GameObject* obj, GameObject* target, const std::string& effectName, Callback finishCallBack) {
    if (!obj || !target || effectName.empty()) return;
    // Hidden right away, even if the effect still has to load and the flight starts later.
    obj->SetActive(false);
    auto it = effectsPool_.find(effectName);
    if (it != effectsPool_.end()) {
        FlyObject::AddFly(obj, it->second->Spawn().get(), target->transform(), std::move(finishCallBack));
        return;
    }
    waitForList_.push_back({effectName, std::move(finishCallBack), obj, target->transform()});
    // The request is queued before this test, so several requests for one name share a single
    // load.
    if (!loading_.insert(effectName).second) return;  // a load is under way
    auto handle = assets::AssetManager::LoadAsync(effectName);
    // Held weakly so that a pending load does not keep the instance alive; an answer that comes
    // after it is gone is dropped.
    std::weak_ptr<Atom> self = weak_from_this();
    GameWorld::WhenLoaded(handle, [self, effectName](CoreFoundation::YieldHandle* h) {
        auto alive = self.lock();
        if (!alive) return;
        static_cast<PickItems*>(alive.get())->InitEffectPool(static_cast<assets::AssetHandle*>(h)->Asset(), effectName);
    });
}

void PickItems::InitEffectPool(engine::Object* asset, const std::string& effectName) {
    // Failed or not, the next request for the name may start a new load.
    loading_.erase(effectName);
    GameObject* templ = asset && asset->IsA<GameObject>() ? static_cast<GameObject*>(asset) : nullptr;
    // Requests waiting for the name stay queued here, and a later load that succeeds serves them.
    if (!templ) {
        Log::Error(effectName + "Pick Item don't exist ");
        return;
    }
    templ->SetActive(false);
    auto it = effectsPool_.find(effectName);
    if (it == effectsPool_.end()) {
        // Named by the whole name (paths included), so that arrival finds the pool from it.
        Transform* node = GameObject::Create(effectName)->transform();
        node->SetParent(poolRoot_.get(), false);
        auto pool = std::make_unique<Pool>();
        engine::Ref<Transform> parent(node);
        std::function<void(engine::Ref<GameObject>)> adopt = [parent](engine::Ref<GameObject> o) {
            if (GameObject* g = o.get()) g->transform()->SetParent(parent.get(), false);
        };
        // Hooked up before Build so that the first batch is adopted too. OnFinish relies on each
        // effect sitting under its pool's node.
        pool->Builded += CoreFoundation::Delegate<void(engine::Ref<GameObject>)>(std::move(adopt));
        pool->SetIncreaseMode(4);
        pool->Build(engine::Ref<GameObject>(templ), 4);
        it = effectsPool_.emplace(effectName, std::move(pool)).first;
    }
    Pool& pool = *it->second;
    // In list order; a request added by a callback meanwhile waits for the next answer.
    std::vector<WaitForInfo> ready;
    // Moves the matching requests to the back with both groups in order: for name a, the list a1,
    // b1, a2 becomes b1, a1, a2, and the tail is taken out.
    auto w = std::stable_partition(waitForList_.begin(), waitForList_.end(),
                                   [&](const WaitForInfo& i) { return i.effectName != effectName; });
    std::move(w, waitForList_.end(), std::back_inserter(ready));
    waitForList_.erase(w, waitForList_.end());
    for (WaitForInfo& i : ready)
        FlyObject::AddFly(i.obj.get(), pool.Spawn().get(), i.target.get(), std::move(i.finishCallBack));
}

void PickItems::OnFinish(GameObject* effect) {
    if (!effect) return;
    Transform* parent = effect->transform()->parent();
    // The parent node carries the full effect name, which is the pool's key, so an effect moved
    // elsewhere during its flight is no longer recognised.
    auto it = parent ? effectsPool_.find(parent->gameObject()->name()) : effectsPool_.end();
    if (it == effectsPool_.end() || !it->second->Recycle(engine::Ref<GameObject>(effect))) {
        // Not one of the pools' effects: nothing would ever hand it out again.
        CoreFoundation::UObjectHelper::Destroy(effect);
        return;
    }
    // A recycled effect stays hidden until AddFly switches it on for its next flight.
    effect->SetActive(false);
}

}  // namespace vantor::avatar
