#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/TypeRegistry.h"
#include "engine/math/Vector2.h"
#include "engine/render/Shader.h"

namespace vantor::engine {

// A shader with its own keywords, render queue, instancing switch and typed values by property id.
class Material final : public Object {
    VANTOR_OBJECT(Material, Object)
public:
    Material();
    explicit Material(Shader* shader);
    // A copy: shader, keywords, queue, instancing switch and every value.
    explicit Material(const Material* source);
    ~Material() override;

    // A material read from a file names its shader; a shader loaded after the material is found
    // on first use.
    Shader* shader() const;
    void set_shader(Shader* s) {  // keeps keywords and values
        shader_ = Ref<Shader>(s);
        shaderName_.clear();
    }
    // The shader's tag (Shader::GetTag); `defaultValue` without a shader.
    std::string GetTag(std::string_view tag, bool searchFallbacks, std::string_view defaultValue = {}) const {
        Shader* s = shader();
        return s ? s->GetTag(tag, searchFallbacks, defaultValue) : std::string(defaultValue);
    }
    // The material's own queue, or its shader's when none is set (-1); 2000 without a shader.
    int renderQueue() const;
    void set_renderQueue(int q) { renderQueue_ = q; }
    int rawRenderQueue() const { return renderQueue_; }
    bool enableInstancing = false;

    void EnableKeyword(const std::string& k);
    void DisableKeyword(const std::string& k);
    bool IsKeywordEnabled(const std::string& k) const;
    std::span<const int> keywordIds() const { return keywords_; }  // sorted
    std::vector<std::string> shaderKeywords() const;
    void set_shaderKeywords(const std::vector<std::string>& ks);

    void SetFloat(int id, float v) { values_.SetFloat(id, v); }
    void SetInt(int id, int v) { values_.SetInt(id, v); }
    void SetVector(int id, Vector4 v) { values_.SetVector(id, v); }
    void SetColor(int id, Color v) { values_.SetColor(id, v); }
    void SetMatrix(int id, const Matrix4x4& m) { values_.SetMatrix(id, m); }
    void SetTexture(int id, Texture* t) { values_.SetTexture(id, t); }
    void SetFloatArray(int id, std::span<const float> v) { values_.SetFloatArray(id, v); }
    float GetFloat(int id) const;
    Vector4 GetVector(int id) const;
    Color GetColor(int id) const;
    Matrix4x4 GetMatrix(int id) const;
    Texture* GetTexture(int id) const;
    std::vector<float> GetFloatArray(int id) const;
    bool HasProperty(int id) const { return values_.Find(id) != nullptr; }
    const ShaderValues& values() const { return values_; }
    // The main texture's scale and offset, kept as "_MainTex_ST" (1, 1, 0, 0 until set).
    Vector2 mainTextureScale() const;
    Vector2 mainTextureOffset() const;
    void set_mainTextureScale(Vector2 v);
    void set_mainTextureOffset(Vector2 v);

    // The material file (JSON, docs/rendering.md): shader name, queue, instancing, keywords and
    // float, vector and colour values. Throws FormatError on a malformed or oversized file; the
    // shader is looked up by name (Shader::Find), now or on first use.
    static std::unique_ptr<Material> Parse(std::string_view text, std::string_view label);
    static constexpr size_t kMaxFileBytes = 256 * 1024;
    static constexpr size_t kMaxEntries = 1024;

private:
    mutable Ref<Shader> shader_;
    std::string shaderName_;  // a file's shader not found yet
    int renderQueue_ = -1;
    std::vector<int> keywords_;
    ShaderValues values_;
};

// Per-renderer or per-draw values that override a material's without copying it.
class MaterialPropertyBlock {
    VANTOR_SYSTEM_TYPE(MaterialPropertyBlock)
public:
    void SetFloat(int id, float v) { values_.SetFloat(id, v); }
    void SetInt(int id, int v) { values_.SetInt(id, v); }
    void SetVector(int id, Vector4 v) { values_.SetVector(id, v); }
    void SetColor(int id, Color v) { values_.SetColor(id, v); }
    void SetMatrix(int id, const Matrix4x4& m) { values_.SetMatrix(id, m); }
    void SetTexture(int id, Texture* t) { values_.SetTexture(id, t); }
    void SetFloatArray(int id, std::span<const float> v) { values_.SetFloatArray(id, v); }
    // Vector and matrix arrays travel as float arrays (4 and 16 floats per element).
    void SetVectorArray(int id, std::span<const Vector4> v) {
        values_.SetFloatArray(id, std::span<const float>(v.empty() ? nullptr : &v[0].x, v.size() * 4));
    }
    void SetMatrixArray(int id, std::span<const Matrix4x4> v) {
        values_.SetFloatArray(id, std::span<const float>(v.empty() ? nullptr : v[0].m, v.size() * 16));
    }
    float GetFloat(int id) const {
        const ShaderValue* v = values_.Find(id);
        return v ? v->f[0] : 0;
    }
    Vector4 GetVector(int id) const {
        const ShaderValue* v = values_.Find(id);
        return v ? v->AsVector() : Vector4();
    }
    bool isEmpty() const { return values_.empty(); }
    void Clear() { values_.Clear(); }
    const ShaderValues& values() const { return values_; }

private:
    ShaderValues values_;
};

}  // namespace vantor::engine
