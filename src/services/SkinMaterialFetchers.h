#pragma once
#include "director/DirectorServices.h"

namespace vantor::services {

// The timeline's material fetchers: the object registry's setters of the skin controller of the
// world object that owns the node (none for any other node). Each setter holds the controller it
// was fetched for weakly and looks the node's controller up again when called: one kept past its
// object (released, or its node pooled and given to another object) does nothing.
class SkinMaterialFetchers final : public director::IMaterialFetchers {
public:
    std::function<void(int, float)> SetFloatFunc(Node node) override;
    std::function<void(int, engine::Color)> SetColorFunc(Node node) override;
    std::function<void(int, engine::Vector4)> SetVec4Func(Node node) override;
    std::function<void(int, engine::Object*)> SetTextureFunc(Node node) override;
    std::function<void(const std::string&, bool)> SetMacroFunc(Node node) override;
    std::function<void(std::vector<director::BakedMesh>&)> SampleBakedMeshFunc(Node node) override;
    std::function<void(engine::Color)> TintColorFunc(Node node) override;
    std::function<void(engine::Color)> AddColorFunc(Node node) override;
};

}  // namespace vantor::services
