#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/TypeRegistry.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector4.h"

namespace vantor::engine {

class Texture;

// One typed shader value by property id: a float, an int, a vector, a colour or a matrix in `f`,
// a texture, or a float array (offset and length into its owner's float store).
struct ShaderValue {
    enum class Kind : uint8_t { Float, Int, Vector, Color, Matrix, Texture, FloatArray };
    int id = 0;
    Kind kind = Kind::Float;
    float f[16] = {};
    Texture* texture = nullptr;
    uint32_t arrayOffset = 0, arrayLength = 0;

    float AsFloat() const { return f[0]; }
    Vector4 AsVector() const { return Vector4(f[0], f[1], f[2], f[3]); }
    Color AsColor() const { return Color(f[0], f[1], f[2], f[3]); }
    Matrix4x4 AsMatrix() const;
};

// Typed values by property id with their float arrays; what materials, property blocks and the
// global state hold. Set replaces a value of the same id. Reuses its storage once grown.
class ShaderValues {
public:
    void SetFloat(int id, float v);
    void SetInt(int id, int v);
    void SetVector(int id, Vector4 v);
    void SetColor(int id, Color v);
    void SetMatrix(int id, const Matrix4x4& m);
    void SetTexture(int id, Texture* t);
    void SetFloatArray(int id, std::span<const float> values);

    const ShaderValue* Find(int id) const;
    std::span<const float> Array(const ShaderValue& v) const {
        return std::span<const float>(floats_).subspan(v.arrayOffset, v.arrayLength);
    }
    std::span<const ShaderValue> values() const { return values_; }
    std::span<const float> floats() const { return floats_; }
    bool empty() const { return values_.empty(); }
    void Clear() {
        values_.clear();
        floats_.clear();
    }

private:
    ShaderValue& Slot(int id, ShaderValue::Kind kind);
    std::vector<ShaderValue> values_;
    std::vector<float> floats_;
};

// A shader as the headless engine knows it: a name, named passes in order and a render queue.
// Loaded from a shader file (docs/rendering.md) or made in code.
class Shader final : public Object {
    VANTOR_OBJECT(Shader, Object)
public:
    Shader();
    ~Shader() override;

    static constexpr int kMaxPasses = 16;

    int renderQueue = 2000;
    std::vector<std::string> passes;  // pass names ("LightMode" tags) in order
    std::vector<int> passIds;  // the same, as ids of ShaderTagId()
    // Named tags ("RenderType" → "Opaque") and the shader whose tags answer what these lack.
    std::vector<std::pair<std::string, std::string>> tags;
    std::string fallback;

    // The tag's value: this shader's, else (with searchFallbacks) the fallback chain's (at most 8
    // shaders deep, so a loop ends), else `defaultValue`.
    std::string GetTag(std::string_view tag, bool searchFallbacks, std::string_view defaultValue = {}) const;

    // -1 when the shader has no pass of that name.
    int FindPass(std::string_view passName) const;
    int FindPassById(int passId) const;
    int passCount() const { return int(passes.size()); }
    void SetPasses(std::vector<std::string> names);

    // The text form: "shader <name>", "queue <n>", "pass <name>", "tag <name> <value>" and
    // "fallback <shader>" lines; throws FormatError with a
    // line number on anything else, and on sizes past the limits below.
    static std::unique_ptr<Shader> Parse(std::string_view text, std::string_view label);
    static constexpr size_t kMaxFileBytes = 64 * 1024;
    static constexpr size_t kMaxNameLength = 256;
    static constexpr int kMaxTags = 16;

    // The back end's lookup: a live shader of that name (the first made), or null.
    static Shader* Find(std::string_view name);
    // Every live shader, in creation order.
    static std::span<Shader* const> loadedShaders();

    // Property names to ids: one name always yields the same id (> 0) for the process.
    static int PropertyToID(std::string_view name);
    static const std::string& PropertyName(int id);  // "" for an unknown id
    // Pass names ("LightMode" tags) to ids, the same way.
    static int ShaderTagId(std::string_view passName);
    static const std::string& ShaderTagName(int id);
    // Keyword names to ids, the same way.
    static int KeywordId(std::string_view keyword);
    static const std::string& KeywordName(int id);

    // Global state.
    static void EnableKeyword(const std::string& keyword);
    static void DisableKeyword(const std::string& keyword);
    static bool IsKeywordEnabled(const std::string& keyword);
    static std::span<const int> globalKeywords();  // ids, sorted
    static void SetGlobalFloat(int id, float v) { globals().SetFloat(id, v); }
    static void SetGlobalInt(int id, int v) { globals().SetInt(id, v); }
    static void SetGlobalVector(int id, Vector4 v) { globals().SetVector(id, v); }
    static void SetGlobalColor(int id, Color v) { globals().SetColor(id, v); }
    static void SetGlobalMatrix(int id, const Matrix4x4& m) { globals().SetMatrix(id, m); }
    static void SetGlobalTexture(int id, Texture* t) { globals().SetTexture(id, t); }
    static void SetGlobalFloatArray(int id, std::span<const float> v) { globals().SetFloatArray(id, v); }
    static const ShaderValue* GetGlobal(int id) { return globals().Find(id); }
    static float GetGlobalFloat(int id);
    static Vector4 GetGlobalVector(int id);
    static Texture* GetGlobalTexture(int id);
    static ShaderValues& globals();
};

// A set of shaders whose variants a warm-up prepares. The headless engine counts warm-ups.
class ShaderVariantCollection final : public Object {
    VANTOR_OBJECT(ShaderVariantCollection, Object)
public:
    ShaderVariantCollection();
    ~ShaderVariantCollection() override;

    std::vector<std::string> shaderNames;  // the shaders the collection covers
    int shaderCount() const { return int(shaderNames.size()); }
    bool isWarmedUp() const { return warmUps_ > 0; }
    int warmUpCount() const { return warmUps_; }
    void WarmUp() { ++warmUps_; }

    // Text form: "collection <name>" then "shader <name>" lines (same limits as shaders).
    static std::unique_ptr<ShaderVariantCollection> Parse(std::string_view text, std::string_view label);
    // Every live collection, in creation order.
    static std::span<ShaderVariantCollection* const> loadedCollections();

private:
    int warmUps_ = 0;
};

}  // namespace vantor::engine
