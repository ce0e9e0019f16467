// Soak of one server-sim process: many plugin unload/load cycles with reloads, parameter lines
// and rolls in between, watching the server's memory, open descriptors and game allocations.
//
//   server-soak [--cycles N] [--samples K]
//
// Exits non-zero when a cycle misbehaves (a failed load, a missing answer, FMemory left
// outstanding, a library left mapped) or when memory or descriptors grow after the warm-up.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/server_process.h"

namespace {

namespace fs = std::filesystem;

struct Sample {
  long cycle = 0;
  long rss_kib = 0;
  long fds = 0;
};

long StatusField(int pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":"))
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  }
  return -1;
}

long OpenDescriptors(int pid) {
  long count = 0;
  std::error_code error;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
       !error && it != end; it.increment(error)) {
    ++count;
  }
  return count;
}

bool Fail(const std::string& what) {
  std::cerr << "server-soak: " << what << "\n";
  return false;
}

// One cycle: unload and load the plugin, reload its file, show the parameters, roll twice.
bool Cycle(qm_test::ServerSession& session) {
  const auto unloaded =
      session.command("plugins.unload Quillomarvence", "host: unloaded Quillomarvence");
  if (unloaded.back() != "host: unloaded Quillomarvence (FMemory outstanding 0)") {
    return Fail("unload left game memory: " + unloaded.back());
  }
  // Each load installs the hook again, and installing checks that the patch room holds exactly
  // the bytes saved before the first install: a restore that was off by one byte fails here.
  session.send("plugins.load Quillomarvence");
  for (std::string line;;) {
    line = session.read_until("host: ").back();
    if (line == "host: loaded Quillomarvence") break;
    if (line.starts_with("host: failed")) return Fail(line);
  }
  if (session.command("Quillomarvence.Reload", "chat ").back() != "chat 0 1 0 1: Reloaded config") {
    return Fail("reload failed");
  }
  if (session.command("Quillomarvence.Params", "chat ").back() !=
      "chat 0 0 1 1: Chance 1; MinLevel 30; MaxLevel 150") {
    return Fail("wrong parameter line");
  }
  const std::string raised = session.command("roll 12 10 75.9 40", "level ").back();
  const long level = std::strtol(raised.c_str() + 6, nullptr, 10);
  if (level < 30 || level > 150) return Fail("roll not raised: " + raised);
  if (session.command("roll 31", "level ").back() != "level 31")
    return Fail("roll at MinLevel changed");
  return true;
}

constexpr const char* kUsage = "usage: server-soak [--cycles N] [--samples K]\n";

// A whole number option value, or -1 when it is not one.
long Count(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  return end == text || *end != '\0' || errno != 0 ? -1 : value;
}

}  // namespace

int main(int argc, char** argv) {
  long cycles = 10'000;
  long samples = 20;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if ((arg == "--cycles" || arg == "--samples") && i + 1 < argc) {
      (arg == "--cycles" ? cycles : samples) = Count(argv[++i]);
    } else {
      std::cerr << "server-soak: unknown option or missing value: " << arg << "\n" << kUsage;
      return 2;
    }
  }
  if (cycles < 10 || samples < 2 || samples > cycles) {
    std::cerr << "server-soak: need at least 10 cycles and from 2 samples to one a cycle\n";
    return 2;
  }

  qm_test::ServerFolder folder;
  folder.write_config(R"({"Chance": 1, "MinLevel": 30, "MaxLevel": 150})");
  qm_test::ServerSession session(folder, {"--trace"});
  session.read_until("host: loaded Quillomarvence");
  const int pid = session.pid();

  std::vector<Sample> taken;
  const long every = cycles / samples;
  for (long cycle = 1; cycle <= cycles; ++cycle) {
    if (!Cycle(session)) {
      std::cerr << "server-soak: cycle " << cycle << " failed\n" << session.err();
      return 1;
    }
    if (cycle % every == 0 || cycle == cycles) {
      taken.push_back({cycle, StatusField(pid, "VmRSS"), OpenDescriptors(pid)});
    }
  }
  const long peak_kib = StatusField(pid, "VmHWM");
  session.send("quit");
  std::vector<std::string> rest;
  const int exit_code = session.finish(&rest);
  const std::string err = session.err();

  std::cout << "cycle      rss KiB   fds\n";
  for (const auto& s : taken) {
    std::cout << std::setw(8) << s.cycle << std::setw(11) << s.rss_kib << std::setw(6) << s.fds
              << "\n";
  }
  // The first sample is the warm-up: allocator pools and the loader's caches have settled there.
  const Sample& warm = taken.front();
  const Sample& last = taken.back();
  std::cout << "cycles " << cycles << ", rss after warm-up " << warm.rss_kib << " KiB, at the end "
            << last.rss_kib << " KiB (growth " << last.rss_kib - warm.rss_kib << " KiB), peak "
            << peak_kib << " KiB, descriptors " << warm.fds << " -> " << last.fds << "\n";

  bool ok = exit_code == 0;
  if (!ok) std::cerr << "server-soak: server-sim exited " << exit_code << "\n";
  if (err.find("still mapped") != std::string::npos)
    ok = Fail("a plugin stayed mapped after unload");
  if (err.find("[error]") != std::string::npos) ok = Fail("errors were logged:\n" + err);
  if (last.fds != warm.fds) ok = Fail("open descriptors changed");
  // Growth that scales with the cycles would show as many KiB here; a page or two of settling
  // is not a leak.
  if (last.rss_kib - warm.rss_kib > 512) ok = Fail("resident memory grew after the warm-up");
  std::cout << (ok ? "soak passed\n" : "soak FAILED\n");
  return ok ? 0 : 1;
}
