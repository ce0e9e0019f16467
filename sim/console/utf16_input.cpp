// UTF-16 pieces to UTF-8 bytes, one piece at a time.
#include "sim/console/utf16_input.h"

#include <utility>

#include "base/utf.h"

namespace sim {

Utf16Input::int_type Utf16Input::underflow() {
  constexpr std::size_t kPiece = 1024;
  while (gptr() == egptr()) {
    if (ended_) return traits_type::eof();
    char16_t units[kPiece];
    const std::size_t count = read_(units, kPiece);
    if (count == 0) {
      ended_ = true;
      // A half character (a high surrogate) held back at the very end is converted alone below,
      // as U+FFFD.
      if (pending_.empty()) return traits_type::eof();
    }
    std::u16string text = std::exchange(pending_, std::u16string());
    text.append(units, units + count);
    if (count > 0 && line_start_ && text.front() == u'\x1A') {
      ended_ = true;
      return traits_type::eof();
    }
    if (count > 0 && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
      pending_.push_back(text.back());
      text.pop_back();
    }
    if (!text.empty()) line_start_ = text.back() == u'\n';
    bytes_ = base::Utf16ToUtf8(text);
    setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
  }
  return traits_type::to_int_type(*gptr());
}

}  // namespace sim
