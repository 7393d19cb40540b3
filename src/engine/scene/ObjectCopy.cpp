#include "engine/scene/ObjectCopy.h"

#include "engine/core/TypeRegistry.h"

namespace vantor::engine {

Variant ObjectCopy::Remap(const Variant& v, const Map& map) {
    if (v.kind() == VariantKind::Object) {
        Object* o = v.AsObject();
        if (!o) return v;
        auto it = map.find(o);
        return it == map.end() ? v : Variant(static_cast<const Object*>(it->second));
    }
    if (v.kind() == VariantKind::List) {
        VariantList out;
        out.reserve(v.AsList().size());
        for (const Variant& e : v.AsList()) out.push_back(Remap(e, map));
        return Variant(std::move(out));
    }
    return v;
}

void ObjectCopy::CopyFields(const Object& from, Object& to, const Map& map) {
    const TypeInfo& t = from.GetType();
    void* src = const_cast<Object*>(&from);
    for (const PropertyInfo* p : t.AllProperties()) {
        if (!p->serialized() || p->isStatic() || !p->get || !p->set) continue;
        p->set(static_cast<Object*>(&to), Remap(p->get(src), map));
    }
}

}  // namespace vantor::engine
