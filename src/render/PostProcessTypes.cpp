// Script surface of the post-process host and its effects, and their registration.
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "framework/log/Log.h"
#include "render/PostProcessCore.h"
#include "render/PostProcessEffects.h"

namespace vantor::render {

using CoreFoundation::Log;
using engine::Variant;

namespace {
// An effect type by its registered class name; none for anything that is not an effect.
const engine::TypeInfo* EffectTypeNamed(const std::string& name) {
    const engine::TypeInfo* t = engine::TypeRegistry::Instance().Find(name);
    // An unknown name leaves t null, and the null test comes first so that IsSubclassOf is not
    // called through it. A missing class and a class that is no effect give the same null, so a
    // wrong name from a script does not put a foreign type into the core.
    return t && t->IsSubclassOf(PostProcessEffect::StaticType()) ? t : nullptr;
}
// No type becomes an empty Variant, which a script can tell apart from a real class name.
Variant TypeName(const engine::TypeInfo* t) { return t ? Variant(t->name) : Variant(); }

// Effects scripts made without registering them; they live for the run.
struct PostProcessTypesState {
    // Owning pointers: when the vector grows only the unique_ptrs move, so the raw pointers
    // scripts hold stay good until Clear.
    std::vector<std::unique_ptr<PostProcessEffect>> looseEffects;
    // They may hold engine objects: they go while the engine is there.
    void Clear() { looseEffects.clear(); }
};

engine::StateSlot<PostProcessTypesState> postProcessTypesState;

// The slot is fetched by the same name that VANTOR_STATE uses below; change both together.
std::vector<std::unique_ptr<PostProcessEffect>>& LooseEffects() {
    return postProcessTypesState.Get("PostProcessTypes").looseEffects;
}
// Takes ownership and gives the caller a borrowed pointer. Each create call from a script adds its
// own entry, so asking twice for one kind stores two separate effects. A failed creation arrives
// as null and stores nothing.
PostProcessEffect* Keep(std::unique_ptr<PostProcessEffect> e) {
    if (!e) return nullptr;
    LooseEffects().push_back(std::move(e));
    return LooseEffects().back().get();
}

// Makes a shared, const attribute of type A, forwarding the arguments to its constructor, in the
// form AddAttribute takes.
template <class A, class... P>
engine::AttributePtr Mark(P&&... p) {
    return std::make_shared<const A>(std::forward<P>(p)...);
}
}  // namespace

VANTOR_STATE(kPostProcessTypesState, "PostProcessTypes", postProcessTypesState);

VANTOR_DEFINE_TYPE(PostProcessEffect, "PostProcessEffect")
void PostProcessEffect::Bind(engine::ClassBuilder<PostProcessEffect>& b) {
    // Bound once for every effect class: the lambdas call through a base reference, so a script's
    // OnUpdate on a BlackScene reaches that class's own override.
    b.Abstract()
        .Field("enabled", &PostProcessEffect::enabled)
        .Field("init", &PostProcessEffect::init, engine::PropNone)
        .Method("Initilize", [](PostProcessEffect& e) { return e.Initilize(); })
        .Method("GetSortID", [](PostProcessEffect& e, int pass) { return e.GetSortID(pass); })
        // Scripts have no render context to hand over: recording happens at camera events only.
        .Method("Render",
                [](PostProcessEffect& e, Variant, int) {
                    // The call only logs, naming the object's concrete class so the offending
                    // script can be found; the Variant parameter just gives the script's argument
                    // somewhere to go.
                    Log::Error("PostProcessEffect.Render: scripts have no render context (" + e.GetType().name + ")");
                })
        .Method("OnRemove", [](PostProcessEffect& e) { e.OnRemove(); })
        .Method("GetEffectType", [](PostProcessEffect& e) { return e.GetEffectType(); })
        .Method("OnUpdate", [](PostProcessEffect& e) { e.OnUpdate(); })
        .Method("OnActive", [](PostProcessEffect& e) { e.OnActive(); })
        .Method("OnDisable", [](PostProcessEffect& e) { e.OnDisable(); })
        .Property("Enabled", &PostProcessEffect::Enabled, &PostProcessEffect::SetEnabled)
        .Property("Core", [](PostProcessEffect& e) { return e.Core(); });
}

VANTOR_DEFINE_TYPE(PostProcessCore, "PostProcessCore")
void PostProcessCore::Bind(engine::ClassBuilder<PostProcessCore>& b) {
    using K = ePostProcessEffect;
    // Kinds and class names are both turned into a TypeInfo before an effect is made. Created
    // effects pass through Keep because the script receives a plain pointer and something has to
    // own the object; effects reached through GetEffect or AddEffect are handed out without Keep.
    b.StaticProperty<PostProcessCore*>("Instance", [] { return PostProcessCore::Instance(); })
        .StaticMethod("UpdateInstance", [] { PostProcessCore::UpdateInstance(); })
        .StaticMethod("GetEffectType", [](K k) { return TypeName(PostProcessCore::GetEffectType(k)); })
        .StaticMethod("CreateEffect", [](K k) { return Keep(PostProcessCore::CreateEffectByType(GetEffectType(k))); })
        .StaticMethod(
            "CreateEffectByType",
            [](const std::string& type) { return Keep(PostProcessCore::CreateEffectByType(EffectTypeNamed(type))); })
        .Method("PausedEffect", [](PostProcessCore& c, int kind, bool paused) { c.PausedEffect(kind, paused); })
        .Method("IsEffectPaused", [](PostProcessCore& c, int kind) { return c.IsEffectPaused(kind); })
        // The kind form first: a Lua number is also a string to the binder.
        .Method("GetEffect", [](PostProcessCore& c, K kind, bool add) { return c.GetEffect(kind, add); })
        .Method("GetEffect", [](PostProcessCore& c, const std::string& type,
                                bool add) { return c.GetEffect(EffectTypeNamed(type), add); })
        .Method("AddEffect",
                [](PostProcessCore& c, const std::string& type) { return c.AddEffect(EffectTypeNamed(type)); })
        .Method("RemoveEffect",
                [](PostProcessCore& c, const std::string& type) {
                    // A name that is no effect stops here, so the core is asked to remove a real
                    // type or nothing.
                    if (const engine::TypeInfo* t = EffectTypeNamed(type)) c.RemoveEffect(t);
                })
        .Method("RemoveAllEffects", &PostProcessCore::RemoveAllEffects)
        .Method("AddRenderPass",
                [](PostProcessCore& c, eCameraRenderEvent e, int pass, PostProcessEffect* effect) {
                    // A null effect is ignored, which keeps an empty entry from being registered
                    // for a camera event.
                    if (effect) c.AddRenderPass(e, pass, effect);
                })
        .Method("RemoveRenderPass", [](PostProcessCore& c, eCameraRenderEvent e, int pass,
                                       PostProcessEffect* effect) { c.RemoveRenderPass(e, pass, effect); })
        // Contexts are recording state, not script values: scripts learn whether one exists.
        .Method("GetContext", [](PostProcessCore& c, eCameraRenderEvent e) { return c.GetContext(e) != nullptr; })
        .Method("GetEffects",
                [](PostProcessCore& c) {
                    engine::VariantList list;
                    // Scripts get a snapshot: adding or removing effects later does not change a
                    // list already returned. The cast to the Object base selects the object form
                    // of Variant.
                    for (PostProcessEffect* e : c.GetEffects())
                        list.push_back(Variant(static_cast<const engine::Object*>(e)));
                    return list;
                })
        .Method("GetTypeEffects",
                [](PostProcessCore& c) {
                    engine::VariantList list;
                    // Only the effects are returned, not the types they are filed under; a script
                    // can still get the class from each object.
                    for (auto& [t, e] : c.GetTypeEffects())
                        list.push_back(Variant(static_cast<const engine::Object*>(e)));
                    return list;
                })
        .Method("AutoAddEffects", &PostProcessCore::AutoAddEffects)
        .Method("OnCameraEventRender",
                [](PostProcessCore&, Variant, eCameraRenderEvent, Variant) {
                    // Present so that a script call gives a clear error; the core is not touched.
                    Log::Error("PostProcessCore.OnCameraEventRender: scripts have no command buffer to record into");
                })
        .Method("HasCameraEventRender",
                [](PostProcessCore& c, eCameraRenderEvent e) { return c.HasCameraEventRender(e); })
        .Field("Enabled", &PostProcessCore::Enabled)
        .Field("effects", &PostProcessCore::authoredEffects, engine::PropSerialized)
        .Property("LuminanceTexture", [](PostProcessCore& c) { return c.LuminanceTexture; });
}

VANTOR_DEFINE_TYPE(ScreenGlow, "ScreenGlow")
void ScreenGlow::Bind(engine::ClassBuilder<ScreenGlow>& b) {
    // RefCount is bound as a getter only, so scripts change it through the three methods. Each
    // AddRef needs its own RemoveRef, while ClearRef also affects references held by other users.
    b.StaticMethod("AddRef", [] { ScreenGlow::AddRef(); })
        .StaticMethod("RemoveRef", [] { ScreenGlow::RemoveRef(); })
        .StaticMethod("ClearRef", [] { ScreenGlow::ClearRef(); })
        .StaticProperty<int>("RefCount", [] { return ScreenGlow::RefCount(); })
        .AddAttribute(Mark<AHidePostProcessEffect>());
}

VANTOR_DEFINE_TYPE(ScreenRefract, "ScreenRefract")
void ScreenRefract::Bind(engine::ClassBuilder<ScreenRefract>& b) {
    // The same counting interface as ScreenGlow, plus EnabledEffect, which scripts can read but
    // not set.
    b.StaticMethod("AddRef", [] { ScreenRefract::AddRef(); })
        .StaticMethod("RemoveRef", [] { ScreenRefract::RemoveRef(); })
        .StaticMethod("ClearRef", [] { ScreenRefract::ClearRef(); })
        .StaticProperty<int>("RefCount", [] { return ScreenRefract::RefCount(); })
        .StaticProperty<bool>("EnabledEffect", [] { return ScreenRefract::EnabledEffect(); })
        .AddAttribute(Mark<AHidePostProcessEffect>());
}

VANTOR_DEFINE_TYPE(ScreenLutify, "ScreenLutify")
void ScreenLutify::Bind(engine::ClassBuilder<ScreenLutify>& b) {
    // Only the settings are bound; the 3D table, the macro state and the property sheet stay on
    // the C++ side. The strings given to AddAttribute repeat the field names, so renaming a field
    // means changing both. The Chinese titles read "enable split screen", "blend factor" and
    // "force compatibility mode".
    b.Field("lookupTexture", &ScreenLutify::lookupTexture)
        .Field("splitMode", &ScreenLutify::splitMode)
        .Field("blendFactor", &ScreenLutify::blendFactor)
        .Field("forceCompatibility", &ScreenLutify::forceCompatibility)
        .Method("NotifyUpdateMacro", &ScreenLutify::NotifyUpdateMacro)
        .AddAttribute("lookupTexture", Mark<ACustomTitle>("Lookup Texture"))
        .AddAttribute("splitMode", Mark<ACustomTitle>("开启分屏"))
        .AddAttribute("blendFactor", Mark<ACustomTitle>("混合系数"))
        .AddAttribute("forceCompatibility", Mark<ACustomTitle>("强制兼容模式"));
}

VANTOR_DEFINE_TYPE(ScreenLutifyConfig, "ScreenLutifyConfig")
void ScreenLutifyConfig::Bind(engine::ClassBuilder<ScreenLutifyConfig>& b) {
    // Plain fields: writing one calls nothing by itself. The component's Update runs
    // UpdateParams(false), so a change has to wait for that call.
    b.Field("enabledEffect", &ScreenLutifyConfig::enabledEffect)
        .Field("lookupTexture", &ScreenLutifyConfig::lookupTexture)
        .Field("blendFactor", &ScreenLutifyConfig::blendFactor);
}

VANTOR_DEFINE_TYPE(AutoExposure, "AutoExposure")
void AutoExposure::Bind(engine::ClassBuilder<AutoExposure>& b) { b.AddAttribute(Mark<AHidePostProcessEffect>()); }

VANTOR_DEFINE_TYPE(HDR, "HDR")
void HDR::Bind(engine::ClassBuilder<HDR>& b) {
    // AutoExposure is named by the address of its StaticType function, so binding HDR does not
    // itself call for the other type.
    b.AddAttribute(Mark<AHidePostProcessEffect>()).AddAttribute(Mark<ARequirePostProcess>(&AutoExposure::StaticType()));
}

VANTOR_DEFINE_TYPE(BlackScene, "BlackScene")
void BlackScene::Bind(engine::ClassBuilder<BlackScene>& b) {
    // Scripts can take, drop and clear references here, but unlike ScreenGlow and ScreenRefract
    // the count itself is not bound. The title reads "mask colour".
    b.Field("OccColor", &BlackScene::OccColor)
        .AddAttribute("OccColor", Mark<ACustomTitle>("遮罩颜色"))
        .StaticMethod("AddRef", [] { BlackScene::AddRef(); })
        .StaticMethod("RemoveRef", [] { BlackScene::RemoveRef(); })
        .StaticMethod("ClearRef", [] { BlackScene::ClearRef(); });
}

VANTOR_DEFINE_TYPE(ScreenMotionBlur, "ScreenMotionBlur")
void ScreenMotionBlur::Bind(engine::ClassBuilder<ScreenMotionBlur>& b) {
    // The titles read "strength" and "centre radius", so Range is presented to the user as a
    // radius around the centre.
    b.Field("Strength", &ScreenMotionBlur::Strength)
        .Field("Range", &ScreenMotionBlur::Range)
        .AddAttribute("Strength", Mark<ACustomTitle>("强度"))
        .AddAttribute("Range", Mark<ACustomTitle>("中心半径"));
}

VANTOR_DEFINE_TYPE(GlostShadow, "GlostShadow")
void GlostShadow::Bind(engine::ClassBuilder<GlostShadow>& b) { b.AddAttribute(Mark<AHidePostProcessEffect>()); }

void RegisterPostProcessTypes() {
    // Everything is gathered first and bound with one Bind call at the end.
    engine::TypeRegistration r;
    r.AddAll<ePostProcessEffect>();
    // Each type defined above with VANTOR_DEFINE_TYPE is also listed here; a new effect needs
    // both, and its own Bind.
    r.AddAll<PostProcessEffect, PostProcessCore, ScreenGlow, ScreenRefract, ScreenLutify, ScreenLutifyConfig,
             AutoExposure, HDR, BlackScene, ScreenMotionBlur, GlostShadow>();
    r.Bind();
}

}  // namespace vantor::render
