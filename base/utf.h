// UTF-8 <-> UTF-16 and the small text helpers server-sim and level-preview share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-8 to UTF-16. Each byte that does not start a valid sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// The offset of the first byte of `text` that does not start a well-formed UTF-8 character (no
// overlong forms, no surrogates, nothing above U+10FFFF; a character cut off by the end of `text`
// is not well-formed); npos when there is none.
std::size_t FirstInvalidUtf8(std::string_view text);

// True when `text` is well-formed UTF-8: FirstInvalidUtf8 finds nothing.
bool IsValidUtf8(std::string_view text);

// `text` with the ASCII capitals made small; every other byte as it is.
std::string AsciiLower(std::string_view text);

// The longest start of well-formed UTF-8 `text` that is at most `max_bytes` long and does not
// end inside a character.
std::string_view Utf8Prefix(std::string_view text, std::size_t max_bytes);

}  // namespace base
