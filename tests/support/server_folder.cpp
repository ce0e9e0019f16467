// Server folders for tests: a temporary tree with the plugin in place and levels.json on request.
// Portable: the in-process tests use it on every system.
#include "support/server_process.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace qm_test {
namespace fs = std::filesystem;

namespace {

// An environment variable's value, empty when it is unset.
std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

fs::path PathFromUtf8(const std::string& text) {
  std::u8string utf8;
  for (const char c : text) utf8.push_back(static_cast<char8_t>(c));
  return fs::path(utf8);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::set<std::string> NamesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

std::string WithLf(const std::string& text) {
  std::string lf;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lf.push_back(text[i]);
  }
  return lf;
}

fs::path MakeTempDir(const std::string& prefix) {
  // create_directory reports whether it made the folder, so a name already taken is never reused.
  std::random_device seed;
  std::mt19937_64 names(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = fs::temp_directory_path() / (prefix + std::to_string(names()));
    if (fs::create_directory(candidate)) return candidate;
  }
  throw std::runtime_error("cannot create a temporary folder " + prefix + "...");
}

std::string PluginUnderTest() {
  const std::string chosen = FromEnvironment("QM_TEST_PLUGIN");
  return chosen.empty() ? QM_PLUGIN_PATH : chosen;
}

std::string LevelPreviewUnderTest(const std::string& built) {
  const std::string chosen = FromEnvironment("QM_TEST_LEVEL_PREVIEW");
  return chosen.empty() ? built : chosen;
}

std::vector<std::string> EmulatedCommand(const std::string& program) {
  std::vector<std::string> argv;
  std::string emulator = FromEnvironment("QM_TEST_EMULATOR");
  // A list as CMake writes one: the program and its arguments separated by ';'.
  for (std::size_t start = 0; !emulator.empty() && start <= emulator.size();) {
    const std::size_t end = std::min(emulator.find(';', start), emulator.size());
    if (end > start) argv.push_back(emulator.substr(start, end - start));
    start = end + 1;
  }
  argv.push_back(program);
  return argv;
}

std::vector<std::string> ServerCommand() {
  const std::string server = FromEnvironment("QM_TEST_SERVER_SIM");
  return EmulatedCommand(server.empty() ? QM_SERVER_SIM : server);
}

std::vector<std::string> ServerRun::out_lines() const {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

ServerFolder::ServerFolder(Contents contents, const std::string& name)
    : removed_(MakeTempDir("qm-server-")),
      root_(name.empty() ? removed_ : removed_ / PathFromUtf8(name)) {
  fs::create_directories(plugin_dir());
  if (contents != kWithPlugin) return;
  // The library keeps its own extension: .so for a Linux server, .dll for a Windows one.
  const fs::path plugin = PluginUnderTest();
  fs::copy_file(plugin, plugin_dir() / ("Quillomarvence" + plugin.extension().string()));
}

ServerFolder::~ServerFolder() {
  std::error_code ignored;
  fs::remove_all(removed_, ignored);
}

fs::path ServerFolder::plugin_dir() const {
  return root_ / "ArkApi" / "Plugins" / "Quillomarvence";
}

fs::path ServerFolder::config_path() const { return plugin_dir() / "levels.json"; }

void ServerFolder::write_config(const std::string& bytes) const { WriteFile(config_path(), bytes); }

void ServerFolder::remove_config() const { fs::remove(config_path()); }

std::string ServerFolder::server_log() const { return ReadFile(root_ / "logs" / "server.log"); }

}  // namespace qm_test
