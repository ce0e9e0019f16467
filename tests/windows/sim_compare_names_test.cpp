// Plugin names compared as Windows' file systems compare them, and a comparison the system fails
// is an error, never "equal".
#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "sim/host/shared_library.h"

namespace {

// CompareNames must return exactly -1, 0 or 1, since the results are compared for equality, not by
// sign. The pairs with é and Сер hold different UTF-8 bytes for each case, so folding ASCII
// letters alone would not make them equal. A name that is the start of another comes first:
// "Alpha" before "Alphabet".
TEST(sim_compare_names_test, names_compare_without_regard_to_letter_case) {
  const struct {
    std::string a;
    std::string b;
    int order;
  } cases[] = {
      {"Quillomarvence", "quillomarvence", 0},
      {"Quillomarvence", "QUILLOMARVENCE", 0},
      {"Serveur \xc3\xa9", "SERVEUR \xc3\x89", 0},                  // é and É
      {"\xd0\xa1\xd0\xb5\xd1\x80", "\xd0\xa1\xd0\x95\xd0\xa0", 0},  // Сер and СЕР
      {"Alpha", "beta", -1},
      {"beta", "Alpha", 1},
      {"Alpha", "Alphabet", -1},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sim::CompareNames(c.a, c.b), c.order) << c.a << " / " << c.b;
  }
}

// The three CSTR constants are 1, 2 and 3, so the order is the result less 2.
TEST(sim_compare_names_test, each_result_of_the_system_call_has_its_order) {
  EXPECT_EQ(sim::NameOrder(CSTR_LESS_THAN, ERROR_SUCCESS), -1);
  EXPECT_EQ(sim::NameOrder(CSTR_EQUAL, ERROR_SUCCESS), 0);
  EXPECT_EQ(sim::NameOrder(CSTR_GREATER_THAN, ERROR_SUCCESS), 1);
}

TEST(sim_compare_names_test, a_failed_comparison_is_an_error_with_the_system_text) {
  // 0 is how the system call reports failure; 4 and -1 lie outside its three results and must not
  // pass for an order either.
  for (const int result : {0, 4, -1}) {
    try {
      sim::NameOrder(result, ERROR_INVALID_PARAMETER);
      ADD_FAILURE() << "no error for result " << result;
    } catch (const std::runtime_error& error) {
      const std::string text = error.what();
      EXPECT_TRUE(text.starts_with("comparing plugin names failed: ")) << text;
      EXPECT_NE(text.find("(error 87)"), std::string::npos) << text;
    }
  }
}

}  // namespace
