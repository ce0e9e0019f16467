// x86-64 hooks: an endbr64 stays at the entry, the room holds NOP forms, the jump is indirect
// through an 8-byte target stored right after it.
#include "sim/host/machine_code.h"

#include <array>
#include <cstring>

namespace sim {
namespace {

constexpr std::uint8_t kNop = 0x90;
constexpr std::array<std::uint8_t, 4> kEndbr64{0xF3, 0x0F, 0x1E, 0xFA};
// jmp qword ptr [rip+0], followed by the 8-byte target.
constexpr std::array<std::uint8_t, 6> kJumpIndirect{0xFF, 0x25, 0x00, 0x00, 0x00, 0x00};
static_assert(kJumpIndirect.size() + sizeof(std::uint64_t) <= kPatchRoom);

}  // namespace

std::uint8_t* PatchRoomOf(void* function) {
  auto* entry = static_cast<std::uint8_t*>(function);
  if (std::memcmp(entry, kEndbr64.data(), kEndbr64.size()) == 0) return entry + kEndbr64.size();
  return entry;
}

bool IsNopRoom(std::span<const std::uint8_t> bytes) {
  constexpr std::uint8_t kOperandSize = 0x66;
  constexpr std::uint8_t kSegmentCs = 0x2E;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t op = at;
    while (op < bytes.size() && (bytes[op] == kOperandSize || bytes[op] == kSegmentCs)) ++op;
    if (op < bytes.size() && bytes[op] == kNop) {
      at = op + 1;
      continue;
    }
    // nop r/m: 0F 1F with a ModRM whose reg field is 0, then its SIB and displacement.
    if (op + 2 >= bytes.size() || bytes[op] != 0x0F || bytes[op + 1] != 0x1F) return false;
    const std::uint8_t modrm = bytes[op + 2];
    const unsigned mod = modrm >> 6;
    const unsigned reg = (modrm >> 3) & 7u;
    const unsigned rm = modrm & 7u;
    if (reg != 0) return false;
    std::size_t length = 3;
    bool sib_base_disp32 = false;
    if (mod != 3 && rm == 4) {
      if (op + 3 >= bytes.size()) return false;
      sib_base_disp32 = mod == 0 && (bytes[op + 3] & 7u) == 5;
      ++length;
    }
    if (mod == 1) length += 1;
    if (mod == 2 || (mod == 0 && rm == 5) || sib_base_disp32) length += 4;
    at = op + length;
  }
  return at == bytes.size();
}

std::vector<std::uint8_t> JumpTo(void* detour) {
  std::vector<std::uint8_t> code(kPatchRoom, kNop);
  std::memcpy(code.data(), kJumpIndirect.data(), kJumpIndirect.size());
  const auto target = reinterpret_cast<std::uint64_t>(detour);
  std::memcpy(code.data() + kJumpIndirect.size(), &target, sizeof target);
  return code;
}

}  // namespace sim
