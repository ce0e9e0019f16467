// Platform::Rand on Linux: the server platform's C runtime generator reproduced by its formula,
// its state per thread in the host, so reloading a plugin does not restart it.
#include "sim/host/rand_state.h"

#include "sim/host/rand_formula.h"

namespace {

// Initial-exec: the state sits at a fixed offset from the thread pointer, so a draw reads it
// without calling __tls_get_addr. That holds because this code is linked into the program that
// runs the host, never into a library dlopened later.
__attribute__((tls_model("initial-exec"))) thread_local std::uint32_t rand_state =
    sim::kRandInitialState;

}  // namespace

namespace sim {

int PlatformRand() {
  rand_state = NextRandState(rand_state);
  return RandResult(rand_state);
}

void SetRandState(std::uint32_t state) { rand_state = state; }

}  // namespace sim
