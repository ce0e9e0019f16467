// Peak memory and time of reading levels.json files of every size and shape, each read in a process
// of its own.
//
// Every case is read with ReadConfigFileAt in a forked child, which reports the growth of its
// peak resident size (getrusage) over the read and the read's time. Side by side in the same run
// the sample levels.json is read the same way; its growth is the baseline. Goals, checked after
// the run (exit status 1 when one is missed):
//  - no case raises the peak by more than 64 MiB over the sample's read;
//  - every 1 GiB input, as a file or through a pipe, is refused in under 250 ms.
// Inputs within the bounds are at the largest size the reader accepts, in the shapes that cost
// the most memory per byte. The 1 GiB files are written to the temporary directory one at a time
// and removed after their case.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config_reader.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kGibibyte = std::uintmax_t{1} << 30;
constexpr double kMemoryGoalMiB = 64.0;
constexpr double kRefusalGoalSeconds = 0.25;
const std::string kSample = R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150})";

// What a child reports about its read.
struct ChildReport {
  long peak_before_kib = 0;
  long peak_after_kib = 0;
  std::int64_t nanoseconds = 0;
  bool failed = false;
  char text[160] = {};
};

struct Measurement {
  double growth_mib = 0;  // growth of the child's peak over the read
  double seconds = 0;
  bool failed = false;
  std::string text;
};

long PeakKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "config_reader_bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

// Reads `path` in a child. `feed`, when given, runs in this process meanwhile (a pipe's writer).
Measurement MeasureRead(const fs::path& path, const std::function<void()>& feed = {}) {
  int report[2];
  if (pipe(report) != 0) Fail("pipe");
  const pid_t child = fork();
  if (child < 0) Fail("fork");
  if (child == 0) {
    close(report[0]);
    ChildReport out;
    out.peak_before_kib = PeakKib();
    const auto start = std::chrono::steady_clock::now();
    try {
      nlohmann::json document;
      Quillomarvence::ReadConfigFileAt(path.string(), document);
    } catch (const std::exception& e) {
      out.failed = true;
      std::snprintf(out.text, sizeof out.text, "%s", e.what());
    }
    out.nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    out.peak_after_kib = PeakKib();
    const bool sent = write(report[1], &out, sizeof out) == static_cast<ssize_t>(sizeof out);
    _exit(sent ? 0 : 1);
  }
  close(report[1]);
  if (feed) feed();
  ChildReport in;
  const bool received = read(report[0], &in, sizeof in) == static_cast<ssize_t>(sizeof in);
  close(report[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child) Fail("waitpid");
  if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "config_reader_bench: the reading child died (status %d)\n", status);
    std::exit(2);
  }
  return {static_cast<double>(in.peak_after_kib - in.peak_before_kib) / 1024.0,
          static_cast<double>(in.nanoseconds) * 1e-9, in.failed, in.text};
}

fs::path ScratchFile(const char* name) {
  return fs::temp_directory_path() /
         (std::string("qm-config-bench-") + std::to_string(getpid()) + "-" + name);
}

// Writes `head`, then `filler` up to `size` bytes in all, in blocks.
void WriteFile(const fs::path& path, const std::string& head, char filler, std::uintmax_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << head;
  const std::string block(1 << 20, filler);
  for (std::uintmax_t left = size - head.size(); left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uintmax_t>(left, block.size()));
    out.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
  if (!out) Fail("writing " + path.string());
}

// Writes `head`, then `filler` up to `size` bytes, into the FIFO at `path` until the reader leaves.
void FeedFifo(const fs::path& path, const std::string& head, char filler, std::uintmax_t size) {
  const int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) Fail("opening the pipe");
  // Writes all of `bytes`; false once the reader has stopped (EPIPE).
  auto send = [fd](const char* bytes, std::size_t count) {
    while (count > 0) {
      const ssize_t written = write(fd, bytes, count);
      if (written < 0) return false;
      bytes += written;
      count -= static_cast<std::size_t>(written);
    }
    return true;
  };
  const std::string block(1 << 16, filler);
  bool open_end = send(head.data(), head.size());
  for (std::uintmax_t left = size - head.size(); open_end && left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uintmax_t>(left, block.size()));
    open_end = send(block.data(), n);
    left -= n;
  }
  close(fd);
}

// A text of at most `size` bytes: `open`, then `item` joined by commas as often as fits, then
// `close`.
std::string Repeated(const std::string& open, const std::string& item, const std::string& close,
                     std::size_t size) {
  std::string text = open;
  const std::size_t count = (size - open.size() - close.size() + 1) / (item.size() + 1);
  text.reserve(size);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += item;
  }
  return text + close;
}

// An object of distinct keys "0", "1", ... each holding 0, at most `size` bytes.
std::string ManyKeys(std::size_t size) {
  std::string text = "{";
  for (std::size_t i = 0;; ++i) {
    std::string member = (i > 0 ? ",\"" : "\"") + std::to_string(i) + "\":0";
    if (text.size() + member.size() + 1 > size) break;
    text += member;
  }
  return text + "}";
}

struct Goal {
  std::string name;
  Measurement measured;
  bool gibibyte;
};

Measurement g_sample;
std::vector<Goal> g_results;

void Report(benchmark::State& state, const char* name, const Measurement& m, bool gibibyte) {
  state.counters["peak_MiB_over_sample"] = m.growth_mib - g_sample.growth_mib;
  state.counters["time_vs_sample"] = m.seconds / g_sample.seconds;
  state.counters["refused"] = m.failed ? 1 : 0;
  state.SetLabel(m.failed ? m.text.substr(0, 60) : "read");
  g_results.push_back({name, m, gibibyte});
}

// A regular file made by `make`, read as the plugin reads it.
void BM_File(benchmark::State& state, const char* name, std::function<void(const fs::path&)> make,
             bool gibibyte) {
  const fs::path path = ScratchFile(name);
  make(path);
  Measurement worst;
  for (auto _ : state) {
    const Measurement m = MeasureRead(path);
    if (m.growth_mib >= worst.growth_mib) worst = m;
    state.SetIterationTime(m.seconds);
  }
  fs::remove(path);
  Report(state, name, worst, gibibyte);
}

// 1 GiB through a pipe, which has no size to check before reading.
void BM_Pipe(benchmark::State& state, const char* name, std::string head, char filler) {
  const fs::path path = ScratchFile(name);
  if (mkfifo(path.c_str(), 0600) != 0) Fail("mkfifo");
  Measurement worst;
  for (auto _ : state) {
    const Measurement m = MeasureRead(path, [&] { FeedFifo(path, head, filler, kGibibyte); });
    if (m.growth_mib >= worst.growth_mib) worst = m;
    state.SetIterationTime(m.seconds);
  }
  fs::remove(path);
  Report(state, name, worst, true);
}

auto Text(std::string text) {
  return
      [text = std::move(text)](const fs::path& path) { WriteFile(path, text, ' ', text.size()); };
}

auto Filled(std::string head, char filler, std::uintmax_t size) {
  return [=](const fs::path& path) { WriteFile(path, head, filler, size); };
}

constexpr std::size_t kBound = Quillomarvence::kMaxConfigBytes;
constexpr std::size_t kDepth = Quillomarvence::kMaxConfigDepth;

#define QM_FILE_CASE(name, make, gibibyte)                \
  BENCHMARK_CAPTURE(BM_File, name, #name, make, gibibyte) \
      ->Iterations(3)                                     \
      ->UseManualTime()                                   \
      ->Unit(benchmark::kMillisecond)

QM_FILE_CASE(gibibyte_of_brackets, Filled("", '[', kGibibyte), true);
QM_FILE_CASE(gibibyte_of_blanks, Filled("", ' ', kGibibyte), true);
QM_FILE_CASE(gibibyte_string_member, Filled(R"({"Note": ")", 'x', kGibibyte), true);
QM_FILE_CASE(largest_empty_arrays, Text(Repeated("[", "[]", "]", kBound)), false);
QM_FILE_CASE(largest_empty_objects, Text(Repeated("[", "{}", "]", kBound)), false);
QM_FILE_CASE(largest_empty_strings, Text(Repeated("[", R"("")", "]", kBound)), false);
QM_FILE_CASE(largest_numbers, Text(Repeated("[", "0", "]", kBound)), false);
QM_FILE_CASE(largest_object_of_keys, Text(ManyKeys(kBound)), false);
QM_FILE_CASE(largest_string, Text(R"({"Note": ")" + std::string(kBound - 12, 'x') + R"("})"),
             false);
QM_FILE_CASE(deepest_then_wide,
             Text(Repeated(std::string(kDepth, '['), "0", std::string(kDepth, ']'), kBound)),
             false);
// A syntax error after a megabyte of line ends: the library's message quotes them all, escaped.
QM_FILE_CASE(largest_line_ends_then_a_stray_byte,
             Filled(std::string(kBound - 1, '\n') + "x", '\n', kBound), false);

#define QM_PIPE_CASE(name, head, filler)                \
  BENCHMARK_CAPTURE(BM_Pipe, name, #name, head, filler) \
      ->Iterations(3)                                   \
      ->UseManualTime()                                 \
      ->Unit(benchmark::kMillisecond)

QM_PIPE_CASE(pipe_gibibyte_of_brackets, "", '[');
QM_PIPE_CASE(pipe_gibibyte_of_blanks, "", ' ');
QM_PIPE_CASE(pipe_gibibyte_string_member, R"({"Note": ")", 'x');

}  // namespace

int main(int argc, char** argv) {
  // A pipe's reader leaves early; its writer sees EPIPE instead of a signal.
  signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

  const fs::path sample = ScratchFile("sample");
  WriteFile(sample, kSample, ' ', kSample.size());
  g_sample = MeasureRead(sample);
  for (int i = 0; i < 4; ++i) {
    const Measurement again = MeasureRead(sample);
    g_sample.growth_mib = std::max(g_sample.growth_mib, again.growth_mib);
    g_sample.seconds = std::min(g_sample.seconds, again.seconds);
  }
  fs::remove(sample);
  if (g_sample.failed) {
    std::fprintf(stderr, "config_reader_bench: the sample did not read: %s\n",
                 g_sample.text.c_str());
    return 2;
  }
  std::printf("sample levels.json: peak +%.2f MiB, %.1f us\n", g_sample.growth_mib,
              g_sample.seconds * 1e6);

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  bool met = true;
  for (const Goal& goal : g_results) {
    const double over = goal.measured.growth_mib - g_sample.growth_mib;
    const bool memory_ok = over <= kMemoryGoalMiB;
    const bool refusal_ok =
        !goal.gibibyte || (goal.measured.failed && goal.measured.seconds < kRefusalGoalSeconds);
    met = met && memory_ok && refusal_ok;
    std::printf("%-4s %-38s peak +%7.2f MiB over the sample (goal %.0f)  %9.3f ms  %s\n",
                memory_ok && refusal_ok ? "ok" : "MISS", goal.name.c_str(), over, kMemoryGoalMiB,
                goal.measured.seconds * 1e3,
                goal.measured.failed ? goal.measured.text.c_str() : "read");
  }
  std::printf(met ? "config_reader_bench: every goal met\n"
                  : "config_reader_bench: goals missed\n");
  return met ? 0 : 1;
}
