/*
 * Awake links two components of one node: it stores a captureless factory in the Launcher beside
 * it, so the app is built when that factory is called, not here; without a Launcher nothing
 * happens.
 */
#include "app/loop/AppEntryDefine.h"

#include "app/loop/GameApp.h"
#include "engine/core/TypeRegistry.h"
#include "engine/scene/GameObject.h"

namespace vantor::app {

VANTOR_DEFINE_TYPE(AppEntryDefine, "AppEntryDefine")

void AppEntryDefine::Bind(engine::ClassBuilder<AppEntryDefine>&) {}

void AppEntryDefine::Awake() {
    static const CoreFoundation::Launcher::MakeAppFunc factory = [] {
        return std::unique_ptr<CoreFoundation::App>(std::make_unique<GameApp>());
    };
    auto* launcher = gameObject()->GetComponent<CoreFoundation::Launcher>();
    if (!launcher) return;
    launcher->SetMakeAppFunc(factory);
}

}  // namespace vantor::app
