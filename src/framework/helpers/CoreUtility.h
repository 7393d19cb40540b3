#pragma once
#include <compare>
#include <functional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/core/Error.h"
#include "engine/core/Ref.h"
#include "engine/core/Variant.h"
#include "engine/core/VariantTraits.h"

namespace vantor::CoreFoundation {

// The operator of CoreUtility::Compare.
enum class CompareMethod : int { Equal = 0, NotEqual = 1, Less = 2, LessEqual = 3, Greater = 4, GreaterEqual = 5 };

class CoreUtility {
public:
    static constexpr std::string_view MenuFolder = "Quorvane/";

    // Replaces the engine's quit when set (the runtime's).
    static std::function<void()>& quitImpl();

    // quitImpl when set; in the editor a warning and nothing else; otherwise the engine's quit.
    static void Quit();
    // The installed script collector (AppServices): deep = a full collection, else one step.
    static void GCCollect(bool deepMode);
    static bool IsMobile();
    static bool IsSourceAssetByExt(std::string_view ext);

    // Element-wise engine-object equality (a destroyed object equals null); two nulls are equal.
    static bool Equals(const std::vector<engine::ObjectRef>* a, const std::vector<engine::ObjectRef>* b);

    // Never 0, so a sort never sees two elements as equal. That is no strict weak order (equal
    // values compare "less" both ways): do not hand `CompareTo(a, b) < 0` to std::sort; order by
    // value and use these only where the caller's order is defined by them.
    static int CompareTo(float f1, float f2);
    static int CompareTo(float f1, float f2, float epsilon);
    static int CompareTo(float f1, float f2, float epsilon, int priority);

    template <class T>
    static bool Compare(const T& a, const T& b, CompareMethod func) {
        auto c = std::compare_weak_order_fallback(a, b);
        switch (func) {
            case CompareMethod::Equal: return c == 0;
            case CompareMethod::NotEqual: return c != 0;
            case CompareMethod::Less: return c < 0;
            case CompareMethod::LessEqual: return c <= 0;
            case CompareMethod::Greater: return c > 0;
            case CompareMethod::GreaterEqual: return c >= 0;
        }
        return false;
    }

    // Whether an untyped value holds a T: an engine object of class T (given as T or T*), a value of
    // T's enumeration, or a value of T's kind.
    template <class T>
    static bool Is(const engine::Variant& obj) {
        using U = std::remove_pointer_t<T>;
        if (obj.IsNullLike()) return false;
        if constexpr (std::is_base_of_v<engine::Object, U>) {
            return obj.AsObjectOf<U>() != nullptr;
        } else if constexpr (std::is_enum_v<T>) {
            return obj.kind() == engine::VariantKind::Enum && obj.AsEnum().type == engine::EnumTraits<T>::Type();
        } else if constexpr (std::is_same_v<T, engine::Variant>) {
            return true;
        } else {
            return obj.kind() == engine::VariantTraits<T>::kind;
        }
    }
    // Is<T>(obj) and equal to value; for objects two nulls count as equal.
    template <class T>
    static bool Is(const engine::Variant& obj, const T& value) {
        using U = std::remove_pointer_t<T>;
        if constexpr (std::is_base_of_v<engine::Object, U> && std::is_pointer_v<T>) {
            if (obj.IsNullLike() || value == nullptr) return obj.IsNullLike() && value == nullptr;
            return obj.AsObjectOf<U>() == value;
        } else {
            return Is<T>(obj) && engine::VariantTraits<T>::From(obj) == value;
        }
    }
    // Null for nil; the object when it is a T; ArgumentError otherwise.
    template <class T>
    requires std::is_base_of_v<engine::Object, T>
    static T* As(const engine::Variant& obj) {
        if (obj.IsNullLike()) return nullptr;
        if (T* t = obj.AsObjectOf<T>()) return t;
        throw ArgumentError("Specified cast is not valid.");
    }

    // ArgumentError "Key of the number not equal to value of the number" for lists of different
    // lengths; ArgumentError for a repeated key.
    template <class TKey, class TValue>
    static std::unordered_map<TKey, TValue> MakeDictionary(const std::vector<TKey>& keyList,
                                                           const std::vector<TValue>& valList) {
        if (keyList.size() != valList.size()) throw ArgumentError("Key of the number not equal to value of the number");
        std::unordered_map<TKey, TValue> map;
        map.reserve(keyList.size());
        for (size_t i = 0; i < keyList.size(); ++i)
            if (!map.emplace(keyList[i], valList[i]).second)
                throw ArgumentError("An item with the same key has already been added.");
        return map;
    }
};

}  // namespace vantor::CoreFoundation
