/*
 * Breaks math values into named floats and builds them again, so that mappers can treat the six
 * kinds alike. Names, Split and Join share one slot order: slot i of the array belongs to name i.
 * A caller tests the kind with Is, takes the names, then either splits a value or fills an array
 * and joins it. A change to the order or fields of a kind must be made in all three.
 */
#pragma once
#include <array>
#include <span>

#include "engine/core/Variant.h"

namespace vantor::CoreFoundation {

// The float fields of the engine's math values (Vector2/3/4, Quaternion, Color, Rect) by name,
// in declared order: the object mappers and the serializer write these values field by field.
struct MathValueFields {
    static bool Is(engine::VariantKind k) {
        using K = engine::VariantKind;
        return k == K::Vector2 || k == K::Vector3 || k == K::Vector4 || k == K::Quaternion || k == K::Color ||
               k == K::Rect;
    }
    // The span points at static arrays, so it can be kept after the call. Its length is the number
    // of slots in use, and it is empty for other kinds.
    static std::span<const char* const> Names(engine::VariantKind k) {
        using K = engine::VariantKind;
        static constexpr const char* xyzw[] = {"x", "y", "z", "w"};
        static constexpr const char* rgba[] = {"r", "g", "b", "a"};
        static constexpr const char* rect[] = {"x", "y", "width", "height"};
        switch (k) {
            // Shares the first two entries of xyzw, so a Vector2 has just x and y.
            case K::Vector2: return {xyzw, 2};
            case K::Vector3: return {xyzw, 3};
            case K::Vector4:
            case K::Quaternion: return {xyzw, 4};
            case K::Color: return {rgba, 4};
            case K::Rect: return {rect, 4};
            default: return {};
        }
    }
    static std::array<float, 4> Split(const engine::Variant& v) {
        using K = engine::VariantKind;
        switch (v.kind()) {
            case K::Vector2: {
                auto a = v.AsVector2();
                // Unused slots are filled with 0; a loop bounded by the size of Names doesn't
                // reach them.
                return {a.x, a.y, 0, 0};
            }
            case K::Vector3: {
                auto a = v.AsVector3();
                return {a.x, a.y, a.z, 0};
            }
            case K::Vector4: {
                auto a = v.AsVector4();
                return {a.x, a.y, a.z, a.w};
            }
            case K::Quaternion: {
                auto a = v.AsQuaternion();
                return {a.x, a.y, a.z, a.w};
            }
            case K::Color: {
                auto a = v.AsColor();
                return {a.r, a.g, a.b, a.a};
            }
            case K::Rect: {
                auto a = v.AsRect();
                return {a.x, a.y, a.width, a.height};
            }
            default: return {};
        }
    }
    // Slots beyond the kind's own fields are ignored: {1, 2, 9, 9} as a Vector2 gives (1, 2). A
    // kind that isn't a math value gives an empty Variant.
    static engine::Variant Join(engine::VariantKind k, const std::array<float, 4>& f) {
        using K = engine::VariantKind;
        switch (k) {
            case K::Vector2: return engine::Vector2(f[0], f[1]);
            case K::Vector3: return engine::Vector3(f[0], f[1], f[2]);
            case K::Vector4: return engine::Vector4(f[0], f[1], f[2], f[3]);
            case K::Quaternion: return engine::Quaternion(f[0], f[1], f[2], f[3]);
            case K::Color: return engine::Color(f[0], f[1], f[2], f[3]);
            case K::Rect: return engine::Rect(f[0], f[1], f[2], f[3]);
            default: return {};
        }
    }
    // The value of kind `k` with every field 0 (what a null read into such a member becomes).
    static engine::Variant Zero(engine::VariantKind k) { return Join(k, {0, 0, 0, 0}); }
};

}  // namespace vantor::CoreFoundation
