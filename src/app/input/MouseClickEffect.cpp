/*
 * Loads up to two effect prefabs asynchronously, keeps an inactive instance of each, and replays
 * that instance wherever a click lands. Init starts the loads and hooks the two play methods to
 * InputHandler's click events, which drive everything from then on. A click that comes before its
 * load has finished finds no transform and does nothing. The object itself lives in a runtime
 * state slot, and its raw playable pointers are read through accessors that check the owning
 * component first.
 */
#include "app/input/MouseClickEffect.h"

#include "app/loop/GameAppServices.h"

#include <vector>

#include "app/input/InputHandler.h"
#include "engine/core/RuntimeState.h"
#include "engine/scene/Component.h"
#include "engine/scene/Instantiate.h"
#include "framework/application/AppServices.h"

namespace vantor::app {

using CoreFoundation::IPlayable;

namespace {
struct MouseClickEffectState {
    std::unique_ptr<MouseClickEffect> instance;
    void Clear() { instance.reset(); }  // holds scene objects
};
engine::StateSlot<MouseClickEffectState> mouseClickEffectState;
}  // namespace

VANTOR_STATE(kMouseClickEffectState, "MouseClickEffect", mouseClickEffectState);

// After Clear the next call builds a new object with empty paths and no effects, so the paths must
// be set and Init run again on it.
MouseClickEffect& MouseClickEffect::Instance() {
    auto& instance = mouseClickEffectState.Get("MouseClickEffect").instance;
    if (!instance) instance = std::make_unique<MouseClickEffect>();
    return *instance;
}

namespace {

// The playable of an instance and the component that carries it.
IPlayable* FindPlayable(engine::GameObject* node, engine::Component*& owner) {
    // LoadEffect has already deactivated the node, so the search has to cover inactive nodes. The
    // first component that is also an IPlayable wins.
    std::vector<engine::Component*> all;
    node->GetComponentsInChildren(engine::Component::StaticType(), true, all);
    for (engine::Component* c : all)
        if (auto* p = dynamic_cast<IPlayable*>(c)) {
            owner = c;
            return p;
        }
    owner = nullptr;
    return nullptr;
}

}  // namespace

void MouseClickEffect::Init() {
    // A path set after an earlier Init is picked up by the next one; an effect already held is not
    // loaded again.
    if (!uiEffect() && !uiEffectPath.empty())
        LoadEffect(uiEffectPath, [this](IPlayable* p, engine::Transform* t) {
            uiEffect_ = p;
            ui_ = t;
            // The same object seen as a component: uiEffect() tests this reference before it hands
            // out the raw pointer, which would dangle once the instance is destroyed.
            uiEffectOwner_ = p ? dynamic_cast<engine::Component*>(p) : nullptr;
        });
    if (!senceEffect() && !senceEffectPath.empty())
        LoadEffect(senceEffectPath, [this](IPlayable* p, engine::Transform* t) {
            senceEffect_ = p;
            sence_ = t;
            senceEffectOwner_ = p ? dynamic_cast<engine::Component*>(p) : nullptr;
        });
    // Once per handler, however often Init runs.
    auto onUI = CoreFoundation::Delegate<void(engine::Vector2)>::Member(this, &MouseClickEffect::PlayUIEffect);
    auto onScene = CoreFoundation::Delegate<void(engine::Vector3)>::Member(this, &MouseClickEffect::PlaySenceEffect);
    InputHandler::UIClick().Remove(onUI);
    InputHandler::UIClick().Add(onUI);
    InputHandler::SceneClick().Remove(onScene);
    InputHandler::SceneClick().Add(onScene);
}

// The callback is skipped when the asset is no node template, so the fields keep their values. A
// template without a playable still calls it, with a null playable and a valid transform.
void MouseClickEffect::LoadEffect(const std::string& path, PlayableCallback callback) {
    auto done = [callback = std::move(callback)](engine::Object* asset) {
        auto* prefab = dynamic_cast<engine::GameObject*>(asset);
        if (!prefab) return;  // missing or not a node template
        auto* inst = engine::Instantiate(prefab);
        inst->SetActive(false);
        engine::Component* owner = nullptr;
        IPlayable* playable = FindPlayable(inst, owner);
        callback(playable, inst->transform());
    };
    CoreFoundation::AppServices::Current().assets->LoadAsync(path, std::move(done));
}

void MouseClickEffect::PlayUIEffect(engine::Vector2 screenPosition) {
    engine::Transform* t = ui_.get();
    if (!t) return;
    engine::Vector3 p(screenPosition.x, screenPosition.y, 0);
    GameAppServices::Current().ui->ScreenToWorldPos(screenPosition, p);
    // Keeps the effect on the plane z = 0, whatever depth the conversion gives.
    p.z = 0;
    t->set_position(p);
    PlayEffect(uiEffect(), t->gameObject());
}

void MouseClickEffect::PlaySenceEffect(engine::Vector3 worldPosition) {
    engine::Transform* t = sence_.get();
    if (!t) return;
    t->set_position(worldPosition);
    PlayEffect(senceEffect(), t->gameObject());
}

void MouseClickEffect::PlayEffect(IPlayable* effect, engine::GameObject* node) {
    if (!effect) return;
    // One instance serves all clicks of its kind, so a running effect is cut short and restarted
    // at the new place. The node is activated before Play because LoadEffect left it inactive.
    if (effect->IsPlaying()) effect->Stop();
    if (node) node->SetActive(true);
    effect->Play();
}

}  // namespace vantor::app
