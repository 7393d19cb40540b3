#pragma once
#include <map>
#include <memory>

#include "framework/application/AppServices.h"
#include "render/RenderPipelineCore.h"

namespace vantor::render {

// The launcher's render pipeline: the asset from the built-in resources (or the bundles), given
// its mode and installed as the engine's pipeline asset. A stored asset is a "vantor-render-pipeline"
// text file (docs/rendering.md); this service keeps what it read from one.
class RenderPipelineService final : public CoreFoundation::IRenderPipelineService {
public:
    ~RenderPipelineService() override;
    engine::Object* LoadBuiltinAsset(std::string_view path) override;
    void SetMode(engine::Object* asset, int mode) override;
    void Install(engine::Object* asset) override;

    // The pipeline asset an object stands for: itself, or the asset read from a text asset.
    RenderPipelineCoreAsset* Resolve(engine::Object* asset);

private:
    std::map<int, std::unique_ptr<RenderPipelineCoreAsset>> read_;  // by the text asset's id
};

}  // namespace vantor::render
