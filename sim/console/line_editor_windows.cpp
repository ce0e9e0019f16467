// The console at a Windows terminal: the prompt, then the console's own line editing and history
// (the Windows console keeps both itself).
#include "sim/console/line_editor.h"

#include <iostream>
#include <string>
#include <utility>

namespace sim {
namespace {

class PromptedInput final : public ConsoleInput {
 public:
  explicit PromptedInput(std::string prompt)
      : prompt_(std::move(prompt)), plain_(OpenPlainInput()) {}

  LineRead Read(std::string& line) override {
    std::cout << prompt_ << std::flush;
    const LineRead read = plain_->Read(line);
    if (read == LineRead::kEnd) std::cout << std::endl;
    return read;
  }

 private:
  std::string prompt_;
  std::unique_ptr<ConsoleInput> plain_;
};

}  // namespace

std::unique_ptr<ConsoleInput> OpenLineEditor(const std::string& prompt, CommandNames) {
  return std::make_unique<PromptedInput>(prompt);
}

}  // namespace sim
