/*
 * Changes a renderer through its property block and restores the block afterwards. OnCaching saves
 * the block, OnStay loads the current one into propertyBlockCache, the Modify calls write to that
 * copy, and ApplyModify sends it to the renderer. A derived clip therefore calls the base OnStay
 * first, then modifies, then applies. MaterialModifier follows this path with values evaluated
 * over the clip's length.
 */
#include "director/clips/MaterialBase.h"

#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

#include "director/DirectorAttributes.h"
#include "director/DirectorTrack.h"

namespace vantor::director {

namespace {
int Id(const std::string& name) { return engine::Shader::PropertyToID(name); }
}  // namespace

engine::Renderer* MaterialBase::FindRenderer() {
    engine::Transform* t = Target();
    return t ? t->gameObject()->GetComponent<engine::Renderer>() : nullptr;
}

// An empty cache leads to a new search even when optimised, so a target without a renderer is
// searched on each call.
engine::Renderer* MaterialBase::GetRenderer() {
    // Once optimised the cache answers, filled on first use and again by each refresh.
    if (!Optimized() || InRefreshing() || !rendererCache) rendererCache = engine::Ref<engine::Renderer>(FindRenderer());
    return rendererCache.get();
}

void MaterialBase::OnInitialize() {
    DirectorClip::OnInitialize();
    // An empty lastPropertyBlock means that nothing was saved, which OnRestoring checks; a block
    // left from an earlier run would be mistaken for a saved one.
    lastPropertyBlock.Clear();
    propertyBlockCache.Clear();
}

void MaterialBase::OnRefresh() {
    DirectorClip::OnRefresh();
    rendererCache = engine::Ref<engine::Renderer>(FindRenderer());
}

void MaterialBase::OnCaching() {
    DirectorClip::OnCaching();
    if (engine::Renderer* r = GetRenderer()) r->GetPropertyBlock(lastPropertyBlock);
}

void MaterialBase::OnStay(float selfTime) {
    DirectorClip::OnStay(selfTime);
    // Overwrites the working copy, so modifications that were never applied are lost, while
    // properties set on the renderer by others are carried along.
    if (engine::Renderer* r = GetRenderer()) r->GetPropertyBlock(propertyBlockCache);
}

void MaterialBase::OnRestoring() {
    DirectorClip::OnRestoring();
    engine::Renderer* r = GetRenderer();
    if (!r) return;
    // While stopping, or with nothing saved, the renderer gets an empty block and shows its
    // material's own values. Otherwise the saved block returns. Both replace the whole block,
    // including properties set by others since caching.
    if (InStopping() || lastPropertyBlock.isEmpty()) r->SetPropertyBlock(engine::MaterialPropertyBlock());
    else r->SetPropertyBlock(lastPropertyBlock);
}

void MaterialBase::ModifyFloat(const std::string& name, float value) { propertyBlockCache.SetFloat(Id(name), value); }
void MaterialBase::ModifyVector(const std::string& name, engine::Vector4 value) {
    propertyBlockCache.SetVector(Id(name), value);
}
void MaterialBase::ModifyColor(const std::string& name, engine::Color value) {
    propertyBlockCache.SetVector(Id(name), engine::Vector4(value.r, value.g, value.b, value.a));
}
void MaterialBase::ModifyTexture(const std::string& name, engine::Texture* value) {
    propertyBlockCache.SetTexture(Id(name), value);
}

// Setting a block replaces the renderer's previous one, which is why OnStay starts from the
// current block and not from an empty one.
void MaterialBase::ApplyModify() {
    if (engine::Renderer* r = GetRenderer()) r->SetPropertyBlock(propertyBlockCache);
}

void MaterialModifier::OnStay(float selfTime) {
    MaterialBase::OnStay(selfTime);
    engine::Renderer* r = GetRenderer();
    // The shared material supplies the starting tiling and offset. Without it the method leaves
    // before ApplyModify, so the named properties are not written either.
    engine::Material* shared = r ? r->sharedMaterial() : nullptr;
    if (!shared) return;
    // Time as a share of the clip: 0.5 s into a 2 s clip gives 0.25. A clip of zero length
    // evaluates at 0 instead of dividing by zero.
    const float t = duration > 0 ? selfTime / duration : 0;
    if (tiling || offset) {
        engine::Vector2 s = shared->mainTextureScale(), o = shared->mainTextureOffset();
        // Scale goes in x and y, offset in z and w, and a part that is not driven keeps the
        // material's value. With scale (2, 3), offset (0.1, 0) and only offset on, values of 0.5
        // and 0 give (2, 3, 0.5, 0).
        engine::Vector4 st(s.x, s.y, o.x, o.y);
        if (tiling) {
            if (tilingX) st.x = tilingX->GetValue(t);
            if (tilingY) st.y = tilingY->GetValue(t);
        }
        if (offset) {
            if (offsetX) st.z = offsetX->GetValue(t);
            if (offsetY) st.w = offsetY->GetValue(t);
        }
        ModifyVector("_MainTex_ST", st);
    }
    for (const auto& d : propertyDatas) {
        if (!d) continue;
        switch (d->type) {
            case PropertyType::Color:
                if (d->colorValue) ModifyColor(d->name, d->colorValue->GetValue(t));
                break;
            case PropertyType::Vector:
                // Read without t, so a vector property is the same at each time of the clip,
                // unlike colours and floats.
                if (d->vectorValue) ModifyVector(d->name, d->vectorValue->Value());
                break;
            case PropertyType::Float:
            case PropertyType::Range:
                if (d->floatValue) ModifyFloat(d->name, d->floatValue->GetValue(t));
                break;
            case PropertyType::Texture:
                ModifyTexture(d->name, d->textureValue ? d->textureValue->To<engine::Texture>() : nullptr);
                break;
            default: break;
        }
    }
    // Applied once after the loop, so the renderer receives the clip's changes as one block.
    ApplyModify();
}

VANTOR_DEFINE_TYPE(MaterialBase, "MaterialBase")
void MaterialBase::Bind(engine::ClassBuilder<MaterialBase>& b) {
    b.Field("baseOnShaderName", &MaterialBase::baseOnShaderName)
        .Method("GetRenderer", &MaterialBase::GetRenderer)
        .Method("ApplyModify", &MaterialBase::ApplyModify);
}

VANTOR_DEFINE_SYSTEM_TYPE(MaterialModifier::PropertyData, "MaterialModifier.PropertyData", void)
void MaterialModifier::PropertyData::Bind(engine::ClassBuilder<MaterialModifier::PropertyData>& b) {
    using P = MaterialModifier::PropertyData;
    b.Field("name", &P::name)
        .Field("type", &P::type)
        .Field("floatValue", &P::floatValue)
        .Field("colorValue", &P::colorValue)
        .Field("vectorValue", &P::vectorValue)
        .Field("textureValue", &P::textureValue);
}

VANTOR_DEFINE_TYPE(MaterialModifier, "MaterialModifier")
void MaterialModifier::Bind(engine::ClassBuilder<MaterialModifier>& b) {
    b.AddAttribute(std::make_shared<DirectorGraphAttribute>(
        "Renderer/Material Modifier", std::vector<const engine::TypeInfo*>{&DirectorActorTrack::StaticType()}));
    b.Field("tiling", &MaterialModifier::tiling)
        .Field("tilingX", &MaterialModifier::tilingX)
        .Field("tilingY", &MaterialModifier::tilingY)
        .Field("offset", &MaterialModifier::offset)
        .Field("offsetX", &MaterialModifier::offsetX)
        .Field("offsetY", &MaterialModifier::offsetY)
        .Field("propertyDatas", &MaterialModifier::propertyDatas);
}

}  // namespace vantor::director
