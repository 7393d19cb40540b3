#pragma once
#include <functional>
#include <memory>

#include "director/DirectorClip.h"
#include "engine/math/Color.h"
#include "variables/NObject.h"

namespace vantor::director {

// Sets one whole-object colour of a world object while inside and leaves the neutral colour at
// the end. The setter comes from the installed material fetchers (the skin controller's).
class PlayerColorClip : public DirectorClip {
    VANTOR_OBJECT(PlayerColorClip, DirectorClip)
public:
    std::shared_ptr<CoreFoundation::NObject> target = std::make_shared<CoreFoundation::NObject>();
    engine::Color color{1, 1, 1, 1};
    std::function<void(engine::Color)> SetColorFunc;  // run state

    void OnEnter() override { Apply(); }
    void OnReverseEnter() override { Apply(); }
    void OnExit() override { Reset(); }
    void OnReverseExit() override { Reset(); }
    void OnStop() override;
    void OnShutdown() override;
    void OnDestroy() override { Reset(); }

protected:
    virtual std::function<void(engine::Color)> Fetch(engine::GameObject* node) = 0;
    virtual engine::Color Neutral() const = 0;

private:
    void Apply();
    void Reset();
};

class PlayerTintColor final : public PlayerColorClip {
    VANTOR_OBJECT(PlayerTintColor, PlayerColorClip)
protected:
    std::function<void(engine::Color)> Fetch(engine::GameObject* node) override;
    engine::Color Neutral() const override { return {1, 1, 1, 1}; }
};

class PlayerAddColor final : public PlayerColorClip {
    VANTOR_OBJECT(PlayerAddColor, PlayerColorClip)
protected:
    std::function<void(engine::Color)> Fetch(engine::GameObject* node) override;
    engine::Color Neutral() const override { return {0, 0, 0, 1}; }
};

}  // namespace vantor::director
