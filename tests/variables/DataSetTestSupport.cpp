#include "variables/DataSetTestSupport.h"

namespace vantor::datasettest {

VANTOR_DEFINE_TYPE(PartA, "DataSetTest.PartA")
void PartA::Bind(engine::ClassBuilder<PartA>&) {}
VANTOR_DEFINE_TYPE(PartADerived, "DataSetTest.PartADerived")
void PartADerived::Bind(engine::ClassBuilder<PartADerived>&) {}
VANTOR_DEFINE_TYPE(PartB, "DataSetTest.PartB")
void PartB::Bind(engine::ClassBuilder<PartB>&) {}

VANTOR_DEFINE_SYSTEM_TYPE(Stats, "DataSetTest.Stats", nullptr)
void Stats::Bind(engine::ClassBuilder<Stats>& b) { b.Field("hp", &Stats::hp).Field("title", &Stats::title); }

VANTOR_DEFINE_TYPE(DataSetHolder, "DataSetTest.DataSetHolder")
void DataSetHolder::Bind(engine::ClassBuilder<DataSetHolder>& b) { b.Field("dataSet", &DataSetHolder::dataSet); }

void RegisterTestTypes() {
    PartA::StaticType();
    PartADerived::StaticType();
    PartB::StaticType();
    engine::EnumTraits<Tint>::Type();
    engine::EnumTraits<Empty>::Type();
    Stats::StaticType();
    DataSetHolder::StaticType();
}

}  // namespace vantor::datasettest
