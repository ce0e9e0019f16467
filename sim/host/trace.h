// The host's trace: one line per host operation a plugin calls, for --trace and for tests.
#pragma once

#include <ostream>
#include <string_view>

namespace sim {

// Where trace lines go; null (the default) turns tracing off. The stream must outlive its use.
void SetTraceStream(std::ostream* stream);

// Writes `line` and a line feed to the trace stream, if any, and flushes it.
void Trace(std::string_view line);

}  // namespace sim
