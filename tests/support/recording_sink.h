// A log sink for tests: records every line it is handed and counts its flushes.
#pragma once

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

namespace qm_test {

class RecordingSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  int flushes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return flushes_;
  }
  // How often anyone replaced this sink's pattern or formatter.
  int formatter_changes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return formatter_changes_;
  }
  // Makes every later write throw, as a sink whose device failed would.
  void fail_writes(bool fail) {
    std::lock_guard<std::mutex> lock(mutex_);
    fail_ = fail;
  }

 protected:
  // The message is the finished line; the sink adds nothing to it.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (fail_) throw std::runtime_error("sink write failed");
    lines_.emplace_back(msg.payload.data(), msg.payload.size());
  }
  void flush_() override { ++flushes_; }
  void set_pattern_(const std::string& pattern) override {
    ++formatter_changes_;
    base_sink::set_pattern_(pattern);
  }
  void set_formatter_(std::unique_ptr<spdlog::formatter> formatter) override {
    ++formatter_changes_;
    base_sink::set_formatter_(std::move(formatter));
  }

 private:
  std::vector<std::string> lines_;
  int flushes_ = 0;
  int formatter_changes_ = 0;
  bool fail_ = false;
};

}  // namespace qm_test
