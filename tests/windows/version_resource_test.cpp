// The version resources of the Windows files, read with the system's version API as the files'
// properties show them, and the version plugins.list takes from a plugin's DLL.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "project_version.h"
#include "sim/host/shared_library.h"

namespace {

// The strings and the two number lists are stored apart in a resource and can disagree, so both
// are read and each is checked against the project's version.
struct VersionResource {
  std::string product_name;
  std::string product_version;
  std::string file_version;
  std::string description;
  std::string original_name;
  std::vector<unsigned> file_numbers;     // the fixed part, four numbers
  std::vector<unsigned> product_numbers;  // likewise
};

// Each byte becomes one wide character with no decoding, which is right for ASCII only; the paths
// given to it must be ASCII.
std::wstring Widen(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

// Reads up to the terminating zero, so the text must have one. A character from 0x80 on becomes
// '?', which makes a comparison with the expected ASCII text fail visibly.
std::string Narrow(const wchar_t* text) {
  std::string ascii;
  for (; *text != L'\0'; ++text) ascii.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return ascii;
}

// A string of the resource's first translation; empty when there is none.
std::string StringValue(std::vector<unsigned char>& block, const std::wstring& key) {
  // Laid over the bytes of the Translation value, so the order and size of the two fields must
  // stay as they are.
  struct Translation {
    WORD language;
    WORD code_page;
  };
  void* value = nullptr;
  UINT length = 0;
  // The length is in bytes here; the check keeps the cast below from reading past a value too
  // short for one entry.
  if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) == 0 ||
      length < sizeof(Translation)) {
    return {};
  }
  const auto* translation = static_cast<const Translation*>(value);
  // The table is named by the translation's two numbers in hexadecimal, "040904b0".
  std::wstring table;
  // Four digits for each number, highest first and leading zeros kept: 0x0409 gives "0409" and
  // 0x04b0 gives "04b0".
  for (const WORD number : {translation->language, translation->code_page}) {
    for (int shift = 12; shift >= 0; shift -= 4)
      table.push_back(L"0123456789abcdef"[(number >> shift) & 0xF]);
  }
  const std::wstring path = L"\\StringFileInfo\\" + table + L"\\" + key;
  // The value found points into the block, so Narrow copies it out while the caller still holds
  // the block.
  if (VerQueryValueW(block.data(), path.c_str(), &value, &length) == 0 || length == 0) return {};
  return Narrow(static_cast<const wchar_t*>(value));
}

// Gives nullopt when the file has no readable resource or no fixed part. A string that is absent
// does not: its field stays empty, for the caller's comparison to catch.
std::optional<VersionResource> ReadVersionResource(const std::wstring& file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> block(size);
  if (GetFileVersionInfoW(file.c_str(), 0, size, block.data()) == 0) return std::nullopt;
  void* value = nullptr;
  UINT length = 0;
  // The path "\" asks for the root of the resource, its fixed part.
  if (VerQueryValueW(block.data(), L"\\", &value, &length) == 0 ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return std::nullopt;
  }
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  VersionResource resource;
  resource.file_numbers = {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                           HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
  resource.product_numbers = {HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                              HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS)};
  resource.product_name = StringValue(block, L"ProductName");
  resource.product_version = StringValue(block, L"ProductVersion");
  resource.file_version = StringValue(block, L"FileVersion");
  resource.description = StringValue(block, L"FileDescription");
  resource.original_name = StringValue(block, L"OriginalFilename");
  return resource;
}

// The project's version as four numbers, a missing one 0.
std::vector<unsigned> ProjectVersionNumbers() {
  std::vector<unsigned> numbers;
  std::istringstream in(qm::kProjectVersion);
  // "1.0.0" gives 1, 0, 0, and the resize below adds the fourth 0 to match the resource's four
  // numbers. A part that does not start with a number makes stoul throw, which fails the test.
  for (std::string part; std::getline(in, part, '.');) numbers.push_back(std::stoul(part));
  numbers.resize(4, 0);
  return numbers;
}

TEST(version_resource_test, each_file_carries_the_project_version_its_product_and_a_description) {
  struct Case {
    std::wstring file;
    std::string product;
    std::string original_name;
  };
  std::vector<Case> cases{
      {Widen(QM_PLUGIN_PATH), "Quillomarvence", "Quillomarvence.dll"},
      {Widen(QM_HOST_LIBRARY_PATH), "ArkApi", "ArkApi.dll"},
      {Widen(QM_SERVER_SIM), "Quillomarvence", "server-sim.exe"},
  };
#ifdef QM_LEVEL_PREVIEW
  cases.push_back({Widen(QM_LEVEL_PREVIEW), "Quillomarvence", "level-preview.exe"});
#endif
  // A failed ASSERT leaves the whole test, so the files after it go unchecked in that run; a
  // failed EXPECT goes on to the next check. The trace names the file in either message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.original_name);
    ASSERT_FALSE(c.file.empty());
    const std::optional<VersionResource> resource = ReadVersionResource(c.file);
    ASSERT_TRUE(resource.has_value()) << "no version resource";
    EXPECT_EQ(resource->product_name, c.product);
    EXPECT_EQ(resource->product_version, qm::kProjectVersion);
    EXPECT_EQ(resource->file_version, qm::kProjectVersion);
    EXPECT_EQ(resource->file_numbers, ProjectVersionNumbers());
    EXPECT_EQ(resource->product_numbers, ProjectVersionNumbers());
    EXPECT_EQ(resource->original_name, c.original_name);
    EXPECT_FALSE(resource->description.empty());
    EXPECT_EQ(resource->description.find_first_of("\r\n"), std::string::npos);
  }
}

TEST(version_resource_test, plugins_list_shows_the_version_a_library_carries_and_no_other) {
  // The project's three numbers, 1.0.0 with no fourth.
  EXPECT_EQ(sim::SharedLibraryVersion(QM_PLUGIN_PATH), qm::kProjectVersion);
  // The test plugin is built without a version resource, and a missing file has none.
  EXPECT_EQ(sim::SharedLibraryVersion(QM_FORGETFUL_PLUGIN_PATH), "");
  // A file that cannot be read must give the empty string as well, not an exception.
  EXPECT_EQ(sim::SharedLibraryVersion(std::string(QM_PLUGIN_PATH) + ".missing"), "");
}

}  // namespace
