#pragma once
// Shared fixture of the data-set suites: registered test classes and access to the stored lists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "framework/log/Log.h"
#include "support/CaptureLog.h"
#include "variables/DataSetTypes.h"
#include "variables/UFullDataSet.h"

namespace vantor::variables {

// Reaches the stored lists, as damaged or oversized loaded data would fill them.
struct DataSetTestAccess {
    static std::vector<UDataSet::KeyValue>& Keys(UDataSet& s) { return s.keysList; }
    static std::vector<int32_t>& Ints(UDataSet& s) { return s.intVals; }
    static std::vector<std::shared_ptr<CoreFoundation::USerializer>>& Generic(UDataSet& s) { return s.genericVals; }
    static std::vector<float>& Floats(UDataSet& s) { return s.floatVals; }
    static std::vector<std::shared_ptr<UFullDataSet::EnumList>>& EnumLists(UFullDataSet& s) { return s.enumsVals; }
    static std::vector<std::shared_ptr<UFullDataSet::ObjectList>>& ObjectLists(UFullDataSet& s) {
        return s.objectsVals;
    }
    static std::vector<std::shared_ptr<UFullDataSet::IntList>>& IntLists(UFullDataSet& s) { return s.intsVals; }
};

}  // namespace vantor::variables

namespace vantor::datasettest {

// Component types for object-typed values: A, a class derived from A, and an unrelated B.
class PartA : public engine::Behaviour {
    VANTOR_OBJECT(PartA, engine::Behaviour)
};
class PartADerived : public PartA {
    VANTOR_OBJECT(PartADerived, PartA)
};
class PartB : public engine::Behaviour {
    VANTOR_OBJECT(PartB, engine::Behaviour)
};

enum class Tint { Red = 0, Green = 1, Blue = 2 };
enum class Empty {};

// A plain registered class with no list of its own: kept as a generic value.
class Stats {
    VANTOR_SYSTEM_TYPE(Stats)
public:
    virtual ~Stats() = default;
    int32_t hp = 0;
    std::string title;
};

// A component that owns an authored data set, as the widgets do.
class DataSetHolder : public engine::Behaviour {
    VANTOR_OBJECT(DataSetHolder, engine::Behaviour)
public:
    std::shared_ptr<variables::UFullDataSet> dataSet = std::make_shared<variables::UFullDataSet>();
};

void RegisterTestTypes();

class DataSetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestTypes();
        log = std::make_shared<testsupport::CaptureLog>();
        CoreFoundation::Log::SetLogHandler(log);
    }
    void TearDown() override {
        for (engine::GameObject* g : nodes) engine::DestroyImmediate(g);
    }
    engine::GameObject* Node(const std::string& name) {
        nodes.push_back(engine::GameObject::CreateDetached(name));
        return nodes.back();
    }
    std::shared_ptr<testsupport::CaptureLog> log;
    std::vector<engine::GameObject*> nodes;
};

}  // namespace vantor::datasettest

VANTOR_ENUM_TYPE(vantor::datasettest::Tint, "DataSetTest.Tint",
                 {{"Red", vantor::datasettest::Tint::Red},
                  {"Green", vantor::datasettest::Tint::Green},
                  {"Blue", vantor::datasettest::Tint::Blue}})
VANTOR_ENUM_TYPE(vantor::datasettest::Empty, "DataSetTest.Empty", {})
