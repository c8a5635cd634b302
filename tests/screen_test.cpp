#include <gtest/gtest.h>

#include "platform/screen.h"

namespace vk {
namespace {
TEST(ScreenTest, RoundsTiesToEven) {
    EXPECT_EQ(to_pixel(0.5f), 0);
    EXPECT_EQ(to_pixel(1.5f), 2);
    EXPECT_EQ(to_pixel(-0.5f), 0);
}
}  // namespace
}  // namespace vk
