// spdlog's registry of named loggers and its default logger, compiled once for the Windows build
// (see spdlog_logger.cpp).
#ifndef SPDLOG_COMPILED_LIB
#error SPDLOG_COMPILED_LIB must be defined wherever spdlog is used in this build
#endif

// periodic_worker.h takes SPDLOG_API from common.h without including it.
#include <spdlog/common.h>

#include <spdlog/details/periodic_worker-inl.h>
#include <spdlog/details/registry-inl.h>
#include <spdlog/sinks/wincolor_sink-inl.h>
#include <spdlog/spdlog-inl.h>

// The default logger that the registry makes (spdlog's own, unused by the project) writes to the
// console in colour.
template class SPDLOG_API spdlog::sinks::wincolor_sink<spdlog::details::console_mutex>;
template class SPDLOG_API spdlog::sinks::wincolor_stdout_sink<spdlog::details::console_mutex>;
