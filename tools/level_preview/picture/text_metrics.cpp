// DejaVu Sans's advance widths, as the font (version 2.37) gives them in its horizontal metrics,
// in units of 1/2048 em. tests/level_preview_cairo_test.cpp compares them with cairo's unhinted
// measurements of the installed font.
#include "tools/level_preview/picture/text_metrics.h"

#include <array>
#include <cstdint>

#include "base/utf.h"

namespace level_preview {
namespace {

constexpr double kUnitsPerEm = 2048;

struct Face {
  std::array<std::uint16_t, 95> ascii;  // U+0020 .. U+007E
  std::uint16_t middle_dot;             // U+00B7 '·'
  std::uint16_t right_arrow;            // U+2192 '→'
};

// clang-format off
constexpr Face kBook{{
     651,  821,  942, 1716, 1303, 1946, 1597,  563,  799,  799, 1024, 1716,  651,  739,  651,  690,
    1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303,  690,  690, 1716, 1716, 1716, 1087,
    2048, 1401, 1405, 1430, 1577, 1294, 1178, 1587, 1540,  604,  604, 1343, 1141, 1767, 1532, 1612,
    1235, 1612, 1423, 1300, 1251, 1499, 1401, 2025, 1403, 1251, 1403,  799,  690,  799, 1716, 1024,
    1024, 1255, 1300, 1126, 1300, 1260,  721, 1300, 1298,  569,  569, 1186,  569, 1995, 1298, 1253,
    1300, 1300,  842, 1067,  803, 1298, 1212, 1675, 1212, 1212, 1075, 1303,  690, 1303, 1716,
  }, 651, 1716};

constexpr Face kBold{{
     713,  934, 1067, 1716, 1425, 2052, 1786,  627,  936,  936, 1071, 1716,  778,  850,  778,  748,
    1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425,  819,  819, 1716, 1716, 1716, 1188,
    2048, 1585, 1561, 1503, 1700, 1399, 1399, 1681, 1714,  762,  762, 1587, 1305, 2038, 1714, 1741,
    1501, 1741, 1577, 1475, 1397, 1663, 1585, 2259, 1579, 1483, 1485,  936,  748,  936, 1716, 1024,
    1024, 1382, 1466, 1214, 1466, 1389,  891, 1466, 1458,  702,  702, 1362,  702, 2134, 1458, 1407,
    1466, 1466, 1010, 1219,  979, 1458, 1335, 1892, 1321, 1335, 1192, 1458,  748, 1458, 1716,
  }, 778, 1716};
// clang-format on

std::uint16_t Advance(const Face& face, char32_t c) {
  if (c >= 0x20 && c <= 0x7E) return face.ascii[c - 0x20];
  if (c == U'\u00B7') return face.middle_dot;
  if (c == U'\u2192') return face.right_arrow;
  return face.ascii['0' - 0x20];
}

}  // namespace

double TextAdvance(std::string_view text, double size, bool bold) {
  const Face& face = bold ? kBold : kBook;
  std::uint64_t units = 0;
  // A character beyond U+FFFF counts once, at its first unit.
  for (const char16_t unit : base::Utf8ToUtf16(text)) {
    if (unit < 0xDC00 || unit > 0xDFFF) units += Advance(face, unit);
  }
  return static_cast<double>(units) * size / kUnitsPerEm;
}

}  // namespace level_preview
