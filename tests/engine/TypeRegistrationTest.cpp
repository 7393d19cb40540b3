/*
 * Checks the rules of explicit type registration: what one batch may contain, what a repeated call
 * does, and which errors come from a type used too early or listed ahead of its base. The Keeper
 * pair goes through VANTOR_TEST_TYPES and the tests use it as already registered. Forgotten and
 * the Orphan pair get the same macros but stay off that list, so that the tests can provoke the
 * errors. All tests share the one TypeRegistry, and they look names up there to see that a failed
 * attempt left nothing behind.
 */
#include <gtest/gtest.h>

#include "engine/core/Error.h"
#include "engine/core/TypeRegistry.h"
#include "engine/scene/Behaviour.h"
#include "support/TestTypes.h"

using namespace vantor;
using namespace vantor::engine;

namespace {

// KeeperBase needs this name for its Keeper* member, and Keeper can only be defined after its
// base.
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

// Never registered by this suite: what start-up forgot. Outside the anonymous namespace, so that its
// registry hooks, which nothing calls, are not reported as unused.
class TypeRegistrationTestForgotten : public Behaviour {
    VANTOR_OBJECT(TypeRegistrationTestForgotten, Behaviour)
};
using Forgotten = TypeRegistrationTestForgotten;

namespace {

class OrphanBase : public Behaviour {
    VANTOR_OBJECT(OrphanBase, Behaviour)
};
class Orphan : public OrphanBase {
    VANTOR_OBJECT(Orphan, OrphanBase)
};

}  // namespace

VANTOR_DEFINE_TYPE(KeeperBase, "KeeperBase")
void KeeperBase::Bind(ClassBuilder<KeeperBase>& b) {
    // The value type is Keeper*, so binding KeeperBase needs the TypeInfo of a type that stands
    // after it in the batch.
    b.StaticProperty<Keeper*>("Instance", [] { return instance; });
}
VANTOR_DEFINE_TYPE(Keeper, "Keeper")
void Keeper::Bind(ClassBuilder<Keeper>&) {}
VANTOR_DEFINE_TYPE(TypeRegistrationTestForgotten, "Forgotten")
void TypeRegistrationTestForgotten::Bind(ClassBuilder<TypeRegistrationTestForgotten>&) {}
VANTOR_DEFINE_TYPE(OrphanBase, "OrphanBase")
void OrphanBase::Bind(ClassBuilder<OrphanBase>&) {}
VANTOR_DEFINE_TYPE(Orphan, "Orphan")
void Orphan::Bind(ClassBuilder<Orphan>&) {}

VANTOR_TEST_TYPES(KeeperBase, Keeper);

// One batch declares all its types before binding any: a base may name its derived type.
TEST(TypeRegistration, ABaseMayNameItsDerivedTypeInTheSameBatch) {
    const TypeInfo& k = Keeper::StaticType();
    EXPECT_EQ(k.base, &KeeperBase::StaticType());
    EXPECT_EQ(KeeperBase::StaticType().FindProperty("Instance")->valueType, &k);
}

TEST(TypeRegistration, RegisteringAgainIsHarmless) {
    // The address is compared as well as the counts: derived types point straight at the TypeInfo
    // of their base, so a rebuilt one would leave them on the old object.
    const TypeInfo* before = &Keeper::StaticType();
    size_t count = TypeRegistry::Instance().Types().size();
    size_t members = before->properties.size() + before->methods.size();
    RegisterTypes<KeeperBase, Keeper>();
    testsupport::RegisterSuiteTypes();
    EXPECT_EQ(&Keeper::StaticType(), before);
    EXPECT_EQ(TypeRegistry::Instance().Types().size(), count);
    EXPECT_EQ(before->properties.size() + before->methods.size(), members);
}

TEST(TypeRegistration, UseBeforeRegistrationAndBaseOutOfOrderAreClearErrors) {
    try {
        Forgotten::StaticType();
        // Reached only if the call did not throw. A try block is used because the message is
        // checked too.
        ADD_FAILURE() << "an unregistered type was used";
    } catch (const InvalidOperationError& e) {
        EXPECT_NE(std::string(e.what()).find("type 'Forgotten' is used before it is registered"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(TypeRegistry::Instance().Find("Forgotten"), nullptr);  // no silent registration

    try {
        // Orphan is listed first, so its base is still unregistered when its turn comes.
        RegisterTypes<Orphan, OrphanBase>();
        ADD_FAILURE() << "a type was registered before its base";
    } catch (const InvalidOperationError& e) {
        EXPECT_NE(std::string(e.what()).find("type 'Orphan' is registered before its base"), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("OrphanBase"), std::string::npos) << e.what();
    }
    EXPECT_EQ(TypeRegistry::Instance().Find("Orphan"), nullptr);
}
