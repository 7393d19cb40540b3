#include <gtest/gtest.h>

#include "engine/core/TypeRegistry.h"

using namespace vantor::engine;

namespace {

class Keeper;

// A base whose members name the derived type (as a singleton base's Instance does).
class KeeperBase : public Object {
    VANTOR_OBJECT(KeeperBase, Object)
public:
    static inline Keeper* instance = nullptr;
};

class Keeper : public KeeperBase {
    VANTOR_OBJECT(Keeper, KeeperBase)
};

}  // namespace

VANTOR_DEFINE_TYPE(KeeperBase, "KeeperBase")
void KeeperBase::Bind(ClassBuilder<KeeperBase>& b) {
    b.StaticProperty<Keeper*>("Instance", [] { return instance; });
}
VANTOR_DEFINE_TYPE(Keeper, "Keeper")
void Keeper::Bind(ClassBuilder<Keeper>&) {}

// Scripts touch types in any order; the derived type first must not register it twice.
TEST(ScriptTypeOrder, DerivedTypeFirstWhenTheBaseNamesIt) {
    const TypeInfo& k = Keeper::StaticType();
    EXPECT_EQ(k.base, &KeeperBase::StaticType());
    EXPECT_EQ(KeeperBase::StaticType().FindProperty("Instance")->valueType, &k);
}
