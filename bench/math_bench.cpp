// Math value types against Eigen (same operation, same inputs) and the curve lookup against a
// linear scan.
#include <benchmark/benchmark.h>

#include <Eigen/Geometry>
#include <random>
#include <vector>

#include "engine/curves/AnimationCurve.h"
#include "engine/math/Matrix4x4.h"
#include "support/BenchTypes.h"

using namespace vantor::engine;

namespace {

// Times matrix product, inverse, point transform and slerp on the engine's types beside the same
// work in Eigen, then curve evaluation beside a linear scan. The paired math loops read one shared
// input set through In(), step an index around its kCount entries and pass each result to
// DoNotOptimize so the work is not removed. The curve loops build their own curve with MakeCurve
// and move a time value along it in fixed steps.
constexpr int kCount = 1024;

// Entry i of mats and eigen holds the same 16 floats, and quats[i] is the rotation inside mats[i],
// so both sides of a pair work on equal numbers. The vectors must stay equal in length, since the
// loops use one index for all of them.
struct Inputs {
    std::vector<Matrix4x4> mats;
    std::vector<Eigen::Matrix4f> eigen;
    std::vector<Quaternion> quats;
    std::vector<Vector3> points;
    Inputs() {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(-10, 10);
        for (int i = 0; i < kCount; ++i) {
            Quaternion q = Quaternion::Euler(u(rng) * 36, u(rng) * 36, u(rng) * 36);
            // The scale is non-zero on each axis, so every matrix can be inverted, and it is
            // uneven, so the inverse is more than a transpose of the rotation.
            Matrix4x4 m = Matrix4x4::TRS({u(rng), u(rng), u(rng)}, q, {2, 3, 4});
            mats.push_back(m);
            // Eigen's default storage is column-major and the map reads m.m in that order.
            // push_back copies the floats, so nothing points at the local m afterwards.
            eigen.push_back(Eigen::Map<const Eigen::Matrix4f>(m.m));
            quats.push_back(q);
            points.push_back({u(rng), u(rng), u(rng)});
        }
    }
};

const Inputs& In() {
    // Built on the first call. The benchmarks call In() ahead of their loops, so construction is
    // not timed.
    static Inputs in;
    return in;
}

void BM_Multiply_Vantor(benchmark::State& s) {
    const auto& in = In();
    int i = 0;
    for (auto _ : s) {
        // The partner index wraps, so entry 1023 is multiplied by entry 0.
        Matrix4x4 r = in.mats[i] * in.mats[(i + 1) % kCount];
        benchmark::DoNotOptimize(r);
        i = (i + 1) % kCount;
    }
}
void BM_Multiply_Eigen(benchmark::State& s) {
    const auto& in = In();
    int i = 0;
    for (auto _ : s) {
        // The concrete result type forces the product to be computed here; auto would keep an
        // unevaluated Eigen expression.
        Eigen::Matrix4f r = in.eigen[i] * in.eigen[(i + 1) % kCount];
        benchmark::DoNotOptimize(r);
        i = (i + 1) % kCount;
    }
}
void BM_Inverse_Vantor(benchmark::State& s) {
    const auto& in = In();
    int i = 0;
    for (auto _ : s) {
        Matrix4x4 r = in.mats[i].inverse();
        benchmark::DoNotOptimize(r);
        i = (i + 1) % kCount;
    }
}
void BM_Inverse_Eigen(benchmark::State& s) {
    const auto& in = In();
    int i = 0;
    for (auto _ : s) {
        Eigen::Matrix4f r = in.eigen[i].inverse();
        benchmark::DoNotOptimize(r);
        i = (i + 1) % kCount;
    }
}
void BM_TransformPoint_Vantor(benchmark::State& s) {
    const auto& in = In();
    int i = 0;
    for (auto _ : s) {
        Vector3 r = in.mats[i].MultiplyPoint3x4(in.points[i]);
        benchmark::DoNotOptimize(r);
        i = (i + 1) % kCount;
    }
}
void BM_TransformPoint_Eigen(benchmark::State& s) {
    const auto& in = In();
    int i = 0;
    for (auto _ : s) {
        const Vector3& p = in.points[i];
        // w = 1 makes the translation count. The bottom row of a TRS matrix leaves w at 1, so
        // head<3> drops nothing useful.
        Eigen::Vector3f r = (in.eigen[i] * Eigen::Vector4f(p.x, p.y, p.z, 1)).head<3>();
        benchmark::DoNotOptimize(r);
        i = (i + 1) % kCount;
    }
}
void BM_Slerp_Vantor(benchmark::State& s) {
    const auto& in = In();
    int i = 0;
    for (auto _ : s) {
        Quaternion r = Quaternion::Slerp(in.quats[i], in.quats[(i + 1) % kCount], 0.3f);
        benchmark::DoNotOptimize(r);
        i = (i + 1) % kCount;
    }
}
void BM_Slerp_Eigen(benchmark::State& s) {
    const auto& in = In();
    int i = 0;
    for (auto _ : s) {
        Quaternion a = in.quats[i], b = in.quats[(i + 1) % kCount];
        // Eigen's constructor takes w first. The conversion from the engine's type sits inside the
        // timed loop and is part of this row's cost.
        Eigen::Quaternionf r =
            Eigen::Quaternionf(a.w, a.x, a.y, a.z).slerp(0.3f, Eigen::Quaternionf(b.w, b.x, b.y, b.z));
        benchmark::DoNotOptimize(r);
        i = (i + 1) % kCount;
    }
}

AnimationCurve MakeCurve(int keys) {
    std::vector<Keyframe> k;
    // Keys stand one time unit apart and their values repeat every seven keys: key 8 gets time 8
    // and value 1.
    for (int i = 0; i < keys; ++i) k.push_back({float(i), float(i % 7), 1, -1});
    return AnimationCurve(k);
}

void BM_CurveEvaluate(benchmark::State& s) {
    AnimationCurve c = MakeCurve(static_cast<int>(s.range(0)));
    float t = 0, end = float(s.range(0) - 1);
    for (auto _ : s) {
        benchmark::DoNotOptimize(c.Evaluate(t));
        t += 0.37f;
        // Subtracting end instead of resetting to 0 keeps the remainder, so the next lap samples
        // other points. With 4 keys end is 3: the ninth step reaches 3.33 and wraps to 0.33.
        if (t > end) t -= end;
    }
}
// Baseline: the same Hermite step after a linear search for the segment.
void BM_CurveEvaluate_LinearScan(benchmark::State& s) {
    AnimationCurve c = MakeCurve(static_cast<int>(s.range(0)));
    const auto& keys = c.keys();
    float t = 0, end = float(s.range(0) - 1);
    for (auto _ : s) {
        // Starting at 1 keeps keys[i - 1] valid, and the bound stops at the last key, so t equal
        // to end still uses the last segment. With 4 keys and t = 2.5 the scan stops at i = 3, the
        // segment from 2 to 3. It needs at least two keys.
        size_t i = 1;
        while (i + 1 < keys.size() && keys[i].time <= t) ++i;
        const Keyframe &k0 = keys[i - 1], &k1 = keys[i];
        // u runs from 0 to 1 across the segment. Tangents are slopes per unit of time, hence the
        // factor dt on them below; at u = 0.5 the two values weigh 0.5 each and the tangents 0.125
        // and -0.125.
        float dt = k1.time - k0.time, u = (t - k0.time) / dt, u2 = u * u, u3 = u2 * u;
        float v = (2 * u3 - 3 * u2 + 1) * k0.value + (u3 - 2 * u2 + u) * dt * k0.outTangent +
                  (-2 * u3 + 3 * u2) * k1.value + (u3 - u2) * dt * k1.inTangent;
        benchmark::DoNotOptimize(v);
        t += 0.37f;
        if (t > end) t -= end;
    }
}

}  // namespace

BENCHMARK(BM_Multiply_Vantor);
BENCHMARK(BM_Multiply_Eigen);
BENCHMARK(BM_Inverse_Vantor);
BENCHMARK(BM_Inverse_Eigen);
BENCHMARK(BM_TransformPoint_Vantor);
BENCHMARK(BM_TransformPoint_Eigen);
BENCHMARK(BM_Slerp_Vantor);
BENCHMARK(BM_Slerp_Eigen);
BENCHMARK(BM_CurveEvaluate)->Arg(4)->Arg(64);
BENCHMARK(BM_CurveEvaluate_LinearScan)->Arg(4)->Arg(64);
VANTOR_BENCHMARK_MAIN();
