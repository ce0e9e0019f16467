// The system's texts for error numbers, as the host's messages quote them: one line, in UTF-8,
// with the file named where a Windows message leaves room for it.
#include "base/system_error.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace {

#ifdef _WIN32
// Not found, access denied, and a file that is not a program (a message with an insert).
const int kErrors[] = {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_BAD_EXE_FORMAT};
#else
const int kErrors[] = {ENOENT, EACCES, ENOEXEC};
#endif

TEST(sim_system_error_test, a_system_message_is_one_line_of_utf8_text) {
  for (const int error : kErrors) {
    const std::string text = base::os::ErrorText(error, "C:\\Server\\x.dll");
    SCOPED_TRACE(error);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, "unknown error");
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), ' ') << text;
    EXPECT_TRUE(base::IsValidUtf8(text)) << text;
    EXPECT_EQ(text.find("%1"), std::string::npos) << text;
  }
}

#ifdef _WIN32
TEST(sim_system_error_test, the_file_takes_the_place_of_the_messages_insert) {
  const std::string path = "C:\\Serveur é\\Broken.dll";
  const std::string text = base::os::ErrorText(ERROR_BAD_EXE_FORMAT, path);
  EXPECT_NE(text.find(path), std::string::npos) << text;
  EXPECT_EQ(base::os::ErrorText(ERROR_BAD_EXE_FORMAT).find(path), std::string::npos);
}

// A file whose own name holds "%1" is put in once: the search for the next insert goes on after
// what was put in.
TEST(sim_system_error_test, a_file_named_with_an_insert_mark_is_put_in_once) {
  const std::string path = R"(C:\a%1\x.dll)";
  const std::string text = base::os::ErrorText(ERROR_BAD_EXE_FORMAT, path);
  const std::size_t at = text.find(path);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.find(path, at + 1), std::string::npos) << text;
  EXPECT_EQ(text.find("%1", at + path.size()), std::string::npos) << text;
}
#endif

}  // namespace
