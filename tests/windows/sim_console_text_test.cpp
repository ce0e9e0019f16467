// ConsoleShowsText on a real console: the code page it sets while it lives and the one it gives
// back. Wine gives a program a console only on a terminal, so CTest runs this program a second
// time on a pseudo-terminal, with QM_TEST_EXPECT_CONSOLE set; without a console the cases skip.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/system_text.h"

namespace {

class sim_console_text_test : public testing::Test {
 protected:
  void SetUp() override {
    DWORD mode = 0;
    if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) == 0) {
      ASSERT_EQ(std::getenv("QM_TEST_EXPECT_CONSOLE"), nullptr) << "no console on the terminal";
      GTEST_SKIP() << "standard output is not a console";
    }
    before_ = GetConsoleOutputCP();
    // The OEM code page a console starts with, different from both the ANSI one and UTF-8.
    ASSERT_NE(SetConsoleOutputCP(437), 0);
    ASSERT_NE(GetACP(), 437u);
  }
  void TearDown() override {
    if (before_ != 0) SetConsoleOutputCP(before_);
  }

  UINT before_ = 0;
};

TEST_F(sim_console_text_test, the_console_shows_the_code_page_asked_for_while_the_object_lives) {
  {
    const base::ConsoleShowsText shows(base::ConsoleCodePage::kUtf8);
    EXPECT_EQ(GetConsoleOutputCP(), 65001u);
  }
  EXPECT_EQ(GetConsoleOutputCP(), 437u);
  {
    const base::ConsoleShowsText shows(base::ConsoleCodePage::kAnsi);
    // This program has no manifest: its ANSI code page is the locale's (1252 in Wine's default).
    EXPECT_EQ(GetConsoleOutputCP(), GetACP());
  }
  EXPECT_EQ(GetConsoleOutputCP(), 437u);
}

TEST_F(sim_console_text_test, a_console_already_showing_the_code_page_is_left_as_it_is_later) {
  ASSERT_NE(SetConsoleOutputCP(65001), 0);
  {
    const base::ConsoleShowsText shows(base::ConsoleCodePage::kUtf8);
    EXPECT_EQ(GetConsoleOutputCP(), 65001u);
    // Changed by someone else meanwhile: nothing was changed by the object, so nothing is undone.
    ASSERT_NE(SetConsoleOutputCP(850), 0);
  }
  EXPECT_EQ(GetConsoleOutputCP(), 850u);
}

}  // namespace
