/*
 * Holds shader values by integer id, turns names into those ids, and reads the text form of
 * shaders and variant collections. Names for properties, tags and keywords are interned in three
 * process-wide tables, while the live shaders, live collections, global values and enabled
 * keywords sit in a separate state slot. Parsing runs through one line reader that enforces the
 * limits and reports the line of an error. Shaders and collections list themselves on construction
 * and leave on destruction, so lookups by name see live objects only.
 */
#include "engine/render/Shader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/render/Texture.h"

namespace vantor::engine {

Matrix4x4 ShaderValue::AsMatrix() const {
    Matrix4x4 m;
    // Copies the floats in the matrix's own memory order, the same way SetMatrix stored them. The
    // kind is not checked, so the caller should know that the value is a matrix.
    std::memcpy(m.m, f, sizeof f);
    return m;
}

// Finds the value by a linear search or appends a new one. On a reused slot only the kind changes
// here; the payload stays until the setter writes its part. The reference holds only until the
// next append, so setters use it at once.
ShaderValue& ShaderValues::Slot(int id, ShaderValue::Kind kind) {
    for (auto& v : values_)
        if (v.id == id) {
            v.kind = kind;
            return v;
        }
    ShaderValue& v = values_.emplace_back();
    v.id = id;
    v.kind = kind;
    return v;
}
void ShaderValues::SetFloat(int id, float x) { Slot(id, ShaderValue::Kind::Float).f[0] = x; }
// Ints share f[0] with floats, so AsFloat reads both. Whole numbers are exact up to 16777216 in
// magnitude; beyond that a float rounds some of them.
void ShaderValues::SetInt(int id, int x) { Slot(id, ShaderValue::Kind::Int).f[0] = float(x); }
void ShaderValues::SetVector(int id, Vector4 x) {
    auto& s = Slot(id, ShaderValue::Kind::Vector);
    s.f[0] = x.x, s.f[1] = x.y, s.f[2] = x.z, s.f[3] = x.w;
}
void ShaderValues::SetColor(int id, Color c) {
    auto& s = Slot(id, ShaderValue::Kind::Color);
    s.f[0] = c.r, s.f[1] = c.g, s.f[2] = c.b, s.f[3] = c.a;
}
void ShaderValues::SetMatrix(int id, const Matrix4x4& m) {
    std::memcpy(Slot(id, ShaderValue::Kind::Matrix).f, m.m, sizeof(float) * 16);
}
// Only the pointer is stored; nothing here takes ownership of the texture.
void ShaderValues::SetTexture(int id, Texture* t) { Slot(id, ShaderValue::Kind::Texture).texture = t; }
void ShaderValues::SetFloatArray(int id, std::span<const float> a) {
    ShaderValue& s = Slot(id, ShaderValue::Kind::FloatArray);
    // For example, with 8 floats stored and this array at offset 5, length 3, three new values
    // overwrite 5 to 7. Four new values go to the end at offset 8, and the old three stay in the
    // store until Clear. Offsets of other arrays never shift, so their values remain valid.
    if (s.arrayLength == a.size() && s.arrayOffset + a.size() <= floats_.size()) {
        std::copy(a.begin(), a.end(), floats_.begin() + s.arrayOffset);  // same length: in place
        return;
    }
    s.arrayOffset = uint32_t(floats_.size());
    s.arrayLength = uint32_t(a.size());
    floats_.insert(floats_.end(), a.begin(), a.end());
}
// The pointer refers into the value list, so it must not be kept across a Set that may append or
// across Clear.
const ShaderValue* ShaderValues::Find(int id) const {
    for (auto& v : values_)
        if (v.id == id) return &v;
    return nullptr;
}

namespace {

struct NameTable {
    std::map<std::string, int, std::less<>> ids;
    // Slot 0 is filled in advance, so the first interned name gets id 1 and Name has an entry to
    // return for ids out of range.
    std::vector<std::string> names{""};
    int Intern(std::string_view n) {
        // The transparent comparison of the map lets a string_view be looked up without building a
        // std::string; one is made only for a new name.
        if (auto it = ids.find(n); it != ids.end()) return it->second;
        int id = int(names.size());
        names.emplace_back(n);
        ids.emplace(std::string(n), id);
        return id;
    }
    // The reference points into the vector and may become invalid when a new name is interned.
    const std::string& Name(int id) const { return id > 0 && id < int(names.size()) ? names[id] : names[0]; }
};
// The name tables stay static: ids are interned for the process (callers keep them in statics)
// and never reused.
NameTable& Properties() {
    static NameTable t;
    return t;
}
// Each table numbers its own names from 1, so the same number can mean different names in
// different tables. An id is only good for the table that issued it.
NameTable& Tags() {
    static NameTable t;
    return t;
}
NameTable& Keywords() {
    static NameTable t;
    return t;
}
struct ShaderState {
    std::vector<int> globalKeywords;  // sorted ids
    ShaderValues globals;
    std::vector<Shader*> shaders;
    std::vector<ShaderVariantCollection*> collections;
};
StateSlot<ShaderState> shaderState;
ShaderState& ShaderS() { return shaderState.Get("Shaders"); }
std::vector<int>& GlobalKeywords() { return ShaderS().globalKeywords; }
std::vector<Shader*>& LiveShaders() { return ShaderS().shaders; }
std::vector<ShaderVariantCollection*>& LiveCollections() { return ShaderS().collections; }

// Line reader shared by the shader and collection files: bounded size, bounded names.
struct Lines {
    // The text is the part not read yet and shrinks with each line. Keys and arguments are views
    // into the caller's buffer, which must outlive the reader.
    std::string_view text, label;
    int line = 0;
    Lines(std::string_view t, std::string_view l) : text(t), label(l) {
        if (text.size() > Shader::kMaxFileBytes)
            throw FormatError(std::string(label) + ": file larger than " + std::to_string(Shader::kMaxFileBytes) +
                              " bytes");
    }
    [[noreturn]] void Fail(const std::string& why) const {
        throw FormatError(std::string(label) + ":" + std::to_string(line) + ": " + why);
    }
    // Next non-empty, non-comment line split into a keyword and its argument.
    bool Next(std::string_view& key, std::string_view& arg) {
        while (!text.empty()) {
            size_t nl = text.find('\n');
            std::string_view l = text.substr(0, nl);
            text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
            // Blank and comment lines count too, so the number in an error matches the line in the
            // file.
            ++line;
            // Trimming '\r' as well lets files with Windows line ends parse the same way.
            auto trim = [](std::string_view s) {
                while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
                while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
                return s;
            };
            l = trim(l);
            // A '#' opens a comment only as the first character; in "pass A # b" it belongs to the
            // name "A # b".
            if (l.empty() || l.front() == '#') continue;
            // Splits at the first blank: "tag RenderType Opaque" gives key "tag" and argument
            // "RenderType Opaque". A lone key leaves the argument empty, which Name rejects.
            size_t sp = l.find_first_of(" \t");
            key = l.substr(0, sp);
            arg = sp == std::string_view::npos ? std::string_view{} : trim(l.substr(sp));
            return true;
        }
        return false;
    }
    std::string Name(std::string_view arg) const {
        if (arg.empty()) Fail("missing name");
        if (arg.size() > Shader::kMaxNameLength) Fail("name longer than " + std::to_string(Shader::kMaxNameLength));
        // The cast keeps bytes from 0x80 up, as in UTF-8 names, from comparing as negative where
        // char is signed, which would reject them.
        for (char c : arg)
            if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a name");
        return std::string(arg);
    }
};

}  // namespace

VANTOR_STATE(kShaderState, "Shaders", shaderState);

Shader::Shader() { LiveShaders().push_back(this); }
Shader::~Shader() {
    if (ShaderState* s = shaderState.TryGet()) std::erase(s->shaders, this);  // none: outlived its runtime
}

int Shader::FindPass(std::string_view n) const {
    for (size_t i = 0; i < passes.size(); ++i)
        if (passes[i] == n) return int(i);
    return -1;
}
// Depends on passIds running parallel to passes, so the index found serves for both.
int Shader::FindPassById(int id) const {
    for (size_t i = 0; i < passIds.size(); ++i)
        if (passIds[i] == id) return int(i);
    return -1;
}
// Sets names and ids together. Changing passes directly would leave FindPassById answering from
// the old list.
void Shader::SetPasses(std::vector<std::string> names) {
    passes = std::move(names);
    passIds.clear();
    for (auto& p : passes) passIds.push_back(ShaderTagId(p));
}

std::unique_ptr<Shader> Shader::Parse(std::string_view text, std::string_view label) {
    Lines in(text, label);
    std::string_view key, arg;
    if (!in.Next(key, arg) || key != "shader") in.Fail("expected 'shader <name>' first");
    // The constructor lists the shader as live before it is complete. If a later line fails, the
    // exception destroys it through the unique_ptr and the destructor takes it off the list.
    auto s = std::make_unique<Shader>();
    s->set_name(in.Name(arg));
    std::vector<std::string> passes;
    bool queueSeen = false;
    while (in.Next(key, arg)) {
        if (key == "queue") {
            if (queueSeen) in.Fail("second queue line");
            int q = 0;
            auto [p, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), q);
            // The whole argument must be a number: "2000x" stops early and fails, as do an empty
            // argument and one too large for an int. Without a queue line the member's default of
            // 2000 stays.
            if (ec != std::errc() || p != arg.data() + arg.size() || q < 0 || q > 5000)
                in.Fail("queue must be 0..5000");
            s->renderQueue = q;
            queueSeen = true;
        } else if (key == "pass") {
            std::string n = in.Name(arg);
            if (passes.size() >= size_t(kMaxPasses)) in.Fail("more than " + std::to_string(kMaxPasses) + " passes");
            if (std::find(passes.begin(), passes.end(), n) != passes.end()) in.Fail("pass '" + n + "' twice");
            passes.push_back(std::move(n));
        } else if (key == "tag") {
            // Only the first blank separates, so "tag A b c" gives name "A" and value "b c".
            size_t space = arg.find_first_of(" \t");
            if (space == std::string_view::npos) in.Fail("expected 'tag <name> <value>'");
            std::string n = in.Name(arg.substr(0, space));
            std::string_view rest = arg.substr(space);
            // The min covers find_first_not_of returning npos, since removing more characters than
            // the view has is undefined.
            rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(" \t")));
            std::string v = in.Name(rest);
            if (s->tags.size() >= size_t(kMaxTags)) in.Fail("more than " + std::to_string(kMaxTags) + " tags");
            for (auto& [k, old] : s->tags)
                if (k == n) in.Fail("tag '" + n + "' twice");
            s->tags.emplace_back(std::move(n), std::move(v));
        } else if (key == "fallback") {
            // Name never returns an empty string, so a non-empty fallback means that the line was
            // already seen. The name is not looked up until GetTag needs it, so the fallback may
            // be loaded later.
            if (!s->fallback.empty()) in.Fail("second fallback line");
            s->fallback = in.Name(arg);
        } else {
            in.Fail("unknown line '" + std::string(key) + "'");
        }
    }
    // Checked after the last line because passes may come in any position; the error carries the
    // number of the last line read.
    if (passes.empty()) in.Fail("a shader has at least one pass");
    s->SetPasses(std::move(passes));
    return s;
}

std::string Shader::GetTag(std::string_view tag, bool searchFallbacks, std::string_view defaultValue) const {
    const Shader* s = this;
    // This shader is the first of the 8, leaving at most 7 fallbacks. Two shaders that name each
    // other are visited in turn until the count runs out. A fallback that is not loaded makes s
    // null and ends the walk with the default.
    for (int depth = 0; s && depth < 8; ++depth) {
        for (auto& [k, v] : s->tags)
            if (k == tag) return v;
        if (!searchFallbacks || s->fallback.empty()) break;
        s = Find(s->fallback);
    }
    return std::string(defaultValue);
}

Shader* Shader::Find(std::string_view name) {
    // Names need not be unique. Once the first holder of a name is freed, the next one made is
    // found instead.
    for (Shader* s : LiveShaders())
        if (s->name() == name) return s;
    return nullptr;
}
// The span views the live list itself, so creating or freeing a shader while walking it can
// invalidate it.
std::span<Shader* const> Shader::loadedShaders() { return LiveShaders(); }

int Shader::PropertyToID(std::string_view n) { return Properties().Intern(n); }
const std::string& Shader::PropertyName(int id) { return Properties().Name(id); }
int Shader::ShaderTagId(std::string_view n) { return Tags().Intern(n); }
const std::string& Shader::ShaderTagName(int id) { return Tags().Name(id); }
int Shader::KeywordId(std::string_view n) { return Keywords().Intern(n); }
const std::string& Shader::KeywordName(int id) { return Keywords().Name(id); }

void Shader::EnableKeyword(const std::string& k) {
    int id = KeywordId(k);
    auto& g = GlobalKeywords();
    // Keeps the ids sorted and free of duplicates: enabling 7 in [2, 5, 9] inserts before 9, while
    // enabling 5 changes nothing. IsKeywordEnabled needs this order for its binary search.
    auto it = std::lower_bound(g.begin(), g.end(), id);
    if (it == g.end() || *it != id) g.insert(it, id);
}
// Removal keeps the rest sorted. A name not seen before is interned by the lookup, but nothing is
// removed.
void Shader::DisableKeyword(const std::string& k) { std::erase(GlobalKeywords(), KeywordId(k)); }
bool Shader::IsKeywordEnabled(const std::string& k) {
    return std::binary_search(GlobalKeywords().begin(), GlobalKeywords().end(), KeywordId(k));
}
std::span<const int> Shader::globalKeywords() { return GlobalKeywords(); }

ShaderValues& Shader::globals() { return ShaderS().globals; }
float Shader::GetGlobalFloat(int id) {
    const ShaderValue* v = GetGlobal(id);
    // The kind is not checked: an int reads as its float value, a vector gives its first
    // component, and an unset id gives 0.
    return v ? v->f[0] : 0;
}
Vector4 Shader::GetGlobalVector(int id) {
    const ShaderValue* v = GetGlobal(id);
    return v ? v->AsVector() : Vector4();
}
Texture* Shader::GetGlobalTexture(int id) {
    const ShaderValue* v = GetGlobal(id);
    // The kind matters because a slot keeps its old texture pointer when the id is later set to
    // another type. After a texture and then a float under one id, this returns null.
    return v && v->kind == ShaderValue::Kind::Texture ? v->texture : nullptr;
}

ShaderVariantCollection::ShaderVariantCollection() { LiveCollections().push_back(this); }
ShaderVariantCollection::~ShaderVariantCollection() {
    if (ShaderState* s = shaderState.TryGet()) std::erase(s->collections, this);
}
std::span<ShaderVariantCollection* const> ShaderVariantCollection::loadedCollections() { return LiveCollections(); }

std::unique_ptr<ShaderVariantCollection> ShaderVariantCollection::Parse(std::string_view text, std::string_view label) {
    Lines in(text, label);
    std::string_view key, arg;
    if (!in.Next(key, arg) || key != "collection") in.Fail("expected 'collection <name>' first");
    auto c = std::make_unique<ShaderVariantCollection>();
    c->set_name(in.Name(arg));
    while (in.Next(key, arg)) {
        if (key != "shader") in.Fail("unknown line '" + std::string(key) + "'");
        // Tested before adding, so 4096 names are accepted and the next one fails. Repeated names
        // are kept, and none is checked against the loaded shaders.
        if (c->shaderNames.size() >= 4096) in.Fail("more than 4096 shaders");
        c->shaderNames.push_back(in.Name(arg));
    }
    return c;
}

VANTOR_DEFINE_TYPE(Shader, "Shader")
void Shader::Bind(ClassBuilder<Shader>& b) {
    // The bound calls take names and intern them on each use, while C++ callers can look an id up
    // once and keep it.
    b.Field("renderQueue", &Shader::renderQueue, PropNone)
        .Property("passCount", &Shader::passCount)
        .StaticMethod("Find", [](const std::string& n) { return Shader::Find(n); })
        .StaticMethod("PropertyToID", [](const std::string& n) { return Shader::PropertyToID(n); })
        .StaticMethod("EnableKeyword", &Shader::EnableKeyword)
        .StaticMethod("DisableKeyword", &Shader::DisableKeyword)
        .StaticMethod("IsKeywordEnabled", &Shader::IsKeywordEnabled)
        .StaticMethod("SetGlobalFloat", [](const std::string& n, float v) { SetGlobalFloat(PropertyToID(n), v); })
        .StaticMethod("SetGlobalVector", [](const std::string& n, Vector4 v) { SetGlobalVector(PropertyToID(n), v); })
        .StaticMethod("SetGlobalColor", [](const std::string& n, Color v) { SetGlobalColor(PropertyToID(n), v); })
        .StaticMethod("SetGlobalTexture",
                      [](const std::string& n, Texture* t) { SetGlobalTexture(PropertyToID(n), t); });
}

VANTOR_DEFINE_TYPE(ShaderVariantCollection, "ShaderVariantCollection")
void ShaderVariantCollection::Bind(ClassBuilder<ShaderVariantCollection>& b) {
    // Nothing lowers the warm-up count, so isWarmedUp stays true after the first WarmUp.
    b.Property("shaderCount", &ShaderVariantCollection::shaderCount)
        .Property("isWarmedUp", &ShaderVariantCollection::isWarmedUp)
        .Method("WarmUp", &ShaderVariantCollection::WarmUp);
}

}  // namespace vantor::engine
