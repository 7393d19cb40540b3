/*
 * Fills the five material setters of a node from two sources. FetchMissing asks the installed
 * fetchers and FallBackToRenderer writes to the node's renderer; both fill only empty setters, so
 * whichever runs first wins. Forget empties the set.
 */
#include "director/clips/MaterialSetters.h"

#include "director/DirectorServices.h"
#include "engine/core/Ref.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace vantor::director {

// A component yields the node it sits on. An empty variable, or an object of another kind, yields
// null.
engine::GameObject* NodeOf(const std::shared_ptr<CoreFoundation::NObject>& variable) {
    if (!variable) return nullptr;
    engine::Object* o = variable->Value().get();
    if (!o) return nullptr;
    if (o->IsA(engine::GameObject::StaticType())) return static_cast<engine::GameObject*>(o);
    if (o->IsA(engine::Component::StaticType())) return static_cast<engine::Component*>(o)->gameObject();
    return nullptr;
}

// Filled setters are kept even if node differs from last time, so call Forget before changing
// target. A fetcher that returns an empty function leaves its setter missing, to be asked again or
// filled by the fallback.
void MaterialSetters::FetchMissing(engine::GameObject* node, bool floats, bool colors, bool vectors, bool textures,
                                   bool macros) {
    IMaterialFetchers* f = DirectorServices::Current().materials;
    if (!f || !node) return;
    if (floats && !setFloat) setFloat = f->SetFloatFunc(node);
    if (colors && !setColor) setColor = f->SetColorFunc(node);
    if (vectors && !setVec4) setVec4 = f->SetVec4Func(node);
    if (textures && !setTexture) setTexture = f->SetTextureFunc(node);
    if (macros && !setMacro) setMacro = f->SetMacroFunc(node);
}

void MaterialSetters::FallBackToRenderer(engine::GameObject* node) {
    engine::Renderer* r = node ? node->GetComponent<engine::Renderer>() : nullptr;
    // The setters stay empty here, and calling an empty std::function throws, so test a setter
    // before using it.
    if (!r || !r->sharedMaterial()) return;
    engine::Ref<engine::Renderer> ref(r);
    // Each fallback setter copies this lambda and finds the material at the time of writing, so a
    // material swapped on the renderer later is followed.
    auto material = [ref]() -> engine::Material* {
        engine::Renderer* live = ref.get();
        return live && live->sharedMaterial() ? live->material() : nullptr;
    };
    if (!setMacro)
        setMacro = [material](const std::string& k, bool on) {
            if (engine::Material* m = material()) on ? m->EnableKeyword(k) : m->DisableKeyword(k);
        };
    if (!setFloat)
        setFloat = [material](int id, float v) {
            if (engine::Material* m = material()) m->SetFloat(id, v);
        };
    if (!setColor)
        setColor = [material](int id, engine::Color v) {
            if (engine::Material* m = material()) m->SetColor(id, v);
        };
    if (!setVec4)
        setVec4 = [material](int id, engine::Vector4 v) {
            if (engine::Material* m = material()) m->SetVector(id, v);
        };
    if (!setTexture)
        setTexture = [material](int id, engine::Object* t) {
            engine::Material* m = material();
            if (!m) return;
            // An object that is not a texture is written as null, since the cast would be invalid
            // for it.
            m->SetTexture(id, t && t->IsA(engine::Texture::StaticType()) ? static_cast<engine::Texture*>(t) : nullptr);
        };
}

}  // namespace vantor::director
