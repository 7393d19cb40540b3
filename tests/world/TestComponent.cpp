/*
 * Registers TestComponent with the type system, so it can be created for an owner and slot, marked
 * ready and have its updates field reached by name.
 */
#include "support/TestTypes.h"
#include "WorldFixture.h"

namespace worldtest {

void TestComponent::Bind(engine::ClassBuilder<TestComponent>& b) {
    b.StaticMethod(
         "New", [](BaseObject* owner, ComponentType slot) { return BaseComponent::Create<TestComponent>(owner, slot); })
        .Method("SetReady", &TestComponent::SetReady)
        .Field("updates", &TestComponent::updates, engine::PropNone);
}
VANTOR_DEFINE_TYPE(TestComponent, "worldtest::TestComponent")
VANTOR_TEST_TYPES(TestComponent);

}  // namespace worldtest
