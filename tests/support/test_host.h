// A fresh stand-in host with the game published to it: what every in-process test runs against.
#pragma once

#include "sim/game/game_symbols.h"
#include "sim/host/host.h"

namespace qm_test {

// Current from construction to destruction; takes everything it was given down again.
class TestHost : public sim::Host {
 public:
  TestHost() { sim::PublishGame(*this); }
};

}  // namespace qm_test
