/*
 * Registers the asset's name as its own field, then lets BindStore add the data source and the
 * store operations.
 */
#include "variables/NamedDatabaseAsset.h"

#include "engine/core/TypeRegistry.h"

namespace vantor::CoreFoundation {

void NamedDatabaseAsset::Bind(engine::ClassBuilder<NamedDatabaseAsset>& b) {
    b.Field("databaseName", &NamedDatabaseAsset::databaseName);
    BindStore<NamedDatabaseAsset>(b);
}
VANTOR_DEFINE_TYPE(NamedDatabaseAsset, "CoreFoundation::NamedDatabaseAsset")

}  // namespace vantor::CoreFoundation
