/*
 * Exposes the string-keyed map to scripts through the type registry, as a count, a key test, a
 * read and a write.
 */
#include "framework/mapping/VariantMap.h"

namespace vantor::CoreFoundation {

VANTOR_DEFINE_SYSTEM_TYPE(VariantMap, "VariantMap", void)
void VariantMap::Bind(engine::ClassBuilder<VariantMap>& b) {
    b.Property("Count", &VariantMap::Count)
        .Method("ContainsKey", [](VariantMap& m, const std::string& k) { return m.ContainsKey(k); })
        .Method("Get",
                [](VariantMap& m, const std::string& k) {
                    // A missing key and a key stored with nil both read as nil; ContainsKey tells
                    // them apart.
                    const engine::Variant* v = m.Find(k);
                    return v ? *v : engine::Variant();
                })
        .Method("Set", [](VariantMap& m, const std::string& k, const engine::Variant& v) { m.Set(k, v); });
}

}  // namespace vantor::CoreFoundation
