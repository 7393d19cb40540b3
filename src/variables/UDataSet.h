#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/TypeRegistry.h"
#include "framework/values/TResult.h"
#include "framework/serializer/USerializer.h"
#include "variables/DataSetType.h"
#include "variables/None.h"

namespace vantor::variables {

using CoreFoundation::TResult;

// One key of a data set: `data` packs the type code (bits 0-7) and the index into that code's
// value list (bits 8-30). A plain value record, stored by value.
struct UDataSetKeyValue {
    VANTOR_SYSTEM_TYPE(UDataSetKeyValue)

    static constexpr int32_t kMaxIndex = 0x7FFFFF;

    std::string key;
    int32_t data = 0;

    UDataSetKeyValue() = default;
    UDataSetKeyValue(std::string k, int32_t d) : key(std::move(k)), data(d) {}

    static int GetType(int32_t data) { return data & 0xFF; }
    static int GetIndex(int32_t data) { return data >> 8; }
    static int32_t SetType(int32_t data, int type) { return Clamp(type, 0, 0xFF) | (data & 0x7FFFFF00); }
    static int32_t SetIndex(int32_t data, int index) { return (data & 0xFF) | (Clamp(index, 0, kMaxIndex) << 8); }
    static int32_t GetData(int type, int index) { return Clamp(type, 0, 0xFF) | (Clamp(index, 0, kMaxIndex) << 8); }

    const std::string& Key() const { return key; }
    void set_Key(std::string k) { key = std::move(k); }
    int Type() const { return GetType(data); }
    void set_Type(int type) { data = SetType(data, type); }
    int Index() const { return GetIndex(data); }
    void set_Index(int index) { data = SetIndex(data, index); }

private:
    static int32_t Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
};

}  // namespace vantor::variables

namespace vantor::engine {
// Key records travel by value: a copy in a plain-object box.
template <>
struct VariantTraits<variables::UDataSetKeyValue> {
    static constexpr VariantKind kind = VariantKind::System;
    static const TypeInfo* type() { return &variables::UDataSetKeyValue::StaticType(); }
    static Variant To(const variables::UDataSetKeyValue& v) {
        return Variant(SystemObject{std::make_shared<variables::UDataSetKeyValue>(v), type()});
    }
    static variables::UDataSetKeyValue From(const Variant& v) {
        if (v.IsNil()) return {};
        const SystemObject& s = v.AsSystem();
        if (s.type != type() || !s.ptr) throw ArgumentError("expected UDataSet.KeyValue");
        return *std::static_pointer_cast<variables::UDataSetKeyValue>(s.ptr);
    }
};
}  // namespace vantor::engine

namespace vantor::variables {

// An untyped view of one value list: its C++ element type, its size and its elements as values.
struct ValueArray {
    const std::type_info* element = nullptr;
    const void* list = nullptr;
    size_t (*count)(const void*) = nullptr;
    engine::Variant (*get)(const void*, size_t) = nullptr;

    explicit operator bool() const { return list != nullptr; }
    size_t size() const { return count(list); }
    engine::Variant At(size_t i) const { return get(list, i); }

    template <class T>
    static ValueArray Of(const std::vector<T>& v) {
        return {&typeid(T), &v, [](const void* l) { return static_cast<const std::vector<T>*>(l)->size(); },
                [](const void* l, size_t i) {
                    return engine::VariantTraits<T>::To((*static_cast<const std::vector<T>*>(l))[i]);
                }};
    }
};

// A bag of typed values by string key: one key list, one value list per kind. Keys are looked
// up by a linear scan; nothing is ever removed, so a key keeps its code and index for good.
class UDataSet {
    VANTOR_SYSTEM_TYPE(UDataSet)
public:
    static constexpr int ErrorFlag = -1;
    static constexpr int IntValFlag = 1;
    static constexpr int FloatValFlag = 2;
    static constexpr int BoolValFlag = 3;
    static constexpr int StringValFlag = 4;
    static constexpr int Vector2ValFlag = 5;
    static constexpr int Vector3ValFlag = 6;
    static constexpr int Vector4ValFlag = 7;
    static constexpr int QuaternionValFlag = 8;
    static constexpr int RectValFlag = 9;
    static constexpr int ColorValFlag = 10;
    static constexpr int CurveValFlag = 11;
    static constexpr int GradientValFlag = 12;
    static constexpr int LayerMaskValFlag = 13;
    static constexpr int UObjectValFlag = 14;
    static constexpr int EnumValFlag = 15;
    static constexpr int ObjectValFlag = 16;

    using KeyValue = UDataSetKeyValue;
    using CurvePtr = std::shared_ptr<engine::AnimationCurve>;
    using GradientPtr = std::shared_ptr<engine::Gradient>;

    // An engine object reference with its declared type (by registry name).
    class ObjectValue {
        VANTOR_SYSTEM_TYPE(ObjectValue)
    public:
        std::string typeString = engine::Object::StaticType().name;
        engine::ObjectRef value;

        const engine::TypeInfo* Type() const;
        // A new type name drops the object; null returns to the base object type.
        void SetType(const engine::TypeInfo* type);
        // The object when it is live and of the declared type; null otherwise.
        engine::Object* Value() const;
        void SetValue(engine::Object* obj) { value = obj; }
    };

    // An enumeration value by its type's registry name and number.
    class EnumValue {
        VANTOR_SYSTEM_TYPE(EnumValue)
    public:
        std::string typeString = engine::EnumTraits<None>::Type()->name;
        int32_t value = 0;

        // Nil when the type name no longer resolves.
        engine::Variant Value() const;
        // An enumeration value, or nil for None.
        void SetValue(const engine::Variant& v);
    };

    UDataSet() = default;
    virtual ~UDataSet() = default;

    TResult<int32_t> GetInt(std::string_view key) const { return Get<int32_t>(key); }
    TResult<float> GetFloat(std::string_view key) const { return Get<float>(key); }
    TResult<bool> GetBool(std::string_view key) const { return Get<bool>(key); }
    TResult<std::string> GetString(std::string_view key) const { return Get<std::string>(key); }
    TResult<engine::Vector2> GetVector2(std::string_view key) const { return Get<engine::Vector2>(key); }
    TResult<engine::Vector3> GetVector3(std::string_view key) const { return Get<engine::Vector3>(key); }
    TResult<engine::Vector4> GetVector4(std::string_view key) const { return Get<engine::Vector4>(key); }
    TResult<engine::Quaternion> GetQuaternion(std::string_view key) const { return Get<engine::Quaternion>(key); }
    TResult<engine::Rect> GetRect(std::string_view key) const { return Get<engine::Rect>(key); }
    TResult<engine::Color> GetColor(std::string_view key) const { return Get<engine::Color>(key); }
    // Curves and gradients are shared: changing the returned one changes the stored one.
    TResult<CurvePtr> GetCurve(std::string_view key) const { return Get<CurvePtr>(key); }
    TResult<GradientPtr> GetGradient(std::string_view key) const { return Get<GradientPtr>(key); }
    TResult<engine::LayerMask> GetLayerMask(std::string_view key) const { return Get<engine::LayerMask>(key); }

    void SetInt(std::string_view key, int32_t v) { SetValue(key, intVals, v); }
    void SetFloat(std::string_view key, float v) { SetValue(key, floatVals, v); }
    void SetBool(std::string_view key, bool v) { SetValue(key, boolVals, v); }
    void SetString(std::string_view key, std::string v) { SetValue(key, stringVals, std::move(v)); }
    void SetVector2(std::string_view key, engine::Vector2 v) { SetValue(key, vector2Vals, v); }
    void SetVector3(std::string_view key, engine::Vector3 v) { SetValue(key, vector3Vals, v); }
    void SetVector4(std::string_view key, engine::Vector4 v) { SetValue(key, vector4Vals, v); }
    void SetQuaternion(std::string_view key, engine::Quaternion v) { SetValue(key, quaternionVals, v); }
    void SetRect(std::string_view key, engine::Rect v) { SetValue(key, rectVals, v); }
    void SetColor(std::string_view key, engine::Color v) { SetValue(key, colorVals, v); }
    void SetCurve(std::string_view key, CurvePtr v) { SetValue(key, curveVals, std::move(v)); }
    void SetGradient(std::string_view key, GradientPtr v) { SetValue(key, gradientVals, std::move(v)); }
    void SetLayerMask(std::string_view key, engine::LayerMask v) { SetValue(key, layerMaskVals, v); }

    // Success with the object (null when gone or no longer of its declared type).
    TResult<engine::Object*> GetObject(std::string_view key) const;
    void SetObject(std::string_view key, engine::Object* value);
    // Success with the enumeration value (nil when its type no longer resolves). T plays no part.
    template <class T = void>
    TResult<engine::Variant> GetEnum(std::string_view key) const {
        return GetEnumValue(key);
    }
    void SetEnum(std::string_view key, const engine::Variant& value);
    template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
    void SetEnum(std::string_view key, E value) {
        SetEnum(key, engine::VariantTraits<E>::To(value));
    }
    // Any other value, kept serialized (registered types only: the serializer refuses the rest).
    void SetGeneric(std::string_view key, const engine::Variant& value);

    // Stores by the value's own type; nothing for nil.
    void SetData(std::string_view key, const engine::Variant& value);
    // Stores as the kind `type` declares.
    virtual void SetData(const DataType& type, std::string_view key, const engine::Variant& value);
    // Untyped read of whatever the key holds.
    virtual TResult<engine::Variant> GetData(std::string_view key) const;
    // Untyped read that succeeds only with a non-null value assignable to `type`.
    virtual TResult<engine::Variant> GetData(std::string_view key, const DataType& type) const;

protected:
    template <class T>
    bool TryGetValue(std::string_view key, T& value) const;
    // The value list of a code; an empty view when the code has none.
    virtual ValueArray GetValueArrayByType(int code) const;
    virtual int TypeToValue(const DataType& type) const;
    // The value an untyped read hands out for a stored element; false when there is none.
    virtual bool ConvertObject(const engine::Variant& obj, engine::Variant& out) const;
    bool CheckTypeAndKey(const DataType& type, std::string_view key) const;

    const KeyValue* Find(std::string_view key) const {
        const size_t n = key.size();
        for (const KeyValue& kv : keysList)
            if (kv.key.size() == n && std::char_traits<char>::compare(kv.key.data(), key.data(), n) == 0) return &kv;
        return nullptr;
    }
    // False (and logged) when a list already addresses every index a key can hold.
    static bool CanAppend(std::string_view key, size_t count);
    // The element index of a key, checked against its list's size.
    static size_t CheckedIndex(const KeyValue& kv, size_t size);

    std::vector<KeyValue> keysList;

private:
    friend struct DataSetTestAccess;

    template <class T>
    TResult<T> Get(std::string_view key) const {
        T v{};
        if (TryGetValue(key, v)) return TResult<T>::Succeed(std::move(v));
        return TResult<T>::Failed;
    }
    template <class T>
    void SetValue(std::string_view key, std::vector<T>& vals, T val, const DataType* valueType = nullptr);
    void SetObject(std::string_view key, const engine::TypeInfo* type, engine::Object* value);
    TResult<engine::Variant> GetEnumValue(std::string_view key) const;
    TResult<engine::Variant> GetGeneric(std::string_view key) const;

    std::vector<int32_t> intVals;
    std::vector<float> floatVals;
    std::vector<bool> boolVals;
    std::vector<std::string> stringVals;
    std::vector<engine::Vector2> vector2Vals;
    std::vector<engine::Vector3> vector3Vals;
    std::vector<engine::Vector4> vector4Vals;
    std::vector<engine::Quaternion> quaternionVals;
    std::vector<engine::Rect> rectVals;
    std::vector<engine::Color> colorVals;
    std::vector<CurvePtr> curveVals;
    std::vector<GradientPtr> gradientVals;
    std::vector<engine::LayerMask> layerMaskVals;
    std::vector<std::shared_ptr<ObjectValue>> objectVals;
    std::vector<std::shared_ptr<CoreFoundation::USerializer>> genericVals;
    std::vector<std::shared_ptr<EnumValue>> enumVals;
};

template <class T>
bool UDataSet::TryGetValue(std::string_view key, T& value) const {
    const KeyValue* kv = Find(key);
    if (!kv) {
        value = T{};
        return false;
    }
    ValueArray arr = GetValueArrayByType(kv->Type());
    if (!arr) {
        value = T{};
        return false;
    }
    size_t index = CheckedIndex(*kv, arr.size());
    if (arr.element != &typeid(T) && *arr.element != typeid(T))
        throw InvalidCastError("key:" + kv->key + " holds another kind of value (type code " +
                               std::to_string(kv->Type()) + ")");
    value = (*static_cast<const std::vector<T>*>(arr.list))[index];
    return true;
}

}  // namespace vantor::variables
