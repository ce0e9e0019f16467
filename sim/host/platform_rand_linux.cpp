// Platform::Rand: the server platform's C runtime generator, a 32-bit linear congruential
// generator whose state lives per thread in the host, so reloading a plugin does not restart it.
#include "host/host_extensions.h"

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
  // Unsigned arithmetic wraps modulo 2^32, as the runtime's does.
  rand_state = rand_state * 214013u + 2531011u;
  return static_cast<int>((rand_state >> 16) & 0x7FFFu);
}

}  // namespace Platform

namespace sim {

std::uint32_t GetRandState() { return rand_state; }

void SetRandState(std::uint32_t state) { rand_state = state; }

}  // namespace sim
