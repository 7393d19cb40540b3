#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "support/CaptureLog.h"
#include "variables/NamedDatabaseAsset.h"
#include "variables/VariablesTypes.h"

namespace vantor::testsupport {

// Registered types, a store asset to link to, and the log captured.
class VariablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        log = std::make_shared<CaptureLog>();
        CoreFoundation::Log::SetLogHandler(log);
        store = std::make_unique<CoreFoundation::NamedDatabaseAsset>();
    }

    // A variable linked to entry `id` of the store.
    template <class V>
    std::shared_ptr<V> Linked(int32_t id) {
        auto v = std::make_shared<V>();
        v->database = store.get();
        v->set_Id(id);
        return v;
    }
    bool Logged(const std::string& part) const {
        return std::any_of(log->lines.begin(), log->lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }

    std::shared_ptr<CaptureLog> log;
    std::unique_ptr<CoreFoundation::NamedDatabaseAsset> store;
};

}  // namespace vantor::testsupport
