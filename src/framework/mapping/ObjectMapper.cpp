/*
 * Registers ObjectMapper with the type system and implements the step that carries data set values
 * into a mapped instance. The data set is picked at construction, values are looked up in it by
 * member name and declared shape, and listeners are told once the instance has been handled.
 */
#include "framework/mapping/ObjectMapper.h"

namespace vantor::CoreFoundation {

namespace {
class EmptyMapperDataSet : public IMapperDataSet {
public:
    TResult<engine::Variant> GetData(std::string_view, const engine::ValueShape&) const override { return {}; }
};
}  // namespace

std::function<std::shared_ptr<IMapperDataSet>()> ObjectMapper::DataSetFactory;

VANTOR_DEFINE_SYSTEM_TYPE(ObjectMapper, "ObjectMapper", void)
void ObjectMapper::Bind(engine::ClassBuilder<ObjectMapper>& b) {
    b.Field("className", &ObjectMapper::className_, engine::PropSerialized | engine::PropNonPublic)
        .Property("ClassName", &ObjectMapper::ClassName)
        .Property("Instance", [](ObjectMapper& m) { return m.Instance(); })
        .Method("Map", [](ObjectMapper& m) { return m.Map(); });
}

// The choice is made once per mapper, so a factory installed later reaches only mappers
// constructed after it.
ObjectMapper::ObjectMapper() : dataSet_(DataSetFactory ? DataSetFactory() : std::make_shared<EmptyMapperDataSet>()) {}

bool ObjectMapper::IsIgnoredType(const engine::ValueShape& type) {
    if (type.kind == engine::VariantKind::Enum) return true;
    // Only one level is examined: a list of lists of enumerations is not ignored.
    return type.kind == engine::VariantKind::List && type.element && type.element()->kind == engine::VariantKind::Enum;
}

void ObjectMapper::MapDatas() {
    if (instance_.IsNil()) return;
    // An instance that is not a System value leaves type and self null, which skips OnMaped but
    // still raises Maped.
    const engine::TypeInfo* type =
        instance_.kind() == engine::VariantKind::System ? instance_.AsSystem().type : nullptr;
    void* self = type ? instance_.AsSystem().ptr.get() : nullptr;
    std::vector<const engine::PropertyInfo*> members;
    GetSerializedMembers(type, members);
    for (const engine::PropertyInfo* p : members) {
        if (!p->set || !p->shape || IsIgnoredType(*p->shape)) continue;
        TResult<engine::Variant> data = dataSet_->GetData(p->name, *p->shape);
        if (data.Result()) p->set(self, data.Value());
    }
    if (type)
        if (auto* m = type->As<IMappable>(self)) m->OnMaped(*dataSet_);
    Maped(instance_, *dataSet_);
}

}  // namespace vantor::CoreFoundation
