#include "core/record.h"

#include <gtest/gtest.h>

TEST(Placeholder, Builds) { EXPECT_EQ(varnel::IntToStr(-999), "-999"); }
