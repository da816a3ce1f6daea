#pragma once
// Compares two vectors component by component within `eps`, naming the component that differs.
#include "platform/core/math.hpp"

#include <gtest/gtest.h>

namespace gv::test {

inline void expectNear(const Vec3& actual, const Vec3& expected, float eps = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, eps) << "x";
    EXPECT_NEAR(actual.y, expected.y, eps) << "y";
    EXPECT_NEAR(actual.z, expected.z, eps) << "z";
}

} // namespace gv::test
