/*
 * Gives the suites' component, value and holder classes their registered names and field bindings,
 * and registers them with the two enumerations in one call, which the fixture's SetUp makes before
 * every test, so that call has to bear being repeated.
 */
#include "variables/DataSetTestSupport.h"

namespace vantor::datasettest {

VANTOR_DEFINE_TYPE(PartA, "DataSetTest.PartA")
void PartA::Bind(engine::ClassBuilder<PartA>&) {}
VANTOR_DEFINE_TYPE(PartADerived, "DataSetTest.PartADerived")
void PartADerived::Bind(engine::ClassBuilder<PartADerived>&) {}
VANTOR_DEFINE_TYPE(PartB, "DataSetTest.PartB")
void PartB::Bind(engine::ClassBuilder<PartB>&) {}

VANTOR_DEFINE_SYSTEM_TYPE(Stats, "DataSetTest.Stats", void)
void Stats::Bind(engine::ClassBuilder<Stats>& b) { b.Field("hp", &Stats::hp).Field("title", &Stats::title); }

VANTOR_DEFINE_TYPE(DataSetHolder, "DataSetTest.DataSetHolder")
void DataSetHolder::Bind(engine::ClassBuilder<DataSetHolder>& b) { b.Field("dataSet", &DataSetHolder::dataSet); }

void RegisterTestTypes() { engine::RegisterTypes<Tint, Empty, PartA, PartADerived, PartB, Stats, DataSetHolder>(); }

}  // namespace vantor::datasettest
