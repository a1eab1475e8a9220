#include <gtest/gtest.h>
#include "tastora/service.hpp"
TEST(Placeholder, Builds) { EXPECT_FALSE(tastora::platformName().empty()); }
