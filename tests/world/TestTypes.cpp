/*
 * Gathers the type registration of all the modules the world tests build on into one call, with
 * the engine first and the world types last. A further module needs both its header and its call
 * added here.
 */
#include "support/TestTypes.h"

#include "app/AppTypes.h"
#include "assets/AssetsTypes.h"
#include "engine/EngineTypes.h"
#include "framework/FrameworkTypes.h"
#include "net/NetTypes.h"
#include "render/RenderModuleTypes.h"
#include "variables/DataSetTypes.h"
#include "variables/VariablesTypes.h"
#include "world/WorldTypes.h"

namespace vantor::testsupport {

void RegisterSuiteTypes() {
    engine::RegisterEngineTypes();
    CoreFoundation::RegisterFrameworkTypes();
    app::RegisterAppTypes();
    net::RegisterNetTypes();
    assets::RegisterAssetsTypes();
    CoreFoundation::RegisterVariablesTypes();
    variables::RegisterDataSetTypes();
    render::RegisterRenderModuleTypes();
    GameWorld::RegisterWorldTypes();
}

}  // namespace vantor::testsupport

VANTOR_TEST_TYPES();
