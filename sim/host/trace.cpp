// The trace stream.
#include "sim/host/trace.h"

#include <atomic>

namespace sim {
namespace {

std::atomic<std::ostream*> trace_stream{nullptr};

}  // namespace

void SetTraceStream(std::ostream* stream) { trace_stream.store(stream); }

void Trace(std::string_view line) {
  // Loaded once, so the null check, the write and the flush share one pointer even if
  // SetTraceStream runs meanwhile.
  std::ostream* stream = trace_stream.load();
  if (stream == nullptr) return;
  *stream << line << '\n';
  stream->flush();
}

}  // namespace sim
