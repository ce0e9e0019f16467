// Made-up ELF files, for the tests of what server-sim reads in a plugin file before the system
// loads it: a 64-bit little-endian x86-64 shared object, written field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace qm_test::elf {

constexpr std::size_t kHeader = 64;   // the file header
constexpr std::size_t kSegment = 56;  // one program header

// Writes `value` at `at`, in this machine's byte order (x86-64's, as the files say).
template <typename T>
void Put(std::string& bytes, std::size_t at, T value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

// `size` zero bytes (at least kHeader) that start with a shared object's file header, its
// `segments` program headers right after it; the header's other fields stay 0.
inline std::string SharedObject(std::size_t size, std::uint16_t segments) {
  std::string elf(size, '\0');
  std::memcpy(elf.data(),
              "\x7f"
              "ELF",
              4);
  elf[4] = 2;                            // 64-bit
  elf[5] = 1;                            // little-endian
  elf[6] = 1;                            // version
  Put<std::uint16_t>(elf, 16, 3);        // a shared object
  Put<std::uint16_t>(elf, 18, 62);       // x86-64
  Put<std::uint64_t>(elf, 32, kHeader);  // program headers right after this header
  Put<std::uint16_t>(elf, 52, kHeader);
  Put<std::uint16_t>(elf, 54, kSegment);
  Put<std::uint16_t>(elf, 56, segments);
  return elf;
}

}  // namespace qm_test::elf
