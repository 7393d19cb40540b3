/*
 * Checks that a plain ObjectMapper never yields an instance, and that attributes attached while a
 * type is bound can be read back from its registry entry. MapperOwner exists to carry those
 * attributes: its Bind puts one on each of its two fields and two on the class, and the second
 * test finds them again through FindProperty and FindAttribute. The first test drives a mapper
 * directly through Map, its Maped event and its registered className property.
 */
#include <gtest/gtest.h>

#include "framework/mapping/ConditionalHide.h"
#include "framework/mapping/DisplayName.h"
#include "framework/mapping/Flag.h"
#include "framework/mapping/Flags.h"
#include "framework/mapping/MapTypeAttribute.h"
#include "framework/mapping/ObjectMapper.h"
#include "support/TestTypes.h"

using namespace vantor;
using namespace vantor::CoreFoundation;
using namespace vantor::engine;

namespace {

class MapperOwner {
    VANTOR_SYSTEM_TYPE(MapperOwner)
public:
    std::vector<std::shared_ptr<ObjectMapper>> mappers;
    bool autoStop = false;
};

}  // namespace

VANTOR_DEFINE_SYSTEM_TYPE(MapperOwner, "MapperOwner", void)
void MapperOwner::Bind(ClassBuilder<MapperOwner>& b) {
    // The group holds only the address of MapperOwner's own TypeInfo, so the type can refer to
    // itself while it is still being bound. The second test compares that pointer with
    // StaticType().
    b.Field("mappers", &MapperOwner::mappers)
        .Field("autoStop", &MapperOwner::autoStop)
        .AddAttribute("mappers", std::make_shared<MapTypeAttribute>(
                                     "effects", true, std::vector<const TypeInfo*>{&MapperOwner::StaticType()}))
        .AddAttribute("autoStop", std::make_shared<ConditionalHide>("mappers", CompareMethod::NotEqual, Variant(0),
                                                                    CompareMethod::Less, Variant(3)))
        .AddAttribute(std::make_shared<DisplayName>("Owner"))
        .AddAttribute(std::make_shared<Flags>(std::vector<std::string>{"a", "b"}));
}

VANTOR_TEST_TYPES(MapperOwner);

TEST(ObjectMapper, NeverMapsAnything) {
    ObjectMapper m;
    EXPECT_EQ(m.ClassName(), "");
    ASSERT_TRUE(m.dataSet());
    EXPECT_FALSE(m.dataSet()->GetData("x", ShapeOf<int>()).Result());
    int raised = 0;
    // The handler counts raises, so zero at the end shows that both forms of Map return false
    // without notifying listeners.
    m.Maped.Add([&](const Variant&, IMapperDataSet&) { ++raised; });
    EXPECT_FALSE(m.Map());
    EXPECT_FALSE(m.Map(nullptr));
    EXPECT_TRUE(m.Instance().IsNil());
    EXPECT_FALSE(m.isMapped());
    EXPECT_EQ(raised, 0);

    // A class name loaded from content changes nothing.
    auto loaded = std::make_shared<ObjectMapper>();
    ObjectMapper::StaticType().SetProperty(loaded.get(), "className", Variant("SomeEffect"));
    EXPECT_EQ(loaded->ClassName(), "SomeEffect");
    EXPECT_FALSE(loaded->Map());
    EXPECT_TRUE(loaded->Instance().IsNil());
    EXPECT_TRUE(ObjectMapper::IsIgnoredType(ShapeOf<std::vector<CompareMethod>>()));
    EXPECT_FALSE(ObjectMapper::IsIgnoredType(ShapeOf<int>()));
}

TEST(ObjectMapper, EditorAttributesSitInTheRegistry) {
    const TypeInfo& t = MapperOwner::StaticType();
    const auto* map = t.FindProperty("mappers")->FindAttribute<MapTypeAttribute>();
    ASSERT_TRUE(map);
    EXPECT_EQ(map->Name(), "effects");
    EXPECT_TRUE(map->IsFullMapMode());
    EXPECT_EQ(map->Group().at(0), &t);
    const auto* hide = t.FindProperty("autoStop")->FindAttribute<ConditionalHide>();
    ASSERT_TRUE(hide);
    // The five-argument form used in Bind turns the second condition on; the shorter forms checked
    // below leave it off or fall back to Equal.
    EXPECT_TRUE(hide->enable2);
    EXPECT_EQ(hide->Function1, CompareMethod::NotEqual);
    EXPECT_EQ(hide->Value2.AsInt(), 3);
    EXPECT_EQ(ConditionalHide("f").Function1, CompareMethod::Equal);
    EXPECT_FALSE(ConditionalHide("f", Variant(1)).enable2);
    EXPECT_EQ(t.FindAttribute<DisplayName>()->Name(), "Owner");
    EXPECT_EQ(t.FindAttribute<Flags>()->Names().size(), 2u);
    // Flag and Flags are separate attribute types, so looking up one must not return the other.
    EXPECT_EQ(t.FindAttribute<Flag>(), nullptr);
    // Naming an unregistered field throws. The cast is needed because StaticType() is held as
    // const while the builder takes a mutable TypeInfo.
    EXPECT_THROW(ClassBuilder<MapperOwner>(const_cast<TypeInfo&>(t)).AddAttribute("nope", std::make_shared<Flag>("x")),
                 InvalidOperationError);
}
