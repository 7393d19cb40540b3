#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "director/DirectorClip.h"
#include "engine/core/Ref.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "variables/NObject.h"
#include "variables/NSColor.h"
#include "variables/NSFloat.h"
#include "variables/NVector4.h"

namespace vantor::director {

// The base of clips that change an actor's renderer through its property block, leaving the
// shared material alone: the block as it was is saved at caching and put back at restoring, and
// each stay builds on the renderer's current block before applying its own modifications.
class MaterialBase : public DirectorClip {
    VANTOR_OBJECT(MaterialBase, DirectorClip)
public:
    std::string baseOnShaderName;  // authored; not read at run time
    engine::Ref<engine::Renderer> rendererCache;
    engine::MaterialPropertyBlock lastPropertyBlock;
    engine::MaterialPropertyBlock propertyBlockCache;

    // The renderer on the actor target (null without one).
    engine::Renderer* GetRenderer();

    virtual void ModifyFloat(const std::string& name, float value);
    virtual void ModifyVector(const std::string& name, engine::Vector4 value);
    // Stored as a vector of the four components, without colour-space conversion.
    virtual void ModifyColor(const std::string& name, engine::Color value);
    virtual void ModifyTexture(const std::string& name, engine::Texture* value);
    void ApplyModify();

    void OnInitialize() override;
    void OnRefresh() override;
    void OnCaching() override;
    void OnStay(float selfTime) override;
    void OnRestoring() override;

private:
    engine::Renderer* FindRenderer();
};

// Drives the main texture's tiling and offset and a list of named properties over the clip.
class MaterialModifier : public MaterialBase {
    VANTOR_OBJECT(MaterialModifier, MaterialBase)
public:
    enum class PropertyType : int32_t { Color = 0, Vector = 1, Float = 2, Range = 3, Texture = 4 };

    class PropertyData {
        VANTOR_SYSTEM_TYPE(PropertyData)
    public:
        virtual ~PropertyData() = default;
        std::string name;
        PropertyType type = PropertyType::Color;
        std::shared_ptr<CoreFoundation::NSFloat> floatValue = std::make_shared<CoreFoundation::NSFloat>();
        std::shared_ptr<CoreFoundation::NSColor> colorValue = std::make_shared<CoreFoundation::NSColor>();
        std::shared_ptr<CoreFoundation::NVector4> vectorValue = std::make_shared<CoreFoundation::NVector4>();
        std::shared_ptr<CoreFoundation::NObject> textureValue = std::make_shared<CoreFoundation::NObject>();
    };

    bool tiling = false;
    std::shared_ptr<CoreFoundation::NSFloat> tilingX = std::make_shared<CoreFoundation::NSFloat>(1.0f);
    std::shared_ptr<CoreFoundation::NSFloat> tilingY = std::make_shared<CoreFoundation::NSFloat>(1.0f);
    bool offset = false;
    std::shared_ptr<CoreFoundation::NSFloat> offsetX = std::make_shared<CoreFoundation::NSFloat>(0.0f);
    std::shared_ptr<CoreFoundation::NSFloat> offsetY = std::make_shared<CoreFoundation::NSFloat>(0.0f);
    std::vector<std::shared_ptr<PropertyData>> propertyDatas;

    void OnStay(float selfTime) override;
};

}  // namespace vantor::director

VANTOR_ENUM_TYPE(vantor::director::MaterialModifier::PropertyType, "MaterialModifier.PropertyType",
                 {{"Color", vantor::director::MaterialModifier::PropertyType::Color},
                  {"Vector", vantor::director::MaterialModifier::PropertyType::Vector},
                  {"Float", vantor::director::MaterialModifier::PropertyType::Float},
                  {"Range", vantor::director::MaterialModifier::PropertyType::Range},
                  {"Texture", vantor::director::MaterialModifier::PropertyType::Texture}})
