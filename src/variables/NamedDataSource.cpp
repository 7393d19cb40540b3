/*
 * Keeps named variables in two forms: namedInfoList holds the entries with id and name, and the
 * typed lists hold the variables. A look-up first runs UpkeepIndexes, which rebuilds both maps
 * when the list size has changed, then takes the entry's cached variable or searches the typed
 * lists for a matching Id(). AddVariable and RemoveVariable change the entry list, the maps and
 * indexedCount_ together, so the next look-up needs no rebuild.
 */
#include "variables/NamedDataSource.h"

#include <climits>

#include "framework/log/Log.h"

namespace vantor::CoreFoundation {

using engine::Variant;
using K = NamedVariableType;

// The || chain stops at the first list for which f returns true, so a search ends at its first hit
// and a full walk must return false.
template <class F>
void NamedDataSource::ForEachList(F&& f) {
    (void)(f(intList) || f(floatList) || f(boolList) || f(stringList) || f(vector2List) || f(vector3List) ||
           f(vector4List) || f(quaternionList) || f(colorList) || f(rectList) || f(enumList) || f(objectList) ||
           f(arrayList));
}

// The comma chain runs f on all thirteen lists and ignores its result. Float comes before int
// here, unlike in ForEachList.
template <class F>
void NamedDataSource::ForEachListInListOrder(F&& f) {
    f(floatList), f(intList), f(boolList), f(stringList), f(vector2List), f(vector3List), f(vector4List),
        f(quaternionList), f(colorList), f(rectList), f(enumList), f(objectList), f(arrayList);
}

NamedDataSource::~NamedDataSource() {
    ForEachList([](auto& list) {
        for (auto& v : list)
            if (v) v->variableCache.reset();
        // False keeps the walk going, so the caches in all the lists are dropped.
        return false;
    });
}

void NamedDataSource::ClearIndexes() {
    idMap_.clear();
    nameMap_.clear();
    // SIZE_MAX matches no real list size, so the next UpkeepIndexes rebuilds both maps.
    indexedCount_ = SIZE_MAX;
}

// Compares sizes only, which keeps repeated look-ups cheap. A rebuild skips null entries but
// counts them in indexedCount_, and of two entries with the same name the later one gets the key.
void NamedDataSource::UpkeepIndexes() {
    if (indexedCount_ == namedInfoList.size()) return;
    idMap_.clear();
    nameMap_.clear();
    for (const auto& info : namedInfoList) {
        if (!info) continue;
        idMap_[info->id] = info;
        nameMap_[info->name] = info;
    }
    indexedCount_ = namedInfoList.size();
}

NamedInfo* NamedDataSource::GetNamedInfo(int32_t id) {
    UpkeepIndexes();
    auto it = idMap_.find(id);
    return it == idMap_.end() ? nullptr : it->second.get();
}

// A hit is checked against the entry's present name, because set_Name does not touch the index. If
// the entry indexed as hp is now called mp, asking for hp clears the maps, and the second pass
// rebuilds them and looks for hp afresh.
NamedInfo* NamedDataSource::GetNamedInfo(const std::string& name) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        UpkeepIndexes();
        auto it = nameMap_.find(std::string_view(name));
        if (it == nameMap_.end()) return nullptr;
        if (it->second->name == name) return it->second.get();
        ClearIndexes();  // an entry renamed behind the index's back
    }
    return nullptr;
}

std::string NamedDataSource::GetVariableName(int32_t id) {
    NamedInfo* info = GetNamedInfo(id);
    return info ? info->name : std::string();
}

void NamedDataSource::SetVariableName(int32_t id, const std::string& name) {
    NamedInfo* info = GetNamedInfo(id);
    if (!info) return;
    // GetNamedInfo has just found this id, so the map holds it and [] adds nothing.
    auto keep = idMap_[id];
    // The old key must go before info->name changes. With duplicate names it may belong to another
    // entry, which then keeps it.
    if (auto it = nameMap_.find(std::string_view(info->name)); it != nameMap_.end() && it->second.get() == info)
        nameMap_.erase(it);
    info->name = name;
    nameMap_[name] = keep;
}

std::shared_ptr<NamedVariable> NamedDataSource::GetVariable(int32_t id) {
    NamedInfo* info = GetNamedInfo(id);
    if (!info) return nullptr;
    if (info->variable) return info->variable;
    // The cached variable is not persisted, so the first look-up of a loaded entry searches the
    // typed lists. A miss stores null, and the next call searches again.
    std::shared_ptr<NamedVariable> found;
    ForEachList([&](auto& list) {
        for (auto& v : list)
            if (v && v->Id() == info->id) {
                found = v;
                return true;
            }
        return false;
    });
    info->variable = found;
    return found;
}

std::shared_ptr<NamedVariable> NamedDataSource::GetVariable(const std::string& name) {
    NamedInfo* info = GetNamedInfo(name);
    return info ? GetVariable(info->id) : nullptr;
}

std::shared_ptr<NamedVariable> NamedDataSource::AddVariable(NamedVariableType type, const std::string& name) {
    // A name in use returns its variable whatever its kind, so the caller must not assume the
    // requested type.
    if (auto existing = GetVariable(name)) return existing;
    std::shared_ptr<NamedVariable> v = NamedVariable::Create(type);
    if (!v) return nullptr;
    int32_t u = uniqueIndex;
    // The entry id is u + 1, which must not overflow: u = 2147483646 still gives id 2147483647,
    // and the call after that is refused.
    if (u < 0 || u == INT32_MAX) {
        Log::ErrorFormat("NamedDataSource: no entry id left after {0}; variable '{1}' was not added", u, name);
        return nullptr;
    }
    uniqueIndex = u + 1;
    // ~u equals -(u + 1), so u = 4 gives the variable the raw id -5 and its entry the id 5.
    // ResolveLink takes a raw id of zero or below as no link.
    v->set_Id(~u);
    // The casts rely on Create having made the class that belongs to this kind, so the two
    // switches must agree.
    switch (type) {
        case K::Int: intList.push_back(std::static_pointer_cast<NInt>(v)); break;
        case K::Float: floatList.push_back(std::static_pointer_cast<NFloat>(v)); break;
        case K::Bool: boolList.push_back(std::static_pointer_cast<NBool>(v)); break;
        case K::String: stringList.push_back(std::static_pointer_cast<NString>(v)); break;
        case K::Vector2: vector2List.push_back(std::static_pointer_cast<NVector2>(v)); break;
        case K::Vector3: vector3List.push_back(std::static_pointer_cast<NVector3>(v)); break;
        case K::Vector4: vector4List.push_back(std::static_pointer_cast<NVector4>(v)); break;
        case K::Quaternion: quaternionList.push_back(std::static_pointer_cast<NQuaternion>(v)); break;
        case K::Rect: rectList.push_back(std::static_pointer_cast<NRect>(v)); break;
        case K::Color: colorList.push_back(std::static_pointer_cast<NColor>(v)); break;
        case K::Object: objectList.push_back(std::static_pointer_cast<NObject>(v)); break;
        case K::Enum: enumList.push_back(std::static_pointer_cast<NEnum>(v)); break;
        case K::Array: arrayList.push_back(std::static_pointer_cast<NArray>(v)); break;
    }
    // Brings the maps up to date first; otherwise setting indexedCount_ below would mark stale
    // maps as current.
    UpkeepIndexes();
    auto info = std::make_shared<NamedInfo>(u + 1);
    info->name = name;
    info->variable = v;
    namedInfoList.push_back(info);
    idMap_[info->id] = info;
    nameMap_[name] = info;
    indexedCount_ = namedInfoList.size();
    return v;
}

bool NamedDataSource::RemoveVariable(int32_t id) {
    NamedInfo* found = GetNamedInfo(id);
    if (!found) return false;
    // Keeps the entry alive while the maps and the list let go of it, as its name is still needed.
    std::shared_ptr<NamedInfo> info = idMap_[id];
    idMap_.erase(id);
    if (auto it = nameMap_.find(std::string_view(info->name)); it != nameMap_.end() && it->second == info)
        nameMap_.erase(it);
    for (auto it = namedInfoList.begin(); it != namedInfoList.end(); ++it)
        if (*it == info) {
            namedInfoList.erase(it);
            break;
        }
    indexedCount_ = namedInfoList.size();
    // Drops the store's own reference; the variable lives on while others hold it. The walk
    // returns right after erase, which invalidates the iterator.
    ForEachList([&](auto& list) {
        for (auto it = list.begin(); it != list.end(); ++it)
            if (*it && (*it)->Id() == id) {
                list.erase(it);
                return true;
            }
        return false;
    });
    return true;
}

// Appends to out without clearing it, floats first.
void NamedDataSource::GetVariableList(std::vector<std::shared_ptr<NamedVariable>>& out) {
    ForEachListInListOrder([&](auto& list) {
        for (auto& v : list) out.push_back(v);
        return false;
    });
}

void NamedDataSource::GetVariableList(NamedVariableType type, std::vector<std::shared_ptr<NamedVariable>>& out) {
    auto add = [&](auto& list) {
        for (auto& v : list) out.push_back(v);
    };
    switch (type) {
        case K::Int: add(intList); break;
        case K::Float: add(floatList); break;
        case K::Bool: add(boolList); break;
        case K::String: add(stringList); break;
        case K::Vector2: add(vector2List); break;
        case K::Vector3: add(vector3List); break;
        case K::Vector4: add(vector4List); break;
        case K::Quaternion: add(quaternionList); break;
        case K::Rect: add(rectList); break;
        case K::Color: add(colorList); break;
        case K::Object: add(objectList); break;
        case K::Enum: add(enumList); break;
        case K::Array: add(arrayList); break;
    }
}

Variant NamedDataSource::GetVariables(NamedVariableType type) const {
    std::vector<std::shared_ptr<NamedVariable>> l;
    auto* self = const_cast<NamedDataSource*>(this);
    auto k = int32_t(type);
    // Checked here because GetVariableList accepts an unknown kind and leaves l empty, which would
    // look like a kind without variables.
    if (k < 0 || k > 12) return {};
    self->GetVariableList(type, l);
    return engine::VariantTraits<std::vector<std::shared_ptr<NamedVariable>>>::To(l);
}

void NamedInfo::Bind(engine::ClassBuilder<NamedInfo>& b) {
    // The variable is left out of the saved data because GetVariable can find it again from the
    // id. The Name setter does not update the store's name index, which is why GetNamedInfo
    // compares names after a hit.
    b.Field("id", &NamedInfo::id)
        .Field("name", &NamedInfo::name)
        .Field("Variable", &NamedInfo::variable, engine::PropNonSerialized)
        .Property("Id", &NamedInfo::Id)
        .Property(
            "Name", [](NamedInfo& i) { return i.name; }, [](NamedInfo& i, std::string n) { i.set_Name(std::move(n)); });
}
VANTOR_DEFINE_SYSTEM_TYPE(NamedInfo, "CoreFoundation::NamedInfo", void)

using VariableList = std::vector<std::shared_ptr<NamedVariable>>;

void NamedDataSource::Bind(engine::ClassBuilder<NamedDataSource>& b) {
    // Overloaded methods are wrapped in lambdas to pick one overload, and the list getters return
    // their list instead of filling an argument.
    b.Field("uniqueIndex", &NamedDataSource::uniqueIndex)
        .Field("namedInfoList", &NamedDataSource::namedInfoList)
        .Field("intList", &NamedDataSource::intList)
        .Field("floatList", &NamedDataSource::floatList)
        .Field("boolList", &NamedDataSource::boolList)
        .Field("stringList", &NamedDataSource::stringList)
        .Field("vector2List", &NamedDataSource::vector2List)
        .Field("vector3List", &NamedDataSource::vector3List)
        .Field("vector4List", &NamedDataSource::vector4List)
        .Field("quaternionList", &NamedDataSource::quaternionList)
        .Field("colorList", &NamedDataSource::colorList)
        .Field("rectList", &NamedDataSource::rectList)
        .Field("enumList", &NamedDataSource::enumList)
        .Field("objectList", &NamedDataSource::objectList)
        .Field("arrayList", &NamedDataSource::arrayList)
        .Method("GetVariableName", &NamedDataSource::GetVariableName)
        .Method("SetVariableName", &NamedDataSource::SetVariableName)
        .Method("GetVariable", [](NamedDataSource& s, int32_t id) { return s.GetVariable(id); })
        .Method("GetVariable", [](NamedDataSource& s, std::string name) { return s.GetVariable(name); })
        .Method("AddVariable", &NamedDataSource::AddVariable)
        .Method("RemoveVariable", &NamedDataSource::RemoveVariable)
        .Method("GetVariableList",
                [](NamedDataSource& s) {
                    VariableList l;
                    s.GetVariableList(l);
                    return l;
                })
        .Method("GetVariableList",
                [](NamedDataSource& s, NamedVariableType t) {
                    VariableList l;
                    s.GetVariableList(t, l);
                    return l;
                })
        .Method("GetVariables", &NamedDataSource::GetVariables);
}
VANTOR_DEFINE_SYSTEM_TYPE(NamedDataSource, "CoreFoundation::NamedDataSource", void)

}  // namespace vantor::CoreFoundation
