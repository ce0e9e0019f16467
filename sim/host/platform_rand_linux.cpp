// Platform::Rand on Linux: the server platform's C runtime generator reproduced by its formula,
// its state per thread in the host, so reloading a plugin does not restart it.
#include "host/host_extensions.h"

#include "sim/host/rand_formula.h"
#include "sim/host/rand_state.h"

namespace {

// Initial-exec: the state sits at a fixed offset from the thread pointer, so a draw reads it
// without calling __tls_get_addr. That holds because this library is linked by the server (and
// by every program that uses it), never only dlopened later.
__attribute__((tls_model("initial-exec"))) thread_local std::uint32_t rand_state =
    sim::kRandInitialState;

}  // namespace

namespace Platform {

int Rand() {
  rand_state = sim::NextRandState(rand_state);
  return sim::RandResult(rand_state);
}

}  // namespace Platform

namespace sim {

void SetRandState(std::uint32_t state) { rand_state = state; }

}  // namespace sim
