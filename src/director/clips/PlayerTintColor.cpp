/*
 * Pushes a colour into a world object through a setter function when the clip is entered from
 * either end, and pushes the neutral colour when it is left, stopped, shut down or destroyed. The
 * base clip runs that sequence, while the two concrete clips choose which fetcher supplies the
 * setter and which colour counts as neutral. SetColorFunc links the two halves: Apply fills it and
 * Reset empties it.
 */
#include "director/clips/PlayerTintColor.h"

#include "director/DirectorServices.h"
#include "director/clips/MaterialSetters.h"

#include "director/DirectorAttributes.h"
#include "director/DirectorTrack.h"

namespace vantor::director {

void PlayerColorClip::Apply() {
    engine::GameObject* node = NodeOf(target);
    if (!node) return;
    // Fetched again on each enter, so a target changed since the last run gets its own setter.
    SetColorFunc = Fetch(node);
    if (SetColorFunc) SetColorFunc(color);
}

void PlayerColorClip::Reset() {
    // The setter holds its object weakly: one outlived by its object writes nothing.
    if (SetColorFunc) SetColorFunc(Neutral());
    // Emptying the setter makes a further Reset, such as OnDestroy after OnShutdown, write
    // nothing.
    SetColorFunc = nullptr;
}

void PlayerColorClip::OnStop() {
    Reset();
    DirectorClip::OnStop();
}

void PlayerColorClip::OnShutdown() {
    Reset();
    DirectorClip::OnShutdown();
}

std::function<void(engine::Color)> PlayerTintColor::Fetch(engine::GameObject* node) {
    IMaterialFetchers* f = DirectorServices::Current().materials;
    // Without installed fetchers the setter is empty, which Apply and Reset both skip.
    return f ? f->TintColorFunc(node) : nullptr;
}

std::function<void(engine::Color)> PlayerAddColor::Fetch(engine::GameObject* node) {
    IMaterialFetchers* f = DirectorServices::Current().materials;
    return f ? f->AddColorFunc(node) : nullptr;
}

VANTOR_DEFINE_TYPE(PlayerColorClip, "PlayerColorClip")
void PlayerColorClip::Bind(engine::ClassBuilder<PlayerColorClip>& b) {
    b.Abstract().Field("target", &PlayerColorClip::target).Field("color", &PlayerColorClip::color);
}

VANTOR_DEFINE_TYPE(PlayerTintColor, "PlayerTintColor")
void PlayerTintColor::Bind(engine::ClassBuilder<PlayerTintColor>& b) {
    b.AddAttribute(std::make_shared<DirectorGraphAttribute>(
        "Player/Effect/Tint Color", std::vector<const engine::TypeInfo*>{&DirectorGlobalTrack::StaticType()}));
}

VANTOR_DEFINE_TYPE(PlayerAddColor, "PlayerAddColor")
void PlayerAddColor::Bind(engine::ClassBuilder<PlayerAddColor>& b) {
    b.AddAttribute(std::make_shared<DirectorGraphAttribute>(
        "Player/Effect/Add Color", std::vector<const engine::TypeInfo*>{&DirectorGlobalTrack::StaticType()}));
}

}  // namespace vantor::director
