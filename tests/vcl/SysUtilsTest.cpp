#include <gtest/gtest.h>

#include "vcl/SysUtils.h"

TEST(SysUtils, RoundHalvesToEven) {
    const struct { double x; int64_t r; } cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3}, {1e10 + 0.5, 10000000000},
    };
    for (auto c : cases) EXPECT_EQ(vcl::Round(c.x), c.r) << c.x;
}
