// The parameter line: general notation with six significant digits for Chance, plain integers.
#include "admin/console_commands.h"

#include <gtest/gtest.h>

#include <limits>

namespace Quillomarvence {
namespace {

// Pins the exact text of the parameter line: FormatChance alone over a table of floats, then
// FormatParameterLine, which must show Chance the same way beside two integers.
TEST(console_commands_test, chance_in_general_notation) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // General notation turns to an exponent below 1e-4, or once the value rounded to six digits
  // reaches 1e6: 999999.5 rounds up to 1000000 and so prints as 1e+06, while 123456.7 stays plain
  // as 123457.
  const std::pair<float, const char*> cases[] = {
      {0.5f, "0.5"},        {1.0f, "1"},         {0.1f, "0.1"},          {0.00001f, "1e-05"},
      {0.0001f, "0.0001"},  {100000.0f, "100000"}, {1234567.0f, "1.23457e+06"}, {999999.5f, "1e+06"},
      {123456.7f, "123457"}, {0.0f, "0"},         {-5.0f, "-5"},          {0.25f, "0.25"},
      {kInf, "inf"},        {-kInf, "-inf"},     {1e-30f, "1e-30"},      {3.4028235e38f, "3.40282e+38"},
  };
  for (const auto& [chance, text] : cases) EXPECT_EQ(FormatChance(chance), text) << text;
}

TEST(console_commands_test, parameter_line_joins_the_three_values) {
  EXPECT_EQ(FormatParameterLine({0.5f, 30, 150}), "Chance 0.5; MinLevel 30; MaxLevel 150");
  EXPECT_EQ(FormatParameterLine({0.25f, -5, 2147483647}), "Chance 0.25; MinLevel -5; MaxLevel 2147483647");
  EXPECT_EQ(FormatParameterLine({1234567.0f, std::numeric_limits<std::int32_t>::min(), 0}),
            "Chance 1.23457e+06; MinLevel -2147483648; MaxLevel 0");
}

}  // namespace
}  // namespace Quillomarvence
