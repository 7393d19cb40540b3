#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/mapping/ObjectMapper.h"
#include "variables/ListSupportTypeAttribute.h"
#include "variables/UDataSet.h"

namespace vantor::variables {

// A data set that also holds lists under its keys, each in a wrapper of its kind. It is the set
// widgets and object mappers own, and the object mapper's data set (IMapperDataSet).
class UFullDataSet : public UDataSet, public CoreFoundation::IMapperDataSet {
    VANTOR_SYSTEM_TYPE(UFullDataSet)
public:
    static constexpr int IntsValFlag = 101;
    static constexpr int FloatsValFlag = 102;
    static constexpr int BoolsValFlag = 103;
    static constexpr int StringsValFlag = 104;
    static constexpr int Vector2sValFlag = 105;
    static constexpr int Vector3sValFlag = 106;
    static constexpr int Vector4sValFlag = 107;
    static constexpr int QuaternionsValFlag = 108;
    static constexpr int RectsValFlag = 109;
    static constexpr int ColorsValFlag = 110;
    static constexpr int CurvesValFlag = 111;
    static constexpr int GradientsValFlag = 112;
    static constexpr int LayerMasksValFlag = 113;
    static constexpr int UObjectsValFlag = 114;
    static constexpr int EnumsValFlag = 115;

    // Base of the list wrappers.
    class UDataList {
        VANTOR_SYSTEM_TYPE(UDataList)
    public:
        virtual ~UDataList() = default;
        // Replaces the contents from an untyped list.
        virtual void SetValue(const engine::Variant& list) = 0;
        // A new list of the contents; nil when the element type no longer resolves.
        virtual engine::Variant GetValue() const = 0;
    };

    // A list of one element kind.
    template <class T>
    class TypedList : public UDataList {
    public:
        using Element = T;
        std::vector<T> value;

        std::vector<T>& Value() { return value; }
        // A list of this element kind is copied in; anything else just empties the list.
        void SetValue(const engine::Variant& list) override;
        void SetValue(const std::vector<T>* list) {
            if (list) value = *list;
            else value.clear();
        }
        engine::Variant GetValue() const override { return engine::VariantTraits<std::vector<T>>::To(value); }
    };

#define VANTOR_DATA_LIST(Name, T)      \
    class Name : public TypedList<T> { \
        VANTOR_SYSTEM_TYPE(Name)       \
    };
    VANTOR_DATA_LIST(IntList, int32_t)
    VANTOR_DATA_LIST(FloatList, float)
    VANTOR_DATA_LIST(BoolList, bool)
    VANTOR_DATA_LIST(StringList, std::string)
    VANTOR_DATA_LIST(Vector2List, engine::Vector2)
    VANTOR_DATA_LIST(Vector3List, engine::Vector3)
    VANTOR_DATA_LIST(Vector4List, engine::Vector4)
    VANTOR_DATA_LIST(QuaternionList, engine::Quaternion)
    VANTOR_DATA_LIST(RectList, engine::Rect)
    VANTOR_DATA_LIST(ColorList, engine::Color)
    VANTOR_DATA_LIST(CurveList, CurvePtr)
    VANTOR_DATA_LIST(GradientList, GradientPtr)
    VANTOR_DATA_LIST(LayerMaskList, engine::LayerMask)
#undef VANTOR_DATA_LIST

    // Enumeration values of one enumeration type, by number.
    class EnumList : public UDataList {
        VANTOR_SYSTEM_TYPE(EnumList)
    public:
        std::string typeString = engine::EnumTraits<None>::Type()->name;
        std::vector<int32_t> enumVals;

        // The values of the resolved type (nil elements when it no longer resolves).
        engine::VariantList Enums() const;
        const engine::TypeInfo* EnumType() const;
        // An enumeration type replaces the type and empties the list; anything else is ignored.
        void SetEnumType(const engine::TypeInfo* type);
        void Clear() { enumVals.clear(); }
        void Add(const engine::Variant& value);
        void SetValue(const engine::Variant& list) override;
        engine::Variant GetValue() const override;
    };

    // Engine objects of one declared type.
    class ObjectList : public UDataList {
        VANTOR_SYSTEM_TYPE(ObjectList)
    public:
        std::string typeString = engine::Object::StaticType().name;
        std::vector<engine::ObjectRef> objectVals;

        const engine::TypeInfo* ObjectType() const;
        // An engine object type (a new one empties the list); anything else is ignored.
        void SetObjectType(const engine::TypeInfo* type);
        void Clear() { objectVals.clear(); }
        // A live object not of the list's type is stored as null.
        void Add(engine::Object* obj);
        void SetValue(const engine::Variant& list) override;
        engine::Variant GetValue() const override;
        template <class T>
        std::vector<T*> GetValues() const {
            std::vector<T*> out;
            out.reserve(objectVals.size());
            for (const engine::ObjectRef& r : objectVals) {
                engine::Object* o = r.get();
                out.push_back(o && o->IsA(T::StaticType()) ? static_cast<T*>(o) : nullptr);
            }
            return out;
        }
    };

    UFullDataSet() = default;

    // The stored lists themselves (not copies): changing them changes the set.
    TResult<std::vector<int32_t>*> GetInts(std::string_view key) const { return GetList<IntList>(key); }
    TResult<std::vector<float>*> GetFloats(std::string_view key) const { return GetList<FloatList>(key); }
    TResult<std::vector<bool>*> GetBools(std::string_view key) const { return GetList<BoolList>(key); }
    TResult<std::vector<std::string>*> GetStrings(std::string_view key) const { return GetList<StringList>(key); }
    TResult<std::vector<engine::Vector2>*> GetVector2s(std::string_view key) const { return GetList<Vector2List>(key); }
    TResult<std::vector<engine::Vector3>*> GetVector3s(std::string_view key) const { return GetList<Vector3List>(key); }
    TResult<std::vector<engine::Vector4>*> GetVector4s(std::string_view key) const { return GetList<Vector4List>(key); }
    TResult<std::vector<engine::Quaternion>*> GetQuaternions(std::string_view key) const {
        return GetList<QuaternionList>(key);
    }
    TResult<std::vector<engine::Rect>*> GetRects(std::string_view key) const { return GetList<RectList>(key); }
    TResult<std::vector<engine::Color>*> GetColors(std::string_view key) const { return GetList<ColorList>(key); }
    TResult<std::vector<CurvePtr>*> GetCurves(std::string_view key) const { return GetList<CurveList>(key); }
    TResult<std::vector<GradientPtr>*> GetGradients(std::string_view key) const { return GetList<GradientList>(key); }
    TResult<std::vector<engine::LayerMask>*> GetLayerMasks(std::string_view key) const {
        return GetList<LayerMaskList>(key);
    }

    // The set keeps a copy of the elements; null stores (or leaves) an empty list.
    void SetInts(std::string_view key, const std::vector<int32_t>* list) { SetValues(key, intsVals, list); }
    void SetFloats(std::string_view key, const std::vector<float>* list) { SetValues(key, floatsVals, list); }
    void SetBools(std::string_view key, const std::vector<bool>* list) { SetValues(key, boolsVals, list); }
    void SetStrings(std::string_view key, const std::vector<std::string>* list) { SetValues(key, stringsVals, list); }
    void SetVector2s(std::string_view key, const std::vector<engine::Vector2>* list) {
        SetValues(key, vector2sVals, list);
    }
    void SetVector3s(std::string_view key, const std::vector<engine::Vector3>* list) {
        SetValues(key, vector3sVals, list);
    }
    void SetVector4s(std::string_view key, const std::vector<engine::Vector4>* list) {
        SetValues(key, vector4sVals, list);
    }
    void SetQuaternions(std::string_view key, const std::vector<engine::Quaternion>* list) {
        SetValues(key, quaternionsVals, list);
    }
    void SetRects(std::string_view key, const std::vector<engine::Rect>* list) { SetValues(key, rectsVals, list); }
    void SetColors(std::string_view key, const std::vector<engine::Color>* list) { SetValues(key, colorsVals, list); }
    void SetCurves(std::string_view key, const std::vector<CurvePtr>* list) { SetValues(key, curvesVals, list); }
    void SetGradients(std::string_view key, const std::vector<GradientPtr>* list) {
        SetValues(key, gradientsVals, list);
    }
    void SetLayerMasks(std::string_view key, const std::vector<engine::LayerMask>* list) {
        SetValues(key, layerMasksVals, list);
    }
    void SetInts(std::string_view key, const std::vector<int32_t>& list) { SetInts(key, &list); }
    void SetFloats(std::string_view key, const std::vector<float>& list) { SetFloats(key, &list); }
    void SetStrings(std::string_view key, const std::vector<std::string>& list) { SetStrings(key, &list); }
    void SetColors(std::string_view key, const std::vector<engine::Color>& list) { SetColors(key, &list); }
    void SetVector3s(std::string_view key, const std::vector<engine::Vector3>& list) { SetVector3s(key, &list); }

    // A new list of the stored objects, each taken as a T (null when it is not one).
    template <class T>
    TResult<std::vector<T*>> GetObjects(std::string_view key) const {
        std::shared_ptr<ObjectList> l;
        if (!TryGetValue(key, l)) return TResult<std::vector<T*>>::Failed;
        return TResult<std::vector<T*>>::Succeed(l ? l->GetValues<T>() : std::vector<T*>{});
    }
    template <class T>
    void SetObjects(std::string_view key, const std::vector<T*>& list) {
        SetObjects(key, &T::StaticType(), engine::VariantTraits<std::vector<T*>>::To(list));
    }
    // A new list of enumeration values. T plays no part.
    template <class T = void>
    TResult<engine::VariantList> GetEnums(std::string_view key) const {
        return GetEnumValues(key);
    }
    // T must be a registered enumeration; anything else is refused with an ArgumentError.
    template <class T>
    void SetEnums(std::string_view key, const std::vector<T>& list) {
        const engine::TypeInfo* type = nullptr;
        if constexpr (std::is_enum_v<T>) type = engine::EnumTraits<T>::Type();
        RequireEnumType(type, key);
        engine::VariantList values;
        values.reserve(list.size());
        if constexpr (std::is_enum_v<T>)
            for (T v : list) values.push_back(engine::EnumValue{type, static_cast<int64_t>(v)});
        SetEnumsValues(key, engine::Variant(std::move(values)));
    }

    TResult<engine::Variant> GetData(std::string_view key, const DataType& type) const override;
    void SetData(const DataType& type, std::string_view key, const engine::Variant& value) override;
    using UDataSet::GetData;
    using UDataSet::SetData;

    // The object mapper reads members by their declared shape.
    TResult<engine::Variant> GetData(std::string_view key, const engine::ValueShape& type) const override {
        return GetData(key, DataType(type));
    }

    // Installs the full data set as every new object mapper's data set.
    static void InstallMapperDataSet();

protected:
    ValueArray GetValueArrayByType(int code) const override;
    int TypeToValue(const DataType& type) const override;
    bool ConvertObject(const engine::Variant& obj, engine::Variant& out) const override;

private:
    friend struct DataSetTestAccess;

    template <class L>
    TResult<std::vector<typename L::Element>*> GetList(std::string_view key) const {
        std::shared_ptr<L> l;
        if (!TryGetValue(key, l) || !l) return TResult<std::vector<typename L::Element>*>::Failed;
        return TResult<std::vector<typename L::Element>*>::Succeed(&l->value);
    }
    template <class L>
    void SetValues(std::string_view key, std::vector<std::shared_ptr<L>>& vals,
                   const std::vector<typename L::Element>* val);
    // The wrapper under a key of a list code, appended when the key is new; null on a mismatch.
    template <class L>
    L* ListFor(std::string_view key, std::vector<std::shared_ptr<L>>& vals, int code);
    void SetObjects(std::string_view key, const engine::TypeInfo* elementType, const engine::Variant& list);
    void SetEnums(std::string_view key, const engine::TypeInfo* elementType, const engine::Variant& list);
    void SetEnumsValues(std::string_view key, const engine::Variant& list);
    TResult<engine::VariantList> GetEnumValues(std::string_view key) const;
    static void RequireEnumType(const engine::TypeInfo* type, std::string_view key);
    // The element type of the list a key holds, as stored.
    DataType StoredElementType(std::string_view key, const engine::Variant& list) const;

    std::vector<std::shared_ptr<IntList>> intsVals;
    std::vector<std::shared_ptr<FloatList>> floatsVals;
    std::vector<std::shared_ptr<BoolList>> boolsVals;
    std::vector<std::shared_ptr<StringList>> stringsVals;
    std::vector<std::shared_ptr<Vector2List>> vector2sVals;
    std::vector<std::shared_ptr<Vector3List>> vector3sVals;
    std::vector<std::shared_ptr<Vector4List>> vector4sVals;
    std::vector<std::shared_ptr<QuaternionList>> quaternionsVals;
    std::vector<std::shared_ptr<RectList>> rectsVals;
    std::vector<std::shared_ptr<ColorList>> colorsVals;
    std::vector<std::shared_ptr<CurveList>> curvesVals;
    std::vector<std::shared_ptr<GradientList>> gradientsVals;
    std::vector<std::shared_ptr<LayerMaskList>> layerMasksVals;
    std::vector<std::shared_ptr<ObjectList>> objectsVals;
    std::vector<std::shared_ptr<EnumList>> enumsVals;
};

}  // namespace vantor::variables
