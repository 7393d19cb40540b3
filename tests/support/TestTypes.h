#pragma once
// Type registration in the test executables, as the client's start-up does it: every suite
// registers the libraries it links before any test runs (RegisterSuiteTypes, defined once per
// suite), and a test file registers its own types after them with VANTOR_TEST_TYPES(A, B, ...),
// each base before the types deriving from it.
#include <gtest/gtest.h>

#include "engine/core/TypeRegistry.h"

namespace vantor::testsupport {

// The registrations of the libraries the running suite links, in layer order.
void RegisterSuiteTypes();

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
    [[maybe_unused]] static ::testing::Environment* const VANTOR_TEST_TYPES_CAT(vantorTestTypes_, __LINE__) = \
        ::testing::AddGlobalTestEnvironment(new ::vantor::testsupport::TestTypesEnvironment<__VA_ARGS__>)
