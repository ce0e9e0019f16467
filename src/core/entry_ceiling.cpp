// The pass over a creature's level-weight entries.
#include "core/entry_ceiling.h"

#include "core/base_level_adjustment.h"

// The vector pass over the entries needs SSE2, which every x86-64 processor has; elsewhere the
// scalar pass does the whole list. This is the one place that tells the two apart.
#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#define QM_ENTRY_CEILING_SSE2 1
#else
#define QM_ENTRY_CEILING_SSE2 0
#endif

namespace Quillomarvence {
namespace {

constexpr float kTwoPow31 = 2147483648.0f;

// The ceiling's rule itself, entry by entry: an upper bound raises the ceiling when it compares
// greater, and the ceiling becomes its truncation (INT32_MIN from 2^31 up).
std::int32_t SequentialCeiling(const FDinoBaseLevelWeightEntry* entries, std::int32_t count) {
  std::int32_t ceiling = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const float upper = entries[i].BaseLevelMaxRange;
    if (upper > static_cast<float>(ceiling)) ceiling = TruncateToInt32(upper);
  }
  return ceiling;
}

// `upper > largest ? upper : largest`: a NaN upper bound leaves `largest` as it is (maxss).
inline float RaiseLargest(float largest, float upper) { return upper > largest ? upper : largest; }

#if QM_ENTRY_CEILING_SSE2
// The largest of 0 and the upper bounds of the first 4 * `blocks` entries, NaN skipped. Four
// entries are three vectors of four floats; their upper bounds sit in lane 2 of the first, lane 1
// of the second, lanes 0 and 3 of the third. Each of the three vector positions keeps lane-wise
// maxima, in two sets to shorten the dependency chains; the lanes of weights and lower bounds are
// dropped at the end.
float LargestUpperBoundOfBlocks(const FDinoBaseLevelWeightEntry* entries, std::int32_t blocks) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(entries);
  const auto load = [&bytes](int offset) {
    return _mm_loadu_ps(reinterpret_cast<const float*>(bytes + offset));
  };
  // _mm_max_ps(x, acc) keeps acc in a lane where x is NaN, so the maxima never become NaN. That
  // order leaves the result in x's register; with two steps per turn the second load can go
  // straight into the maximum's own register, and the loop needs no register copies.
  __m128 a0 = _mm_setzero_ps();
  __m128 a1 = _mm_setzero_ps();
  __m128 a2 = _mm_setzero_ps();
  __m128 b0 = _mm_setzero_ps();
  __m128 b1 = _mm_setzero_ps();
  __m128 b2 = _mm_setzero_ps();
  std::int32_t left = blocks;
  for (; left >= 4; left -= 4, bytes += 192) {
    a0 = _mm_max_ps(load(48), _mm_max_ps(load(0), a0));
    a1 = _mm_max_ps(load(64), _mm_max_ps(load(16), a1));
    a2 = _mm_max_ps(load(80), _mm_max_ps(load(32), a2));
    b0 = _mm_max_ps(load(144), _mm_max_ps(load(96), b0));
    b1 = _mm_max_ps(load(160), _mm_max_ps(load(112), b1));
    b2 = _mm_max_ps(load(176), _mm_max_ps(load(128), b2));
  }
  for (; left > 0; --left, bytes += 48) {
    a0 = _mm_max_ps(load(0), a0);
    a1 = _mm_max_ps(load(16), a1);
    a2 = _mm_max_ps(load(32), a2);
  }
  const __m128 lane2 = _mm_castsi128_ps(_mm_set_epi32(0, -1, 0, 0));
  const __m128 lane1 = _mm_castsi128_ps(_mm_set_epi32(0, 0, -1, 0));
  const __m128 lanes03 = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, -1));
  __m128 m =
      _mm_max_ps(_mm_and_ps(_mm_max_ps(a0, b0), lane2), _mm_and_ps(_mm_max_ps(a1, b1), lane1));
  m = _mm_max_ps(m, _mm_and_ps(_mm_max_ps(a2, b2), lanes03));
  m = _mm_max_ps(m, _mm_movehl_ps(m, m));
  m = _mm_max_ss(m, _mm_shuffle_ps(m, m, 1));
  return _mm_cvtss_f32(m);
}
#endif

}  // namespace

// Below 2^31 the ceiling only grows and converts to float exactly, so an upper bound that raises
// it never truncates below it: the rule's result is the largest upper bound (NaN skipped, at
// least 0) truncated. An upper bound of 2^31 or more, or +infinity, leaves that largest value at
// 2^31 or above; the list then goes to the rule itself, which is exact for the wrap to INT32_MIN
// and for whatever replaces it later.
std::int32_t EntryCeiling(const FDinoBaseLevelWeightEntry* entries, std::int32_t count) {
  float largest = 0.0f;
  std::int32_t i = 0;
#if QM_ENTRY_CEILING_SSE2
  // Short lists stay scalar: the vector pass's fixed cost of combining lanes outweighs them.
  if (count >= 8) {
    largest = LargestUpperBoundOfBlocks(entries, count / 4);
    i = count - count % 4;
  }
#endif
  for (; i < count; ++i) largest = RaiseLargest(largest, entries[i].BaseLevelMaxRange);
  if (largest < kTwoPow31) return static_cast<std::int32_t>(largest);
  return SequentialCeiling(entries, count);
}

}  // namespace Quillomarvence
