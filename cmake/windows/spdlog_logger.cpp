// spdlog's out-of-line code, compiled once for the Windows build (spdlog's compiled mode,
// SPDLOG_COMPILED_LIB), in three units so that a module links only the parts it calls: here
// loggers, messages, the pattern formatter and the sinks' base; spdlog_registry.cpp the registry
// of named loggers; spdlog_file_sink.cpp the file sink. Each holds the package's -inl.h files of
// its part and the sink templates the project instantiates.
#ifndef SPDLOG_COMPILED_LIB
#error SPDLOG_COMPILED_LIB must be defined wherever spdlog is used in this build
#endif

#include <spdlog/common-inl.h>
#include <spdlog/details/backtracer-inl.h>
#include <spdlog/details/log_msg-inl.h>
#include <spdlog/details/log_msg_buffer-inl.h>
#include <spdlog/details/null_mutex.h>
#include <spdlog/details/os-inl.h>
#include <spdlog/logger-inl.h>
#include <spdlog/pattern_formatter-inl.h>
#include <spdlog/sinks/base_sink-inl.h>
#include <spdlog/sinks/sink-inl.h>
#include <mutex>

template class SPDLOG_API spdlog::sinks::base_sink<std::mutex>;
template class SPDLOG_API spdlog::sinks::base_sink<spdlog::details::null_mutex>;
