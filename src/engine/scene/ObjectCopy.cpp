#include "engine/scene/ObjectCopy.h"

#include "engine/core/TypeRegistry.h"

namespace vantor::engine {

namespace {
Variant RemapAt(const Variant& v, const ObjectCopy::Map& map, int depth);

// A registered plain object held by a field is the copy's own: a new one with its stored fields
// copied (and remapped), so a clone never shares it with the original.
Variant CopyPlain(const Variant& v, const ObjectCopy::Map& map, int depth) {
    const SystemObject& so = v.AsSystem();
    constexpr int kMaxDepth = 32;  // a deeper (or cyclic) graph stays shared below this
    if (!so.ptr || !so.type || !so.type->systemFactory || so.type->isAbstract || depth > kMaxDepth) return v;
    SystemObject copy = so.type->systemFactory();
    for (const PropertyInfo* p : so.type->AllProperties()) {
        if (!p->serialized() || p->isStatic() || !p->get || !p->set) continue;
        p->set(copy.ptr.get(), RemapAt(p->get(so.ptr.get()), map, depth + 1));
    }
    return Variant(std::move(copy));
}

Variant RemapAt(const Variant& v, const ObjectCopy::Map& map, int depth) {
    if (v.kind() == VariantKind::System) return CopyPlain(v, map, depth);
    if (v.kind() == VariantKind::List) {
        VariantList out;
        out.reserve(v.AsList().size());
        for (const Variant& e : v.AsList()) out.push_back(RemapAt(e, map, depth));
        return Variant(std::move(out));
    }
    return ObjectCopy::Remap(v, map);
}
}  // namespace

Variant ObjectCopy::Remap(const Variant& v, const Map& map) {
    if (v.kind() == VariantKind::System || v.kind() == VariantKind::List) return RemapAt(v, map, 0);
    if (v.kind() == VariantKind::Object) {
        Object* o = v.AsObject();
        if (!o) return v;
        auto it = map.find(o);
        return it == map.end() ? v : Variant(static_cast<const Object*>(it->second));
    }
    return v;
}

void ObjectCopy::CopyFields(const Object& from, Object& to, const Map& map) {
    const TypeInfo& t = from.GetType();
    void* src = const_cast<Object*>(&from);
    for (const PropertyInfo* p : t.AllProperties()) {
        if (!p->serialized() || p->isStatic() || !p->get || !p->set) continue;
        p->set(static_cast<Object*>(&to), RemapAt(p->get(src), map, 0));
    }
}

}  // namespace vantor::engine
