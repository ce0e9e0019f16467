// The wide text the Windows calls are given: SystemPath's strings for each kind of path (Wine does
// not enforce the path limit, so the strings are what shows the long form), and ToWide.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/system_text.h"
#include "support/server_process.h"

namespace {

namespace fs = std::filesystem;

// The wide string as UTF-8, for readable failures.
std::string Shown(const std::wstring& wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(), size,
                        nullptr, nullptr);
  }
  return narrow;
}

// Each case runs in a current folder of its own choosing; the one before is restored.
class sim_system_path_test : public testing::Test {
 protected:
  void SetUp() override {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    ASSERT_NE(size, 0u);
    before_.resize(size);
    const DWORD length = GetCurrentDirectoryW(size, before_.data());
    ASSERT_LT(length, size);
    before_.resize(length);
  }
  void TearDown() override {
    EXPECT_NE(SetCurrentDirectoryW(before_.c_str()), 0);
    std::error_code ignored;
    if (!removed_.empty()) fs::remove_all(removed_, ignored);
  }

  std::wstring before_;
  fs::path removed_;
};

// A name of `count` letters `letter`.
std::wstring Name(std::size_t count, wchar_t letter) { return std::wstring(count, letter); }

TEST_F(sim_system_path_test, a_path_is_made_full_and_takes_the_long_form_from_the_limit_on) {
  // C:\windows is in every Windows and every Wine prefix; the full paths below are on its drive.
  ASSERT_NE(SetCurrentDirectoryW(L"C:\\windows"), 0);
  // "C:\" and 244 letters are 247 characters, one below MAX_PATH less 12.
  const std::wstring a244 = Name(244, L'a');
  const std::wstring a245 = Name(245, L'a');
  const std::wstring a250 = Name(250, L'a');
  const struct {
    const char* what;
    std::wstring path;
    std::wstring system_path;
  } cases[] = {
      {"relative", L"Plugins/Quillomarvence.dll", L"C:\\windows\\Plugins\\Quillomarvence.dll"},
      {"relative, up and here", L"..\\Server\\.\\ArkApi", L"C:\\Server\\ArkApi"},
      {"drive-relative, on the current drive", L"C:system32/x.dll",
       L"C:\\windows\\system32\\x.dll"},
      {"rooted, on the current drive", L"\\Server\\x.dll", L"C:\\Server\\x.dll"},
      {"absolute, forward slashes", L"C:/Server/ArkApi/Plugins", L"C:\\Server\\ArkApi\\Plugins"},
      {"absolute, one below the limit", L"C:\\" + a244, L"C:\\" + a244},
      {"absolute, at the limit", L"C:\\" + a245, L"\\\\?\\C:\\" + a245},
      {"absolute, long, forward slashes", L"C:/" + a250 + L"/b", L"\\\\?\\C:\\" + a250 + L"\\b"},
      {"long as given, short in full", L"C:\\" + a250 + L"\\..\\b", L"C:\\b"},
      {"long, up and here taken out", L"C:\\x\\..\\.\\" + a250, L"\\\\?\\C:\\" + a250},
      {"a share", L"\\\\server\\share\\x.dll", L"\\\\server\\share\\x.dll"},
      {"a share, forward slashes", L"//server/share/x.dll", L"\\\\server\\share\\x.dll"},
      {"a share, long", L"\\\\server\\share\\" + a250, L"\\\\?\\UNC\\server\\share\\" + a250},
      {"\\\\?\\, as it is", L"\\\\?\\C:\\a/b\\..\\c", L"\\\\?\\C:\\a/b\\..\\c"},
      {"\\\\?\\, long, as it is", L"\\\\?\\C:\\" + a250, L"\\\\?\\C:\\" + a250},
      {"\\\\?\\UNC\\, as it is", L"\\\\?\\UNC\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
      {"a device", L"\\\\.\\COM1", L"\\\\.\\COM1"},
      {"a device, long, as it is", L"\\\\.\\pipe\\" + a250 + L"/..",
       L"\\\\.\\pipe\\" + a250 + L"/.."},
      {"a device, forward slashes", L"//./pipe/x", L"\\\\.\\pipe\\x"},
      {"a device, forward slashes, long", L"//./pipe/" + a250, L"\\\\.\\pipe\\" + a250},
      // Names GetFullPathNameW refuses come back as given, for the call to refuse them.
      {"empty", L"", L""},
      {"a lone space (Wine refuses it)", L" ", L" "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shown(base::SystemPath(fs::path(c.path))), Shown(c.system_path)) << c.what;
  }
}

TEST_F(sim_system_path_test, a_relative_name_under_a_deep_current_folder_is_measured_in_full) {
  // A current folder of exactly 200 characters, its last name 20 letters d.
  removed_ = qm_test::MakeTempDir("qm-system-path-");
  std::wstring deep = removed_.native();
  ASSERT_LT(deep.size(), 170u) << Shown(deep);
  deep += L"\\" + Name(200 - 21 - deep.size() - 1, L'p');
  const std::wstring last = Name(20, L'd');
  deep += L"\\" + last;
  ASSERT_EQ(deep.size(), 200u);
  fs::create_directories(fs::path(deep));
  ASSERT_NE(SetCurrentDirectoryW(deep.c_str()), 0) << Shown(deep);
  const std::wstring drive = deep.substr(0, 2);
  ASSERT_EQ(drive[1], L':') << Shown(deep);

  // The folder, a backslash and 46 letters are 247 characters; 47 letters reach the limit.
  const std::wstring r46 = Name(46, L'r');
  const std::wstring r47 = Name(47, L'r');
  const struct {
    const char* what;
    std::wstring path;
    std::wstring system_path;
  } cases[] = {
      {"relative, one below the limit", r46, deep + L"\\" + r46},
      {"relative, at the limit", r47, L"\\\\?\\" + deep + L"\\" + r47},
      {"relative, up and back, at the limit", L"..\\" + last + L"\\" + r47,
       L"\\\\?\\" + deep + L"\\" + r47},
      {"drive-relative, at the limit", drive + r47, L"\\\\?\\" + deep + L"\\" + r47},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shown(base::SystemPath(fs::path(c.path))), Shown(c.system_path)) << c.what;
  }
}

TEST_F(sim_system_path_test, to_wide_makes_utf8_utf16_and_a_byte_that_is_not_utf8_the_replacement) {
  const struct {
    std::string utf8;
    std::wstring wide;
  } cases[] = {
      {"", L""},
      {"Plugins", L"Plugins"},
      {"caf\xc3\xa9 \xe2\x82\xac", L"caf\x00e9 \x20ac"},
      {"\xf0\x9f\x98\x80", L"\xd83d\xde00"},
      {"a\xe9z", L"a\xfffdz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::ToWide(c.utf8), c.wide) << c.utf8;
  }
}

}  // namespace
