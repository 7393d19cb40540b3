#pragma once
#include <map>
#include <memory>
#include <unordered_set>

#include "engine/core/Ref.h"
#include "engine/math/Plane.h"
#include "engine/scene/Behaviour.h"
#include "render/RenderServices.h"
#include "render/RenderInstancing.h"

namespace vantor::engine {
class Camera;
class CommandBuffer;
class Mesh;
}  // namespace vantor::engine

namespace vantor::render {

// On the main camera's node: sorts the crowd objects into tables by model and groups by keywords
// and animation texture, and draws each group in instanced batches of at most 20.
class RenderInstancingCore final : public engine::Behaviour, public IInstancingCore {
    VANTOR_OBJECT(RenderInstancingCore, engine::Behaviour)
public:
    static constexpr int MaxInstanceCount = RenderInstancings::kMaxInstances;

    RenderInstancingCore();
    ~RenderInstancingCore() override;

    static RenderInstancingCore* Instance();
    // The core on the main camera's node (none when it has none); nothing without a main camera.
    static void UpdateInstance();
    bool Enabled() const { return true; }

    void AddRenderInstancing(RenderInstancing* object);
    void RemoveRenderInstancing(RenderInstancing* object);
    void AddRenderQueue(RenderInstancings& table, RenderInstancing* object);
    void DoRender(engine::CommandBuffer& commands, engine::Camera* camera, int pass, bool shadow) override;

    const std::unordered_set<RenderInstancing*>& renderInstances() const { return renderInstances_; }
    const std::map<int, std::unique_ptr<RenderInstancings>>& renderInstancesTable() const { return tables_; }
    bool IsMeshBonesProcessed(engine::Mesh* mesh) const { return meshBonesProcessed_.count(mesh) > 0; }

protected:
    void Start() override { UpdateInstance(); }
    void OnDestroy() override;

private:
    void RenderInstances(RenderInstancings& table, MaterialRenderInstancings& group, AnimTexture* texture,
                         const engine::Plane planes[6], int pass, engine::CommandBuffer& commands, size_t& batch);
    void PrepareBones(RenderInstancing* object, engine::Mesh* mesh);

    std::unordered_set<RenderInstancing*> renderInstances_;
    std::map<int, std::unique_ptr<RenderInstancings>> tables_;
    std::unordered_set<engine::Mesh*> meshBonesProcessed_;
};

}  // namespace vantor::render
