#include "engine/curves/Gradient.h"

#include <algorithm>
#include <cmath>

namespace vantor::engine {

namespace {

template <class Key>
void SortKeys(std::vector<Key>& keys) {
    for (Key& k : keys) k.time = std::isnan(k.time) ? 0.0f : Mathf::Clamp01(k.time);
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
}

// Value of sorted keys at t; `get` reads a key's value, `lerp` blends two values.
template <class Key, class Get, class Lerp>
auto Sample(const std::vector<Key>& keys, float t, GradientMode mode, Get get, Lerp lerp) {
    auto it = std::lower_bound(keys.begin(), keys.end(), t, [](const Key& k, float v) { return k.time < v; });
    if (it == keys.end()) return get(keys.back());
    if (it == keys.begin() || mode == GradientMode::Fixed || it->time == t) return get(*it);
    const Key& a = *(it - 1);
    const Key& b = *it;
    return lerp(get(a), get(b), (t - a.time) / (b.time - a.time));
}

}  // namespace

Gradient::Gradient()
    : colorKeys_{{Color::white(), 0.0f}, {Color::white(), 1.0f}}, alphaKeys_{{1.0f, 0.0f}, {1.0f, 1.0f}} {}

void Gradient::SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys) {
    set_colorKeys(std::move(colorKeys));
    set_alphaKeys(std::move(alphaKeys));
}

void Gradient::set_colorKeys(std::vector<GradientColorKey> keys) {
    SortKeys(keys);
    colorKeys_ = std::move(keys);
}

void Gradient::set_alphaKeys(std::vector<GradientAlphaKey> keys) {
    SortKeys(keys);
    alphaKeys_ = std::move(keys);
}

Color Gradient::Evaluate(float t) const {
    t = std::isnan(t) ? 0.0f : Mathf::Clamp01(t);
    Color c = Color::white();
    if (!colorKeys_.empty()) {
        c = Sample(
            colorKeys_, t, mode, [](const GradientColorKey& k) { return k.color; },
            [](Color a, Color b, float s) { return Color::Lerp(a, b, s); });
    }
    c.a = 1.0f;
    if (!alphaKeys_.empty()) {
        c.a = Sample(
            alphaKeys_, t, mode, [](const GradientAlphaKey& k) { return k.alpha; },
            [](float a, float b, float s) { return Mathf::LerpUnclamped(a, b, s); });
    }
    return c;
}

}  // namespace vantor::engine

#include "engine/math/Vector2.h"
#include "engine/math/Vector4.h"

namespace vantor::engine {

VANTOR_DEFINE_SYSTEM_TYPE(Gradient, "Gradient", void)
void Gradient::Bind(ClassBuilder<Gradient>& b) {
    b.Property(
         "colorKeys",
         [](Gradient& g) {
             std::vector<Vector4> out;
             for (const GradientColorKey& k : g.colorKeys_) out.emplace_back(k.color.r, k.color.g, k.color.b, k.time);
             return out;
         },
         [](Gradient& g, std::vector<Vector4> keys) {
             std::vector<GradientColorKey> in;
             for (const Vector4& k : keys) in.emplace_back(Color(k.x, k.y, k.z, 1), k.w);
             g.set_colorKeys(std::move(in));
         },
         PropSerialized | PropField)
        .Property(
            "alphaKeys",
            [](Gradient& g) {
                std::vector<Vector2> out;
                for (const GradientAlphaKey& k : g.alphaKeys_) out.emplace_back(k.alpha, k.time);
                return out;
            },
            [](Gradient& g, std::vector<Vector2> keys) {
                std::vector<GradientAlphaKey> in;
                for (const Vector2& k : keys) in.emplace_back(k.x, k.y);
                g.set_alphaKeys(std::move(in));
            },
            PropSerialized | PropField)
        .Field("mode", &Gradient::mode)
        .Method("Evaluate", &Gradient::Evaluate);
}

}  // namespace vantor::engine
