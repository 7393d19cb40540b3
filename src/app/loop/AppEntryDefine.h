#pragma once
#include "engine/scene/Behaviour.h"
#include "framework/boot/Launcher.h"

namespace vantor::app {

// The game's entry definition, on the launcher's node of the boot scene: when it wakes it hands
// that launcher a factory that makes a new GameApp each time.
class AppEntryDefine : public engine::Behaviour {
    VANTOR_OBJECT(AppEntryDefine, engine::Behaviour)
protected:
    void Awake() override;
};

}  // namespace vantor::app
