#pragma once
#include <string>

#include "engine/core/Object.h"
#include "variables/NamedDataSourceStore.h"

namespace vantor::CoreFoundation {

// An authored store asset: a name and the NamedDataSource it owns, which it forwards to.
class NamedDatabaseAsset : public engine::Object, public NamedDataSourceStore {
    VANTOR_OBJECT(NamedDatabaseAsset, engine::Object)
public:
    NamedDatabaseAsset() = default;
    std::string DatabaseName() const override { return databaseName; }

    // Persisted (with `dataSource`).
    std::string databaseName;
};

}  // namespace vantor::CoreFoundation
