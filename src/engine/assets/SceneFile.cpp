#include "engine/assets/SceneFile.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <unordered_map>

#include "engine/assets/JsonDocument.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Console.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/TagManager.h"
#include "engine/scene/Transform.h"

namespace vantor::engine {
namespace {

using Json = nlohmann::json;

struct SceneFileState {
    SceneFile::AssetResolver resolver;
    int resolving = 0;  // prefabs naming prefabs: how deep the asset loads nest right now
};

StateSlot<SceneFileState> sceneFileState;

SceneFileState& FilesS() { return sceneFileState.Get("SceneFiles"); }

// A prefab that names itself, directly or round a loop, would load for ever.
constexpr int kMaxAssetNesting = 16;

class Reader {
public:
    explicit Reader(std::string file) : file_(std::move(file)) {}

    SceneContent Run(const Json& doc) {
        if (!doc.is_object()) JsonDocument::Fail(file_, 1, "the file is not a JSON object");
        std::string format = Str(doc, "format", "");
        if (format != SceneFile::kSceneFormat && format != SceneFile::kPrefabFormat)
            FailKey(doc, "format", "format must be \"vantor-scene\" or \"vantor-prefab\"");
        prefab_ = format == SceneFile::kPrefabFormat;
        int version = Int(doc, "version", 0);
        if (version != SceneFile::kVersion) FailKey(doc, "version", "unsupported version " + std::to_string(version));
        CheckKeys(doc, {"format", "version", "name", "objects"});
        SceneContent out;
        out.name = Str(doc, "name", std::filesystem::path(file_).filename().string());
        if (auto dot = out.name.find('.'); !doc.contains("name") && dot != std::string::npos) out.name.resize(dot);
        out.path = file_;
        auto objects = doc.find("objects");
        if (objects == doc.end()) Fail(doc, "\"objects\" must be a list of game objects");
        if (!objects->is_array()) FailKey(doc, "objects", "\"objects\" must be a list of game objects");
        if (prefab_ && objects->size() != 1) FailKey(doc, "objects", "a prefab holds exactly one root object");
        try {
            for (size_t i = 0; i < objects->size(); ++i)
                Node((*objects)[i], nullptr, JsonDocument::LineOfItem(doc, "objects", i));
            for (auto& [comp, json] : fields_) Fields(comp, *json);
        } catch (...) {
            // Nothing half-loaded: the detached nodes never woke, so they go without callbacks.
            for (GameObject* g : roots_) DestroyImmediate(g);
            throw;
        }
        out.roots = roots_;
        return out;
    }

private:
    [[noreturn]] void Fail(const Json& at, const std::string& why) {
        JsonDocument::Fail(file_, JsonDocument::LineOf(at), why);
    }
    [[noreturn]] void FailKey(const Json& at, std::string_view key, const std::string& why) {
        JsonDocument::Fail(file_, JsonDocument::LineOfKey(at, key), why);
    }

    void CheckKeys(const Json& obj, std::initializer_list<std::string_view> allowed) {
        for (auto& [k, v] : obj.items()) {
            if (JsonDocument::IsHidden(k)) continue;
            if (std::find(allowed.begin(), allowed.end(), k) == allowed.end())
                FailKey(obj, k, "unknown key \"" + k + "\"");
        }
    }
    std::string Str(const Json& obj, const char* key, std::string fallback) {
        auto it = obj.find(key);
        if (it == obj.end()) return fallback;
        if (!it->is_string()) FailKey(obj, key, std::string("\"") + key + "\" must be a string");
        return it->get<std::string>();
    }
    int Int(const Json& obj, const char* key, int fallback) {
        auto it = obj.find(key);
        if (it == obj.end()) return fallback;
        if (!it->is_number_integer() || it->get<int64_t>() < INT32_MIN || it->get<int64_t>() > INT32_MAX)
            FailKey(obj, key, std::string("\"") + key + "\" must be an integer");
        return it->get<int>();
    }
    bool Bool(const Json& obj, const char* key, bool fallback) {
        auto it = obj.find(key);
        if (it == obj.end()) return fallback;
        if (!it->is_boolean()) FailKey(obj, key, std::string("\"") + key + "\" must be true or false");
        return it->get<bool>();
    }
    template <size_t N>
    std::array<float, N> Floats(const Json& obj, std::string_view key, const Json& v, size_t minCount = N) {
        if (!v.is_array() || v.size() < minCount || v.size() > N)
            FailKey(obj, key, "\"" + std::string(key) + "\" must be a list of " + std::to_string(N) + " numbers");
        std::array<float, N> out{};
        if (minCount < N) out[N - 1] = 1;  // an optional last component (colour alpha) defaults to 1
        for (size_t i = 0; i < v.size(); ++i) {
            if (!v[i].is_number()) FailKey(obj, key, "\"" + std::string(key) + "\" must hold numbers only");
            out[i] = v[i].get<float>();
            if (!std::isfinite(out[i])) FailKey(obj, key, "\"" + std::string(key) + "\" holds a number out of range");
        }
        return out;
    }
    void Id(const Json& obj, Object* o) {
        if (!obj.contains("id")) return;
        int id = Int(obj, "id", 0);
        if (id <= 0) FailKey(obj, "id", "ids are positive integers");
        if (!ids_.emplace(id, o).second) FailKey(obj, "id", "id " + std::to_string(id) + " is used twice");
    }

    // `line`: where the value starts, for a value that is not an object (it has no line of its own).
    GameObject* Node(const Json& n, Transform* parent, int line) {
        if (!n.is_object()) JsonDocument::Fail(file_, line, "a game object must be a JSON object");
        CheckKeys(n, {"id", "name", "tag", "layer", "active", "transform", "components", "children"});
        GameObject* go = GameObject::CreateDetached(Str(n, "name", "GameObject"));
        // Attached at once so that a failure below frees it with the rest of the tree.
        if (parent) go->transform()->SetParent(parent, false);
        else roots_.push_back(go);
        Id(n, go);
        std::string tag = Str(n, "tag", "Untagged");
        if (!TagManager::IsTagDefined(tag)) FailKey(n, "tag", "tag \"" + tag + "\" is not defined in the settings");
        go->set_tag(tag);
        if (auto l = n.find("layer"); l != n.end()) {
            int layer = -1;
            if (l->is_string()) layer = TagManager::NameToLayer(l->get<std::string>());
            else if (l->is_number_integer() && l->get<int64_t>() >= 0 && l->get<int64_t>() < 32) layer = l->get<int>();
            if (layer < 0) FailKey(n, "layer", "layer must be 0-31 or a layer name from the settings");
            go->set_layer(layer);
        }
        go->SetActive(Bool(n, "active", true));
        if (auto t = n.find("transform"); t != n.end()) {
            if (!t->is_object()) FailKey(n, "transform", "\"transform\" must be an object");
            Pose(*t, go->transform());
        }
        if (auto cs = n.find("components"); cs != n.end()) {
            if (!cs->is_array()) FailKey(n, "components", "\"components\" must be a list");
            for (size_t i = 0; i < cs->size(); ++i) Comp((*cs)[i], go, JsonDocument::LineOfItem(n, "components", i));
        }
        if (auto ch = n.find("children"); ch != n.end()) {
            if (!ch->is_array()) FailKey(n, "children", "\"children\" must be a list");
            for (size_t i = 0; i < ch->size(); ++i)
                Node((*ch)[i], go->transform(), JsonDocument::LineOfItem(n, "children", i));
        }
        return go;
    }

    void Pose(const Json& t, Transform* tr) {
        CheckKeys(t, {"id", "type", "position", "rotation", "euler", "scale", "fields"});
        if (t.contains("type")) {
            // A Transform subclass (a UI node's) in place of the plain one.
            std::string typeName = Str(t, "type", "");
            const TypeInfo* type = TypeRegistry::Instance().Find(typeName);
            if (!type || !type->IsSubclassOf(Transform::StaticType()) || !type->factory)
                FailKey(t, "type", "unknown transform type \"" + typeName + "\"");
            if (type != &Transform::StaticType()) {
                tr = static_cast<Transform*>(tr->gameObject()->AddComponent(*type));
            }
        }
        // Its own id, for fields that want the Transform rather than the node (an object agent).
        Id(t, tr);
        if (auto f = t.find("fields"); f != t.end()) {
            if (!f->is_object()) FailKey(t, "fields", "\"fields\" must be an object");
            fields_.emplace_back(tr, &*f);
        }
        if (t.contains("rotation") && t.contains("euler"))
            FailKey(t, "euler", "give \"rotation\" or \"euler\", not both");
        if (auto p = t.find("position"); p != t.end()) {
            auto v = Floats<3>(t, "position", *p);
            tr->set_localPosition({v[0], v[1], v[2]});
        }
        if (auto r = t.find("rotation"); r != t.end()) {
            auto v = Floats<4>(t, "rotation", *r);
            Quaternion q(v[0], v[1], v[2], v[3]);
            if (Quaternion::Dot(q, q) < 1e-12f) FailKey(t, "rotation", "a rotation cannot be all zeros");
            tr->set_localRotation(q);
        }
        if (auto e = t.find("euler"); e != t.end()) {
            auto v = Floats<3>(t, "euler", *e);
            tr->set_localRotation(Quaternion::Euler(v[0], v[1], v[2]));
        }
        if (auto s = t.find("scale"); s != t.end()) {
            auto v = Floats<3>(t, "scale", *s);
            tr->set_localScale({v[0], v[1], v[2]});
        }
    }

    void Comp(const Json& c, GameObject* go, int line) {
        if (!c.is_object()) JsonDocument::Fail(file_, line, "a component must be a JSON object");
        CheckKeys(c, {"id", "type", "fields"});
        std::string typeName = Str(c, "type", "");
        if (typeName.empty()) Fail(c, "a component needs a \"type\"");
        const TypeInfo* type = TypeRegistry::Instance().Find(typeName);
        if (!type || !type->IsSubclassOf(Component::StaticType()))
            FailKey(c, "type", "unknown component type \"" + typeName + "\"");
        if (type->IsSubclassOf(Transform::StaticType()))
            FailKey(c, "type", "the Transform is given by \"transform\", not as a component");
        if (type->isAbstract || !type->factory)
            FailKey(c, "type", "component type \"" + typeName + "\" cannot be created");
        Component* comp = go->AddComponent(*type);
        Id(c, comp);
        if (auto f = c.find("fields"); f != c.end()) {
            if (!f->is_object()) FailKey(c, "fields", "\"fields\" must be an object");
            fields_.emplace_back(comp, &*f);
        }
    }

    void Fields(Component* comp, const Json& f) {
        const TypeInfo& type = comp->GetType();
        for (auto& [k, v] : f.items()) {
            if (JsonDocument::IsHidden(k)) continue;
            const PropertyInfo* p = type.FindProperty(k);
            if (!p || !p->serialized() || !p->set || p->isStatic())
                FailKey(f, k, "\"" + type.name + "\" has no stored field \"" + k + "\"");
            Variant value = Value(f, k, v, p->kind, p->valueType, p->shape);
            try {
                p->set(static_cast<Object*>(comp), value);
            } catch (const Error& e) {
                FailKey(f, k, "field \"" + k + "\": " + e.what());
            }
        }
    }

    Variant Ref(const Json& f, std::string_view k, const Json& v, const TypeInfo* want) {
        if (v.is_null()) return Variant();
        if (v.is_object() && v.contains("asset")) {
            CheckKeys(v, {"asset"});
            return AssetRef(f, k, v["asset"], want);
        }
        if (!v.is_object() || !v.contains("ref") || !v["ref"].is_number_integer())
            FailKey(f, k, "field \"" + std::string(k) + "\" must be null, {\"ref\": <id>} or {\"asset\": \"<path>\"}");
        int64_t id = v["ref"].get<int64_t>();
        auto it = ids_.find(id);
        if (it == ids_.end()) FailKey(f, k, "no object with id " + std::to_string(id) + " in this file");
        Object* o = it->second;
        // A node's id also stands for its Transform.
        if (auto* g = dynamic_cast<GameObject*>(o);
            g && want && !g->IsA(*want) && Transform::StaticType().IsSubclassOf(*want))
            return Variant(static_cast<const Object*>(g->transform()));
        if (want && !o->IsA(*want))
            FailKey(f, k,
                    "field \"" + std::string(k) + "\" wants a " + want->name + ", id " + std::to_string(id) + " is a " +
                        it->second->GetType().name);
        return Variant(static_cast<const Object*>(o));
    }

    // An asset of the content by its path. A missing one reads as null (the packer refuses files
    // that name assets it does not have, so at run time it means the asset is gone).
    Variant AssetRef(const Json& f, std::string_view k, const Json& path, const TypeInfo* want) {
        if (!path.is_string() || path.get<std::string>().empty())
            FailKey(f, k, "field \"" + std::string(k) + "\": \"asset\" must be a path");
        SceneFileState& st = FilesS();
        if (!st.resolver) return Variant();
        if (st.resolving >= kMaxAssetNesting) FailKey(f, k, "assets name each other too deep (a loop?)");
        const std::string name = path.get<std::string>();
        Object* o = nullptr;
        ++st.resolving;
        try {
            o = st.resolver(name, want);
        } catch (...) {
            --st.resolving;
            throw;
        }
        --st.resolving;
        if (!o) {
            Console::Warning(file_ + ": field \"" + std::string(k) + "\": no asset \"" + name + "\"");
            return Variant();
        }
        if (want && !o->IsA(*want))
            FailKey(f, k,
                    "field \"" + std::string(k) + "\" wants a " + want->name + ", asset \"" + name + "\" is a " +
                        o->GetType().name);
        return Variant(static_cast<const Object*>(o));
    }

    // A plain registered object held by a field: a JSON object of its stored fields by name.
    Variant Plain(const Json& f, std::string_view k, const Json& v, const TypeInfo* type, int depth) {
        if (v.is_null()) return Variant();
        if (!v.is_object()) FailKey(f, k, "field \"" + std::string(k) + "\" must be null or an object");
        if (!type || type->kind != TypeKind::System || !type->systemFactory || type->isAbstract)
            FailKey(f, k, "field \"" + std::string(k) + "\" cannot be stored in a file");
        if (depth > kMaxPlainDepth) FailKey(f, k, "objects nested too deep");
        SystemObject obj = type->systemFactory();
        for (auto& [mk, mv] : v.items()) {
            if (JsonDocument::IsHidden(mk)) continue;
            const PropertyInfo* p = type->FindProperty(mk);
            if (!p || !p->serialized() || !p->set || p->isStatic())
                FailKey(v, mk, "\"" + type->name + "\" has no stored field \"" + mk + "\"");
            Variant value = Value(v, mk, mv, p->kind, p->valueType, p->shape, depth + 1);
            try {
                p->set(obj.ptr.get(), value);
            } catch (const Error& e) {
                FailKey(v, mk, "field \"" + mk + "\": " + e.what());
            }
        }
        return Variant(std::move(obj));
    }

    Variant Value(const Json& f, std::string_view k, const Json& v, VariantKind kind, const TypeInfo* valueType,
                  const ValueShape* shape, int depth = 0) {
        auto bad = [&](const char* what) { FailKey(f, k, "field \"" + std::string(k) + "\" must be " + what); };
        switch (kind) {
            case VariantKind::Bool:
                if (!v.is_boolean()) bad("true or false");
                return Variant(v.get<bool>());
            case VariantKind::Int:
                if (!v.is_number_integer()) bad("an integer");
                if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)) bad("a smaller integer");
                return Variant(v.get<int64_t>());
            case VariantKind::Number:
                if (!v.is_number()) bad("a number");
                return Variant(v.get<double>());
            case VariantKind::String:
                if (!v.is_string()) bad("a string");
                return Variant(v.get<std::string>());
            case VariantKind::Vector2: {
                auto a = Floats<2>(f, k, v);
                return Variant(Vector2(a[0], a[1]));
            }
            case VariantKind::Vector3: {
                auto a = Floats<3>(f, k, v);
                return Variant(Vector3(a[0], a[1], a[2]));
            }
            case VariantKind::Vector4: {
                auto a = Floats<4>(f, k, v);
                return Variant(Vector4(a[0], a[1], a[2], a[3]));
            }
            case VariantKind::Quaternion: {
                auto a = Floats<4>(f, k, v);
                return Variant(Quaternion(a[0], a[1], a[2], a[3]));
            }
            case VariantKind::Color: {
                auto a = Floats<4>(f, k, v, 3);
                return Variant(Color(a[0], a[1], a[2], a[3]));
            }
            case VariantKind::Rect: {
                auto a = Floats<4>(f, k, v);
                return Variant(Rect(a[0], a[1], a[2], a[3]));
            }
            case VariantKind::Enum: {
                if (v.is_number_integer()) return Variant(EnumValue{valueType, v.get<int64_t>()});
                if (v.is_string() && valueType)
                    if (const ConstantInfo* c = valueType->FindConstant(v.get<std::string>());
                        c && c->value.kind() == VariantKind::Enum)
                        return c->value;
                bad(("a name of " + (valueType ? valueType->name : std::string("the enumeration"))).c_str());
                return Variant();
            }
            case VariantKind::Object: return Ref(f, k, v, valueType);
            case VariantKind::System: return Plain(f, k, v, valueType, depth);
            case VariantKind::List:
            case VariantKind::Any: {
                if (kind == VariantKind::Any && !v.is_array()) return Loose(f, k, v);
                if (!v.is_array()) bad("a list");
                // A list whose element type the field declares reads each element as that type.
                const ValueShape* es =
                    kind == VariantKind::List && shape && shape->element ? shape->element() : nullptr;
                if (es && es->kind == VariantKind::List) es = nullptr;
                VariantList list;
                for (const Json& e : v)
                    list.push_back(es && es->kind != VariantKind::Any
                                       ? Value(f, k, e, es->kind, es->registered(), es, depth + 1)
                                       : Loose(f, k, e));
                return Variant(std::move(list));
            }
            default: FailKey(f, k, "field \"" + std::string(k) + "\" cannot be stored in a file");
        }
    }

    // A value whose kind the field does not say (list elements): scalars, strings and references.
    Variant Loose(const Json& f, std::string_view k, const Json& v) {
        if (v.is_boolean()) return Variant(v.get<bool>());
        if (v.is_number_integer() && !(v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)))
            return Variant(v.get<int64_t>());
        if (v.is_number_float()) return Variant(v.get<double>());
        if (v.is_string()) return Variant(v.get<std::string>());
        if (v.is_null() || v.is_object()) return Ref(f, k, v, nullptr);
        FailKey(f, k, "field \"" + std::string(k) + "\" holds a list element of a kind files cannot store");
    }

    static constexpr int kMaxPlainDepth = 32;
    std::string file_;
    bool prefab_ = false;
    std::vector<GameObject*> roots_;
    std::map<int64_t, Object*> ids_;
    std::vector<std::pair<Component*, const Json*>> fields_;
};

class Writer {
public:
    Json Run(std::span<GameObject* const> roots, std::string_view name, std::string_view format) {
        for (GameObject* g : roots) Number(g);
        Json doc = Json::object();
        doc["format"] = format;
        doc["version"] = SceneFile::kVersion;
        doc["name"] = name;
        Json objects = Json::array();
        for (GameObject* g : roots) objects.push_back(Node(g));
        doc["objects"] = std::move(objects);
        return doc;
    }

private:
    void Number(GameObject* g) {
        ids_[g] = next_++;
        for (Component* c : g->components())
            if (c != g->transform()) ids_[c] = next_++;
        for (Transform* t : g->transform()->children()) Number(t->gameObject());
    }
    static Json Arr(std::initializer_list<float> v) { return Json(std::vector<float>(v)); }

    Json Node(GameObject* g) {
        Json n = Json::object();
        n["id"] = ids_[g];
        n["name"] = g->name();
        if (g->tag() != "Untagged") n["tag"] = g->tag();
        if (g->layer()) n["layer"] = g->layer();
        if (!g->activeSelf()) n["active"] = false;
        Transform* t = g->transform();
        Vector3 p = t->localPosition(), s = t->localScale();
        Quaternion r = t->localRotation();
        Json tj = Json::object();
        if (&t->GetType() != &Transform::StaticType()) tj["type"] = t->GetType().name;
        tj["position"] = Arr({p.x, p.y, p.z});
        tj["rotation"] = Arr({r.x, r.y, r.z, r.w});
        tj["scale"] = Arr({s.x, s.y, s.z});
        if (Json f = Fields(t); !f.empty()) tj["fields"] = std::move(f);
        n["transform"] = std::move(tj);
        Json comps = Json::array();
        for (Component* c : g->components()) {
            if (c == t) continue;
            Json cj = {{"id", ids_[c]}, {"type", c->GetType().name}};
            if (Json fields = Fields(c); !fields.empty()) cj["fields"] = std::move(fields);
            comps.push_back(std::move(cj));
        }
        if (!comps.empty()) n["components"] = std::move(comps);
        if (t->childCount()) {
            Json kids = Json::array();
            for (Transform* c : t->children()) kids.push_back(Node(c->gameObject()));
            n["children"] = std::move(kids);
        }
        return n;
    }

    // Every serialized field of the component's type and its bases.
    Json Fields(Component* c) {
        Json fields = Json::object();
        for (const PropertyInfo* pi : c->GetType().AllProperties()) {
            if (!pi->serialized() || pi->isStatic() || !pi->get || !pi->set) continue;
            if (std::optional<Json> v = Value(pi->get(static_cast<Object*>(c)))) fields[pi->name] = std::move(*v);
        }
        return fields;
    }

    std::optional<Json> Value(const Variant& v) {
        switch (v.kind()) {
            case VariantKind::Nil: return Json(nullptr);
            case VariantKind::Bool: return Json(v.AsBool());
            case VariantKind::Int: return Json(v.AsInt());
            case VariantKind::Number: return Json(v.AsNumber());
            case VariantKind::String: return Json(v.AsString());
            case VariantKind::Vector2: {
                auto a = v.AsVector2();
                return Arr({a.x, a.y});
            }
            case VariantKind::Vector3: {
                auto a = v.AsVector3();
                return Arr({a.x, a.y, a.z});
            }
            case VariantKind::Vector4: {
                auto a = v.AsVector4();
                return Arr({a.x, a.y, a.z, a.w});
            }
            case VariantKind::Quaternion: {
                auto a = v.AsQuaternion();
                return Arr({a.x, a.y, a.z, a.w});
            }
            case VariantKind::Color: {
                auto a = v.AsColor();
                return Arr({a.r, a.g, a.b, a.a});
            }
            case VariantKind::Rect: {
                auto a = v.AsRect();
                return Arr({a.x, a.y, a.width, a.height});
            }
            case VariantKind::Enum: {
                EnumValue e = v.AsEnum();
                std::string n = e.type ? e.type->EnumName(e.value) : std::string();
                return n.empty() ? Json(e.value) : Json(n);
            }
            case VariantKind::Object: {
                Object* o = v.AsObject();
                if (auto* t = dynamic_cast<Transform*>(o)) o = t->gameObject();  // a Transform goes by its node's id
                auto it = o ? ids_.find(o) : ids_.end();
                if (it == ids_.end()) return Json(nullptr);  // outside the written trees
                return Json{{"ref", it->second}};
            }
            case VariantKind::List: {
                Json a = Json::array();
                for (const Variant& e : v.AsList())
                    if (auto j = Value(e)) a.push_back(std::move(*j));
                return a;
            }
            case VariantKind::System: {
                // A registered plain object: its stored fields, as the reader takes them.
                const SystemObject& so = v.AsSystem();
                if (!so.type || !so.ptr) return Json(nullptr);
                Json o = Json::object();
                for (const PropertyInfo* pi : so.type->AllProperties()) {
                    if (!pi->serialized() || pi->isStatic() || !pi->get || !pi->set) continue;
                    if (std::optional<Json> j = Value(pi->get(so.ptr.get()))) o[pi->name] = std::move(*j);
                }
                return o;
            }
            default: return std::nullopt;  // functions have no file form
        }
    }

    std::unordered_map<const Object*, int> ids_;
    int next_ = 1;
};

}  // namespace

void SceneFile::SetAssetResolver(AssetResolver resolver) { FilesS().resolver = std::move(resolver); }

SceneContent SceneFile::Parse(std::string_view text, const std::string& fileName) {
    Json doc = JsonDocument::Parse(text, fileName);
    return Reader(fileName).Run(doc);
}

SceneContent SceneFile::Read(const std::string& path) { return Parse(JsonDocument::ReadFile(path), path); }

GameObject* SceneFile::ReadPrefab(const std::string& path) {
    SceneContent c = Read(path);
    if (c.roots.size() != 1) throw FormatError(path + ": a prefab holds exactly one root object");
    GameObject* g = c.roots[0];
    c.roots.clear();
    return g;
}

std::string SceneFile::Write(std::span<GameObject* const> roots, std::string_view sceneName, std::string_view format) {
    return Writer().Run(roots, sceneName, format).dump(2) + "\n";
}

void SceneFile::Save(const std::string& path, std::span<GameObject* const> roots, std::string_view sceneName,
                     std::string_view format) {
    std::string text = Write(roots, sceneName, format);
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) throw Error("cannot write " + tmp);
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) throw Error("cannot write " + path + ": " + ec.message());
}

VANTOR_STATE(kSceneFileState, "SceneFiles", sceneFileState);

}  // namespace vantor::engine
