// A Linux plugin file is read before dlopen maps it: one cut short, empty, not ELF, or for another
// machine is refused with what is wrong, never handed to the system loader (which dies of SIGBUS
// on a loaded segment beyond the end of the file).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "sim/host/shared_library.h"
#include "support/elf_file.h"
#include "support/server_process.h"

namespace {

namespace fs = std::filesystem;

using qm_test::elf::kHeader;
using qm_test::elf::Put;

// A 64-bit little-endian x86-64 shared object of `size` bytes with one program header, a PT_LOAD
// of `load_size` bytes from offset `load_offset`, and section headers (`sections` of 64 bytes)
// from `sections_at` when that is not 0.
std::string Elf(std::size_t size, std::uint64_t load_offset, std::uint64_t load_size,
                std::uint64_t sections_at = 0, std::uint16_t sections = 0) {
  std::string elf = qm_test::elf::SharedObject(size, 1);
  Put<std::uint64_t>(elf, 40, sections_at);
  Put<std::uint16_t>(elf, 58, 64);
  Put<std::uint16_t>(elf, 60, sections);
  Put<std::uint32_t>(elf, kHeader, 1);  // PT_LOAD
  Put<std::uint64_t>(elf, kHeader + 8, load_offset);
  Put<std::uint64_t>(elf, kHeader + 32, load_size);
  return elf;
}

class sim_plugin_file_test : public testing::Test {
 protected:
  void TearDown() override { fs::remove_all(dir_); }

  // What opening a file of these bytes says; the handle is closed again.
  std::string Refusal(const std::string& bytes) {
    const fs::path file = dir_ / "Plugin.so";
    qm_test::WriteFile(file, bytes);
    std::string error;
    void* handle = sim::OpenSharedLibrary(file, error);
    if (handle != nullptr) sim::CloseSharedLibrary(handle, error);
    return handle != nullptr ? "loaded" : error;
  }

  fs::path dir_ = qm_test::MakeTempDir("sim_plugin_file_test_");
};

TEST_F(sim_plugin_file_test, the_built_plugin_cut_short_anywhere_is_refused_with_its_sizes) {
  const std::string whole = qm_test::ReadFile(QM_PLUGIN_PATH);
  const std::string size = std::to_string(whole.size());
  for (const std::size_t kept : {std::size_t{50000}, whole.size() / 2, whole.size() - 1}) {
    SCOPED_TRACE(kept);
    EXPECT_EQ(Refusal(whole.substr(0, kept)), "the file is cut short (" + std::to_string(kept) +
                                                  " of " + size + " bytes); copy it again");
  }
  // Shorter than its ELF header.
  EXPECT_EQ(Refusal(whole.substr(0, 20)), "the file is cut short (20 of 64 bytes); copy it again");
}

TEST_F(sim_plugin_file_test, a_file_that_is_no_plugin_of_this_machine_is_refused) {
  const std::string good = Elf(4096, 0, 4096);
  const struct {
    const char* label;
    std::string bytes;
    std::string refusal;
  } cases[] = {
      {"empty", "", "the file is empty (0 bytes); copy it again"},
      {"text", "not a shared object", "the file is not a shared library (19 bytes, no ELF header)"},
      {"the magic alone",
       "\x7f"
       "ELF",
       "the file is cut short (4 of 64 bytes); copy it again"},
      {"three bytes of the magic",
       "\x7f"
       "EL",
       "the file is not a shared library (3 bytes, no ELF header)"},
      {"32-bit", std::string(good).replace(4, 1, "\1"),
       "the file is a library for another machine; this server loads 64-bit x86-64 libraries"},
      {"big-endian", std::string(good).replace(5, 1, "\2"),
       "the file is a library for another machine; this server loads 64-bit x86-64 libraries"},
      {"AArch64", std::string(good).replace(18, 1, "\xb7"),
       "the file is a library for another machine; this server loads 64-bit x86-64 libraries"},
      {"an executable", std::string(good).replace(16, 1, "\2"),
       "the file is not a shared library (ELF type 2)"},
      {"odd program header size", std::string(good).replace(54, 1, "\60"),
       "the file is damaged (its program headers); copy it again"},
      {"program headers past the end of numbers",
       std::string(good).replace(32, 8, std::string(8, '\xff')),
       "the file is damaged (its program headers); copy it again"},
      {"section headers past the end of numbers", Elf(4096, 0, 4096, UINT64_MAX - 10, 2),
       "the file is damaged (its section headers); copy it again"},
      {"a segment past the end of numbers", Elf(4096, UINT64_MAX - 10, 100),
       "the file is damaged (its loaded segments); copy it again"},
      {"a segment ending at the end of numbers", Elf(4096, UINT64_MAX - 100, 100),
       "the file is cut short (4096 of 18446744073709551615 bytes); copy it again"},
      // Exactly as long as it must be passes this check and goes on to the system's own.
      {"a segment ending one byte after the file", Elf(4096, 96, 4001),
       "the file is cut short (4096 of 4097 bytes); copy it again"},
      {"section headers ending one byte after the file", Elf(4096, 0, 4096, 4096 - 127, 2),
       "the file is cut short (4096 of 4097 bytes); copy it again"},
      {"program headers ending after the file", Elf(4096, 0, 100).substr(0, 100),
       "the file is cut short (100 of 120 bytes); copy it again"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Refusal(c.bytes), c.refusal);
  }
}

// What passes the check is the system loader's to judge: its own refusal, with its own text.
TEST_F(sim_plugin_file_test, a_whole_file_goes_on_to_the_system_loader) {
  // With section headers or none (offset 0, whatever their count says).
  for (const std::string& bytes :
       {Elf(4096, 0, 4096), Elf(4096, 0, 4096, 4096 - 128, 2), Elf(4096, 0, 4096, 0, 100)}) {
    const std::string refusal = Refusal(bytes);
    EXPECT_FALSE(refusal.starts_with("the file is")) << refusal;
    EXPECT_NE(refusal.find("Plugin.so"), std::string::npos) << refusal;
  }
  // A file that is not there is the system loader's to name.
  std::string error;
  EXPECT_EQ(sim::OpenSharedLibrary(dir_ / "Missing.so", error), nullptr);
  EXPECT_EQ(error, (dir_ / "Missing.so").string() +
                       ": cannot open shared object file: No such file or directory");
}

}  // namespace
