#pragma once
// Type registration in the test executables, as the client's start-up does it: every suite
// registers the libraries it links before any test runs (RegisterSuiteTypes, defined once per
// suite), and a test file registers its own types after them with VANTOR_TEST_TYPES(A, B, ...),
// each base before the types deriving from it.
//
// Every test runs inside a runtime of its own (MakeSuiteRuntime, defined once per suite: the
// states of the layers the suite links), made before the test's fixture and dropped after it, so
// no test sees what another left behind. A test that needs a second fresh runtime makes one
// (engine::Runtime nests).
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/TypeRegistry.h"

namespace vantor::testsupport {

// The registrations of the libraries the running suite links, in layer order.
void RegisterSuiteTypes();

// The runtime each test of the running suite runs in.
std::shared_ptr<void> MakeSuiteRuntime();

class SuiteRuntimeListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { runtime_ = MakeSuiteRuntime(); }
    void OnTestEnd(const ::testing::TestInfo&) override { runtime_.reset(); }

private:
    std::shared_ptr<void> runtime_;
};

inline const bool kSuiteRuntimeListener = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SuiteRuntimeListener);
    return true;
}();

template <class... T>
struct TestTypesEnvironment : ::testing::Environment {
    void SetUp() override {
        RegisterSuiteTypes();
        if constexpr (sizeof...(T) > 0) engine::RegisterTypes<T...>();
    }
};

}  // namespace vantor::testsupport

#define VANTOR_TEST_TYPES_CAT2(a, b) a##b
#define VANTOR_TEST_TYPES_CAT(a, b) VANTOR_TEST_TYPES_CAT2(a, b)
#define VANTOR_TEST_TYPES(...)                                                                                \
    [[maybe_unused]] static ::testing::Environment* const VANTOR_TEST_TYPES_CAT(vantorTestTypes_, __COUNTER__) = \
        ::testing::AddGlobalTestEnvironment(new ::vantor::testsupport::TestTypesEnvironment<__VA_ARGS__>)
