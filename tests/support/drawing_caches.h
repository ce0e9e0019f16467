// Frees the font caches of the pictures a test program drew, once all its tests are done, so a
// leak check sees only what the tests themselves left behind.
#pragma once

#include <gtest/gtest.h>

#include "tools/level_preview/picture/plot.h"

namespace qm_test {

class DrawingCaches : public testing::Environment {
 public:
  void TearDown() override { level_preview::ReleaseDrawingCaches(); }
};

// Registers DrawingCaches for the test program that includes this header.
inline testing::Environment* const kDrawingCaches =
    testing::AddGlobalTestEnvironment(new DrawingCaches);

}  // namespace qm_test
