// Values print with every digit they hold: a dumped value pasted into `expect` holds.
#include "platform/engine/Value.h"

#include <gtest/gtest.h>

#include <string>

namespace retablo {
namespace {

TEST(Value, PrintedNumbersReadBackAsTheSameNumber) {
    // Above 16384 a float's neighbours lie more than 0.001 apart: its shortest text would not hold.
    for (float f : {1010.1234f, 100000.0078f, 0.1f, -0.0015f, 1e20f, 3.4028235e38f}) {
        const std::string text = FormatNumber(f);
        EXPECT_EQ(std::stof(text), f) << text;
        EXPECT_TRUE(Matches(Value::Numbers({f, f, f}), text + " " + text + " " + text)) << text;
    }
    for (double d : {1.0 / 3.0, 123456.789012345, 1e300}) EXPECT_EQ(std::stod(FormatNumber(d)), d) << FormatNumber(d);
    EXPECT_EQ(FormatNumber(1010.1234f), "1010.1234");
    EXPECT_EQ(FormatNumber(0.1f), "0.1");
    EXPECT_EQ(FormatNumber(100000.0078f), "100000.0078125");
    EXPECT_EQ(FormatNumber(-3.0), "-3");
    EXPECT_EQ(FormatNumber(-1e-9), "0");
}

}  // namespace
}  // namespace retablo
