#include "engine/math/Random.h"

#include <cmath>

namespace vantor::engine {

namespace {

constexpr float TwoPi = 2.0f * Mathf::PI;

}  // namespace

Random::State Random::Seeded(uint32_t seed) {
    // Spread the seed over the four words; never all zero, since the later words add their index.
    uint32_t s[4] = {seed};
    for (uint32_t i = 1; i < 4; ++i) s[i] = 1812433253u * (s[i - 1] ^ (s[i - 1] >> 30)) + i;
    return {s[0], s[1], s[2], s[3]};
}

void Random::InitState(int seed) { Current() = Seeded(static_cast<uint32_t>(seed)); }
Random::State Random::state() { return Current(); }

void Random::set_state(State s) {
    // The all-zero state is the one xorshift never leaves.
    if (s.s0 == 0 && s.s1 == 0 && s.s2 == 0 && s.s3 == 0) s = Seeded(0);
    Current() = s;
}

uint32_t Random::Next() {
    State& st = Current();
    uint32_t t = st.s0 ^ (st.s0 << 11);
    st.s0 = st.s1;
    st.s1 = st.s2;
    st.s2 = st.s3;
    st.s3 = st.s3 ^ (st.s3 >> 19) ^ t ^ (t >> 8);
    return st.s3;
}

float Random::value() { return static_cast<float>(Next() & 0x7FFFFFu) * (1.0f / 8388607.0f); }

float Random::Range(float min, float max) { return min + (max - min) * value(); }

int Random::Range(int min, int max) {
    if (min == max) return min;
    bool up = min < max;
    uint64_t span = up ? static_cast<uint64_t>(static_cast<int64_t>(max) - min)
                       : static_cast<uint64_t>(static_cast<int64_t>(min) - max);
    auto offset = static_cast<int64_t>((static_cast<uint64_t>(Next()) * span) >> 32);  // < span
    return static_cast<int>(up ? min + offset : min - offset);
}

Vector2 Random::insideUnitCircle() {
    float r = std::sqrt(value());
    float a = value() * TwoPi;
    return {r * std::cos(a), r * std::sin(a)};
}

Vector3 Random::onUnitSphere() {
    float z = Range(-1.0f, 1.0f);
    float a = value() * TwoPi;
    float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
    return {r * std::cos(a), r * std::sin(a), z};
}

Vector3 Random::insideUnitSphere() {
    Vector3 d = onUnitSphere();
    return d * std::cbrt(value());
}

Quaternion Random::rotation() {
    // Shoemake: uniform over the unit quaternions.
    float u1 = value(), u2 = value() * TwoPi, u3 = value() * TwoPi;
    float a = std::sqrt(1.0f - u1), b = std::sqrt(u1);
    return Quaternion(a * std::sin(u2), a * std::cos(u2), b * std::sin(u3), b * std::cos(u3)).normalized();
}

}  // namespace vantor::engine
