/*
 * Turns an engine object into a pipeline asset and hands it to the engine's graphics settings.
 * Loading, mode setting and installing all go through Resolve, which returns a pipeline asset
 * unchanged and parses a text asset, keeping the result under its instance id. Parsed assets are
 * owned here, so pointers to them end with the service.
 */
#include "render/RenderPipelineService.h"

#include "engine/assets/Resources.h"
#include "engine/assets/TextAsset.h"
#include "engine/render/RenderPipeline.h"
#include "framework/log/Log.h"

namespace vantor::render {

using CoreFoundation::Log;

RenderPipelineService::~RenderPipelineService() {
    // The engine must not keep an asset this service frees.
    for (auto& [id, a] : read_)
        if (engine::GraphicsSettings::renderPipelineAsset() == a.get())
            engine::GraphicsSettings::set_renderPipelineAsset(nullptr);
}

RenderPipelineCoreAsset* RenderPipelineService::Resolve(engine::Object* asset) {
    if (!asset) return nullptr;
    if (asset->IsA(RenderPipelineCoreAsset::StaticType())) return static_cast<RenderPipelineCoreAsset*>(asset);
    if (!asset->IsA(engine::TextAsset::StaticType())) {
        Log::Error("RenderPipelineService: '" + asset->name() + "' is not a render pipeline asset");
        return nullptr;
    }
    // A repeated call with the same text asset gives the same object, so a mode set through
    // SetMode still holds when Install follows.
    auto it = read_.find(asset->GetInstanceID());
    if (it != read_.end()) return it->second.get();
    auto made = RenderPipelineCoreAsset::FromJson(static_cast<engine::TextAsset*>(asset)->text(), asset->name());
    // A failed parse is not stored, so the next call parses again.
    if (!made) return nullptr;
    return (read_[asset->GetInstanceID()] = std::move(made)).get();
}

engine::Object* RenderPipelineService::LoadBuiltinAsset(std::string_view path) {
    return Resolve(engine::Resources::Load(path));
}

void RenderPipelineService::SetMode(engine::Object* asset, int mode) {
    RenderPipelineCoreAsset* a = Resolve(asset);
    if (!a) return;
    if (mode != 0 && mode != 1) {
        Log::Error("RenderPipelineService: unknown render pipeline mode " + std::to_string(mode));
        return;
    }
    a->SetPipelineMode(eRenderPipelineMode(mode));
}

void RenderPipelineService::Install(engine::Object* asset) {
    if (RenderPipelineCoreAsset* a = Resolve(asset)) engine::GraphicsSettings::set_renderPipelineAsset(a);
}

}  // namespace vantor::render
