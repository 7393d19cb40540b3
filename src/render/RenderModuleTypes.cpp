/*
 * Registers the render module's enums and classes with the engine's type registry in one pass. The
 * types are gathered in a single TypeRegistration, bound together at the end, and the post-process
 * types follow through their own function.
 */
#include "render/RenderModuleTypes.h"

#include "engine/core/TypeRegistry.h"
#include "render/ForwardRenderPipeline.h"
#include "render/MainLight.h"
#include "render/PostProcessEffects.h"
#include "render/RenderInstancing.h"
#include "render/RenderInstancingCore.h"
#include "render/RenderPipelineCore.h"
#include "render/ShaderIDs.h"
#include "render/bones/DynamicBone.h"
#include "render/scene/GlobalEffectClick.h"
#include "render/scene/OcclusionFading.h"
#include "render/scene/SceneCulling.h"
#include "render/scene/SceneSurfaces.h"
#include "render/scene/SceneUtilities.h"
#include "render/scene/StatixEventDispatcher.h"

namespace vantor::render {

// The shader tables are C++ only (no script names); the engine's render types are registered
// by the engine's own registration, before this.
void RegisterRenderModuleTypes() {
    (void)ShaderIDs::MainTex;  // the ids exist before any pipeline asks
    engine::TypeRegistration r;
    // MaterialParamType takes its script names from the VANTOR_ENUM_TYPE block at the end of
    // RenderInstancing.h; a new enumerator has to be added there as well.
    r.AddAll<eRenderPipelineMode, eShadowMapMode, eCameraRenderEvent, eRenderTarget, eShadowMapSize,
             MaterialParamType>();
    r.AddAll<RenderPipelineCoreAsset, RenderPipelineCore, ForwardRenderPipeline, MainLight>();
    r.AddAll<MaterialParam, RenderInstancing, RenderInstancingCore>();
    r.AddAll<LoopGroupMover, DuplicatorElement, PrefabReplicator, DestroyAtRuntime, GridTool, BoxRuler,
             GlobalEffectClick>();
    r.AddAll<StatixEventDispatcher, AdvanceBillboard::BillboardType, AdvanceBillboard::ForwardAxis>();
    r.AddAll<AdvanceBillboard, DepthWater, PhysicsWater>();
    r.AddAll<CullScheme, SceneOccusionCull, EffectMaterialCull, GlowMaterial>();
    r.AddAll<OcclusionManager, VantorAmbientFilter>();
    r.AddAll<DynamicBone::FreezeAxis, DynamicBoneCollider::Direction, DynamicBoneCollider::Bound>();
    r.AddAll<DynamicBoneCollider, DynamicBone>();
    // Runs once, after the last list, so a new type must be added above this line to be part of
    // the registration.
    r.Bind();
    // Kept outside r: the post-process types are registered only after the ones above are bound.
    RegisterPostProcessTypes();
}

}  // namespace vantor::render
