/*
 * Combines a shader with a material's own keywords, queue and property values, and reads such
 * materials from JSON. Keywords and values are stored under the integer ids that Shader gives for
 * names, so the script bindings turn a name into an id on each call, while C++ callers pass
 * property ids directly. The shader may be known by name alone; shader() then looks it up when
 * asked, and renderQueue() goes through it. Parse fills a material through the same value and
 * keyword setters, so the keyword list stays sorted and without duplicates for files too.
 */
#include "engine/render/Material.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/Error.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Texture.h"
#include "engine/script/LuaValueTypes.h"

namespace vantor::engine {

namespace {
// Counted in the current runtime's device counters; none without a runtime.
void CountMade() {
    if (RenderDevice::Counters* c = RenderDevice::TryCounters()) ++c->materialsMade;
}
}  // namespace

Material::Material() { CountMade(); }
Material::Material(Shader* shader) : shader_(shader) { CountMade(); }
Material::~Material() {
    if (RenderDevice::Counters* c = RenderDevice::TryCounters()) ++c->materialsDestroyed;
}

Material::Material(const Material* src) {
    // The null check comes before CountMade: a constructor that throws never runs its own
    // destructor, so counting first would leave a material counted as made but never as destroyed.
    if (!src) throw ArgumentError("Material: no material to copy");
    CountMade();
    shader_ = src->shader_;
    // The name is copied as well, so a copy of a material whose shader is still unresolved can
    // find it later by itself.
    shaderName_ = src->shaderName_;
    // The raw value is copied, not the result of renderQueue(): a copied -1 keeps following the
    // shader's queue.
    renderQueue_ = src->renderQueue_;
    enableInstancing = src->enableInstancing;
    keywords_ = src->keywords_;
    values_ = src->values_;
    set_name(src->name());
}

Shader* Material::shader() const {
    // The lookup is repeated on each call until Find returns a shader. It fills a mutable member,
    // which is why a const getter can do it.
    if (!shader_ && !shaderName_.empty()) shader_ = Ref<Shader>(Shader::Find(shaderName_));
    return shader_.get();
}

int Material::renderQueue() const {
    // Any negative value means unset, while 0 is a real queue. With -1 and a shader whose queue is
    // 3000 the result is 3000; with 0 it stays 0.
    if (renderQueue_ >= 0) return renderQueue_;
    Shader* s = shader();
    return s ? s->renderQueue : 2000;
}

void Material::EnableKeyword(const std::string& k) {
    int id = Shader::KeywordId(k);
    // Keeps the ids sorted and unique, as the binary search in IsKeywordEnabled needs. With {3,
    // 9}, enabling 5 gives {3, 5, 9}, and enabling 9 again changes nothing.
    auto it = std::lower_bound(keywords_.begin(), keywords_.end(), id);
    if (it == keywords_.end() || *it != id) keywords_.insert(it, id);
}
// Erasing keeps the order of the remaining ids, so no new sort is needed.
void Material::DisableKeyword(const std::string& k) { std::erase(keywords_, Shader::KeywordId(k)); }
bool Material::IsKeywordEnabled(const std::string& k) const {
    return std::binary_search(keywords_.begin(), keywords_.end(), Shader::KeywordId(k));
}
std::vector<std::string> Material::shaderKeywords() const {
    std::vector<std::string> out;
    // Names come out in id order, not in the order in which they were enabled.
    for (int id : keywords_) out.push_back(Shader::KeywordName(id));
    return out;
}
void Material::set_shaderKeywords(const std::vector<std::string>& ks) {
    keywords_.clear();
    // Going through EnableKeyword sorts the ids and drops repeated names, whatever order the
    // caller gives.
    for (auto& k : ks) EnableKeyword(k);
}

float Material::GetFloat(int id) const {
    const ShaderValue* v = values_.Find(id);
    // The kind is not checked: the first float of the stored value is returned, and 0 when the
    // property was never set.
    return v ? v->f[0] : 0;
}
Vector4 Material::GetVector(int id) const {
    const ShaderValue* v = values_.Find(id);
    return v ? v->AsVector() : Vector4();
}
Color Material::GetColor(int id) const {
    const ShaderValue* v = values_.Find(id);
    // An unset colour reads as transparent black, so a caller who must tell it from a stored one
    // has to ask HasProperty.
    return v ? v->AsColor() : Color(0, 0, 0, 0);
}
Matrix4x4 Material::GetMatrix(int id) const {
    const ShaderValue* v = values_.Find(id);
    // Unset matrices read as identity, not zero, so that multiplying by one changes nothing.
    return v ? v->AsMatrix() : Matrix4x4::identity();
}
Texture* Material::GetTexture(int id) const {
    const ShaderValue* v = values_.Find(id);
    // The pointer is returned only for a value stored as a texture; other kinds give null, like an
    // unset property.
    return v && v->kind == ShaderValue::Kind::Texture ? v->texture : nullptr;
}
std::vector<float> Material::GetFloatArray(int id) const {
    const ShaderValue* v = values_.Find(id);
    // The array's floats are fetched through values_, not from the value alone, so the kind must
    // be checked before Array is asked for them.
    if (!v || v->kind != ShaderValue::Kind::FloatArray) return {};
    auto a = values_.Array(*v);
    // Returned as a copy, which later changes to the material do not touch.
    return std::vector<float>(a.begin(), a.end());
}

std::unique_ptr<Material> Material::Parse(std::string_view text, std::string_view label) {
    using Json = nlohmann::json;
    std::string where(label);
    // All the checks below report through this, so each message starts with the file's label. The
    // throw also frees the half-built material, which a unique_ptr owns.
    auto fail = [&](const std::string& why) -> void { throw FormatError(where + ": " + why); };
    // Tested before parsing, so the limit also bounds the parser's work.
    if (text.size() > kMaxFileBytes) fail("file larger than " + std::to_string(kMaxFileBytes) + " bytes");
    // With exceptions switched off, bad JSON comes back as a discarded value, which the next line
    // turns into a FormatError like the other failures.
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) fail("not a JSON object");
    auto m = std::make_unique<Material>();
    auto name = [&](const Json& v, const char* what) {
        if (!v.is_string()) fail(std::string(what) + " must be a string");
        auto s = v.get<std::string>();
        if (s.empty() || s.size() > Shader::kMaxNameLength)
            fail(std::string(what) + " must hold 1.." + std::to_string(Shader::kMaxNameLength) + " characters");
        return s;
    };
    auto number = [&](const Json& v, const std::string& what) {
        if (!v.is_number()) fail(what + " must be a number");
        // Integers pass is_number too, so 1 and 1.0 are both accepted.
        return v.get<float>();
    };
    auto entries = [&](const char* key) -> const Json* {
        // A missing section gives null and is skipped by the callers below; a section that is
        // present but is not an object is an error.
        if (!j.contains(key)) return nullptr;
        const Json& o = j[key];
        if (!o.is_object()) fail(std::string(key) + " must be an object");
        if (o.size() > kMaxEntries)
            fail(std::string(key) + " has more than " + std::to_string(kMaxEntries) + " entries");
        return &o;
    };
    // Unknown keys are refused before any setting is read, so a misspelt key is reported instead
    // of being silently ignored.
    for (auto& [k, v] : j.items())
        if (k != "shader" && k != "renderQueue" && k != "enableInstancing" && k != "keywords" && k != "floats" &&
            k != "vectors" && k != "colors")
            fail("unknown key '" + k + "'");
    if (j.contains("shader")) {
        m->shaderName_ = name(j["shader"], "shader");
        // Find may return nothing at this point. The name stays in shaderName_, so shader() can
        // try again later.
        m->shader_ = Ref<Shader>(Shader::Find(m->shaderName_));
    }
    if (j.contains("renderQueue")) {
        const Json& q = j["renderQueue"];
        // The integer test has to come first: get on a string or object would throw the JSON
        // library's own exception instead of a FormatError. A value of -1 is allowed and leaves
        // the choice to the shader.
        if (!q.is_number_integer() || q.get<int64_t>() < -1 || q.get<int64_t>() > 5000)
            fail("renderQueue must be -1..5000");
        m->renderQueue_ = q.get<int>();
    }
    if (j.contains("enableInstancing")) {
        if (!j["enableInstancing"].is_boolean()) fail("enableInstancing must be true or false");
        m->enableInstancing = j["enableInstancing"].get<bool>();
    }
    if (j.contains("keywords")) {
        const Json& ks = j["keywords"];
        if (!ks.is_array() || ks.size() > kMaxEntries)
            fail("keywords must be an array of at most " + std::to_string(kMaxEntries) + " names");
        for (auto& k : ks) m->EnableKeyword(name(k, "a keyword"));
    }
    if (const Json* o = entries("floats"))
        for (auto& [k, v] : o->items()) {
            if (k.empty() || k.size() > Shader::kMaxNameLength) fail("bad property name");
            m->SetFloat(Shader::PropertyToID(k), number(v, "float " + k));
        }
    // Both sections have the same layout, four numbers per name, and differ only in the setter
    // used at the end.
    for (const char* key : {"vectors", "colors"})
        if (const Json* o = entries(key))
            for (auto& [k, v] : o->items()) {
                if (k.empty() || k.size() > Shader::kMaxNameLength) fail("bad property name");
                if (!v.is_array() || v.size() != 4) fail(std::string(key) + " entry " + k + " must hold 4 numbers");
                float f[4];
                for (int i = 0; i < 4; ++i) f[i] = number(v[i], k);
                // The key is one of the two literals in the loop above, so its first letter is
                // enough to tell them apart.
                if (key[0] == 'v') m->SetVector(Shader::PropertyToID(k), Vector4(f[0], f[1], f[2], f[3]));
                else m->SetColor(Shader::PropertyToID(k), Color(f[0], f[1], f[2], f[3]));
            }
    return m;
}

namespace {
int MainTexST() {
    // The id is looked up on the first call and then kept for the life of the process.
    static const int id = Shader::PropertyToID("_MainTex_ST");
    return id;
}
}  // namespace

Vector2 Material::mainTextureScale() const {
    // Scale is held in x and y, offset in z and w of one vector. The unset case needs its own
    // answer, because GetVector would give zeros and a scale of zero.
    if (!HasProperty(MainTexST())) return Vector2(1, 1);
    Vector4 st = GetVector(MainTexST());
    return Vector2(st.x, st.y);
}
Vector2 Material::mainTextureOffset() const {
    if (!HasProperty(MainTexST())) return Vector2(0, 0);
    Vector4 st = GetVector(MainTexST());
    return Vector2(st.z, st.w);
}
void Material::set_mainTextureScale(Vector2 v) {
    // The vector is replaced as a whole, so the offset is read first and written back. On a fresh
    // material, a scale of (2, 3) stores (2, 3, 0, 0).
    Vector2 o = mainTextureOffset();
    SetVector(MainTexST(), Vector4(v.x, v.y, o.x, o.y));
}
void Material::set_mainTextureOffset(Vector2 v) {
    // The same with the halves exchanged: after that scale, an offset of (0.5, 0) stores (2, 3,
    // 0.5, 0). Without a stored vector the scale written is (1, 1).
    Vector2 s = mainTextureScale();
    SetVector(MainTexST(), Vector4(s.x, s.y, v.x, v.y));
}

VANTOR_DEFINE_TYPE(Material, "Material")
void Material::Bind(ClassBuilder<Material>& b) {
    // The value accessors are bound through lambdas because scripts pass property names where the
    // C++ methods take ids.
    b.Property("shader", &Material::shader, &Material::set_shader)
        .Property("renderQueue", &Material::renderQueue, &Material::set_renderQueue)
        .Field("enableInstancing", &Material::enableInstancing, PropNone)
        .Property("shaderKeywords", &Material::shaderKeywords, &Material::set_shaderKeywords)
        .Property("mainTextureScale", &Material::mainTextureScale, &Material::set_mainTextureScale)
        .Property("mainTextureOffset", &Material::mainTextureOffset, &Material::set_mainTextureOffset)
        .Method("EnableKeyword", &Material::EnableKeyword)
        .Method("DisableKeyword", &Material::DisableKeyword)
        .Method("IsKeywordEnabled", &Material::IsKeywordEnabled)
        .Method("HasProperty", [](Material& m, const std::string& n) { return m.HasProperty(Shader::PropertyToID(n)); })
        .Method("SetFloat", [](Material& m, const std::string& n, float v) { m.SetFloat(Shader::PropertyToID(n), v); })
        .Method("SetInt", [](Material& m, const std::string& n, int v) { m.SetInt(Shader::PropertyToID(n), v); })
        .Method("SetVector",
                [](Material& m, const std::string& n, Vector4 v) { m.SetVector(Shader::PropertyToID(n), v); })
        .Method("SetColor", [](Material& m, const std::string& n, Color v) { m.SetColor(Shader::PropertyToID(n), v); })
        .Method("SetTexture",
                [](Material& m, const std::string& n, Texture* t) { m.SetTexture(Shader::PropertyToID(n), t); })
        .Method("GetFloat", [](Material& m, const std::string& n) { return m.GetFloat(Shader::PropertyToID(n)); })
        .Method("GetVector", [](Material& m, const std::string& n) { return m.GetVector(Shader::PropertyToID(n)); })
        .Method("GetColor", [](Material& m, const std::string& n) { return m.GetColor(Shader::PropertyToID(n)); })
        .Method("GetTexture", [](Material& m, const std::string& n) { return m.GetTexture(Shader::PropertyToID(n)); })
        .Method("SetMatrix",
                [](Material& m, const std::string& n, Matrix4x4 v) { m.SetMatrix(Shader::PropertyToID(n), v); })
        .Method("GetMatrix", [](Material& m, const std::string& n) { return m.GetMatrix(Shader::PropertyToID(n)); })
        .Method("SetFloatArray", [](Material& m, const std::string& n,
                                    std::vector<float> v) { m.SetFloatArray(Shader::PropertyToID(n), v); })
        .Method("GetFloatArray",
                [](Material& m, const std::string& n) { return m.GetFloatArray(Shader::PropertyToID(n)); });
}

VANTOR_DEFINE_SYSTEM_TYPE(MaterialPropertyBlock, "MaterialPropertyBlock", void)
void MaterialPropertyBlock::Bind(ClassBuilder<MaterialPropertyBlock>& b) {
    // Scripts reach only part of the block here: the texture and array setters and GetVector are
    // not bound.
    b.Property("isEmpty", &MaterialPropertyBlock::isEmpty)
        .Method("Clear", &MaterialPropertyBlock::Clear)
        .Method("SetFloat",
                [](MaterialPropertyBlock& p, const std::string& n, float v) { p.SetFloat(Shader::PropertyToID(n), v); })
        .Method("SetVector", [](MaterialPropertyBlock& p, const std::string& n,
                                Vector4 v) { p.SetVector(Shader::PropertyToID(n), v); })
        .Method("SetColor",
                [](MaterialPropertyBlock& p, const std::string& n, Color v) { p.SetColor(Shader::PropertyToID(n), v); })
        .Method("SetMatrix", [](MaterialPropertyBlock& p, const std::string& n,
                                Matrix4x4 v) { p.SetMatrix(Shader::PropertyToID(n), v); })
        .Method("GetFloat",
                [](MaterialPropertyBlock& p, const std::string& n) { return p.GetFloat(Shader::PropertyToID(n)); });
}

}  // namespace vantor::engine
