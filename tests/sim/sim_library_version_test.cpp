// The version the host reads from a Linux library's ELF note, without loading it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>

#include "project_version.h"
#include "sim/host/shared_library.h"
#include "support/elf_file.h"
#include "support/server_process.h"

namespace {

namespace fs = std::filesystem;

using qm_test::elf::kHeader;
using qm_test::elf::kSegment;
using qm_test::elf::Put;

// One note: its header, then its name and text, each padded to 4 bytes.
std::string Note(const std::string& name, std::uint32_t type, const std::string& text) {
  std::string note(12, '\0');
  Put<std::uint32_t>(note, 0, static_cast<std::uint32_t>(name.size()));
  Put<std::uint32_t>(note, 4, static_cast<std::uint32_t>(text.size()));
  Put<std::uint32_t>(note, 8, type);
  note += name + std::string((4 - name.size() % 4) % 4, '\0');
  note += text + std::string((4 - text.size() % 4) % 4, '\0');
  return note;
}

// A 64-bit little-endian ELF file with one PT_LOAD header and one PT_NOTE header over `notes`
// (the first header when `note_first`), whose size in the header is `notes_size` (that of `notes`
// when negative).
std::string ElfWithNotes(const std::string& notes, long long notes_size = -1,
                         bool note_first = false) {
  std::string elf = qm_test::elf::SharedObject(kHeader + 2 * kSegment, 2);
  Put<std::uint32_t>(elf, 20, 1);  // the file's version
  const std::size_t load = note_first ? kHeader + kSegment : kHeader;
  Put<std::uint32_t>(elf, load, 1);  // PT_LOAD, empty
  const std::size_t note = note_first ? kHeader : kHeader + kSegment;
  Put<std::uint32_t>(elf, note, 4);  // PT_NOTE
  Put<std::uint64_t>(elf, note + 8, elf.size());
  Put<std::uint64_t>(elf, note + 32,
                     notes_size < 0 ? notes.size() : static_cast<std::uint64_t>(notes_size));
  return elf + notes;
}

class sim_library_version_test : public testing::Test {
 protected:
  void TearDown() override { fs::remove_all(dir_); }

  std::string VersionOf(const std::string& bytes) {
    const fs::path file = dir_ / "Plugin.so";
    qm_test::WriteFile(file, bytes);
    return sim::SharedLibraryVersion(file);
  }

  fs::path dir_ = qm_test::MakeTempDir("sim_library_version_test_");
};

TEST_F(sim_library_version_test, the_built_plugin_carries_the_project_version) {
  EXPECT_EQ(sim::SharedLibraryVersion(QM_PLUGIN_PATH), qm::kProjectVersion);
  // A library the build gave no version: none, and no error.
  EXPECT_EQ(sim::SharedLibraryVersion(QM_FORGETFUL_PLUGIN_PATH), "");
  EXPECT_EQ(sim::SharedLibraryVersion(dir_ / "missing.so"), "");
}

TEST_F(sim_library_version_test, the_note_is_found_among_others_and_checked) {
  const std::string owner("ArkApi\0", 7);
  const struct {
    const char* label;
    std::string notes;
    std::string version;
  } cases[] = {
      {"the note alone", Note(owner, 1, std::string("2.5.1\0", 6)), "2.5.1"},
      {"after another owner's note",
       Note(std::string("GNU\0", 4), 3, "0123456789abcdef") +
           Note(owner, 1, std::string("3.0\0", 4)),
       "3.0"},
      {"after a note of another type",
       Note(owner, 2, std::string("9.9\0", 4)) + Note(owner, 1, std::string("1.2\0", 4)), "1.2"},
      {"an owner that only starts the same", Note(std::string("ArkApiX\0", 8), 1, "1.0"), ""},
      {"an owner without its zero", Note("ArkApi", 1, std::string("1.0\0", 4)), ""},
      {"a version without its zero", Note(owner, 1, "1.0.0"), ""},
      {"an empty version", Note(owner, 1, std::string("\0", 1)), ""},
      {"a version with a blank", Note(owner, 1, std::string("1 0\0", 4)), ""},
      {"a version with a control byte", Note(owner, 1, std::string("1\x01\0", 3)), ""},
      {"a version beyond ASCII", Note(owner, 1, std::string("1\x80\0", 3)), ""},
      // Printable ASCII runs from '!' to '~', both kept; DEL is none.
      {"a version with a tilde and a bang", Note(owner, 1, std::string("1.0~rc!\0", 8)), "1.0~rc!"},
      {"a version with DEL", Note(owner, 1, std::string("1\x7f\0", 3)), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(VersionOf(ElfWithNotes(c.notes)), c.version);
  }
}

TEST_F(sim_library_version_test, a_damaged_file_has_no_version) {
  const std::string note = Note(std::string("ArkApi\0", 7), 1, std::string("2.5.1\0", 6));
  const std::string good = ElfWithNotes(note);
  ASSERT_EQ(VersionOf(good), "2.5.1");
  EXPECT_EQ(VersionOf(ElfWithNotes(note, -1, true)), "2.5.1");
  // The note's text runs past the end of its segment.
  EXPECT_EQ(VersionOf(ElfWithNotes(note, static_cast<long long>(note.size()) - 4)), "");
  // Its name does.
  EXPECT_EQ(VersionOf(ElfWithNotes(note, 16)), "");
  // The file ends inside the notes.
  EXPECT_EQ(VersionOf(good.substr(0, good.size() - 4)), "");
  // A segment of notes as large as a plugin's may be, and one too large for any plugin.
  EXPECT_EQ(VersionOf(ElfWithNotes(note + std::string(64 * 1024 - note.size(), '\0'))), "2.5.1");
  EXPECT_EQ(VersionOf(ElfWithNotes(note + std::string(64 * 1024, '\0'))), "");
  for (const auto& [label, at, byte] : {std::tuple{"not ELF", 1, 'X'},
                                        {"32-bit", 4, '\1'},
                                        {"big-endian", 5, '\2'},
                                        {"odd header size", 54, '\60'},
                                        {"too many headers", 57, '\1'}}) {
    SCOPED_TRACE(label);
    std::string damaged = good;
    damaged[static_cast<std::size_t>(at)] = byte;
    EXPECT_EQ(VersionOf(damaged), "");
  }
  EXPECT_EQ(VersionOf("not a library"), "");
}

}  // namespace
