/*
 * Runs a timeline player through the life of a pooled object. OnBuilded keeps the pool's recycler
 * and preloads, OnUsed wakes, refreshes and plays the node, and OnRecycled stops and hides it. At
 * the end of play the recycler takes the player back; without one, the ordinary finish of
 * DirectorPlayer applies.
 */
#include "director/EffectPlayer.h"

#include "framework/helpers/UObjectHelper.h"

namespace vantor::director {

VANTOR_DEFINE_TYPE(EffectPlayer, "EffectPlayer")
void EffectPlayer::Bind(engine::ClassBuilder<EffectPlayer>& b) {
    b.Implements<CoreFoundation::IPoolObject>()
        .Method("Clone", [](EffectPlayer& e) { return e.CloneNode(); })
        .Method("OnUsed", [](EffectPlayer& e) { e.OnUsed({}); })
        .Method("OnRecycled", [](EffectPlayer& e) { e.OnRecycled(); });
}

EffectPlayer* EffectPlayer::CloneNode() const {
    if (!gameObject()) return nullptr;
    auto* copy = CoreFoundation::UObjectHelper::Clone(gameObject());
    auto* node = dynamic_cast<engine::GameObject*>(copy);
    return node ? node->GetComponent<EffectPlayer>() : nullptr;
}

void EffectPlayer::OnBuilded(const CoreFoundation::SpawnerRecycler& r) {
    recycler = r;
    // Play is left to OnUsed, which must refresh the targets first.
    autoPlay = false;
    Preload();
}

// Refreshed before each use, so that actor targets are resolved anew.
void EffectPlayer::OnUsed(const engine::VariantList&) {
    engine::GameObject* node = gameObject();
    if (!node) return;
    if (!IsInitialized()) node->SetActive(true);  // wakes it: initialised and optimised on waking
    if (IsInitialized()) Refresh();
    // A reused node is still inactive from OnRecycled here, so it is refreshed before it is shown
    // and played.
    node->SetActive(true);
    Play();
}

void EffectPlayer::OnRecycled() {
    Stop();
    if (engine::GameObject* node = gameObject()) node->SetActive(false);
}

bool EffectPlayer::OnDestroying() {
    Stop();
    return true;
}

void EffectPlayer::OnFinished() {
    if (recycler) recycler(this);
    else DirectorPlayer::OnFinished();
}

}  // namespace vantor::director
