// The pictures' files: what would destroy a file refused up front, the picture's title and marks
// made from the preview, and the PNG and SVG put in place with base's all-or-nothing writer.
#include "tools/level_preview/picture/picture_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/pending_files.h"
#include "base/standard_output.h"
#include "tools/level_preview/picture/plot.h"
#include "tools/level_preview/preview/report.h"

namespace level_preview {
namespace {

std::string EntriesText(const std::vector<FDinoBaseLevelWeightEntry>& entries) {
  if (entries.empty()) return "no entries";
  constexpr std::size_t kListedUpTo = 6;
  if (entries.size() > kListedUpTo) return fmt::format("{} entries", entries.size());
  std::string text = entries.size() == 1 ? "entry" : "entries";
  for (const auto& entry : entries) text += " " + FormatEntry(entry);
  return text;
}

PlotContent MakePlotContent(const Distribution& distribution,
                            const Quillomarvence::LevelParameterSet& params,
                            const std::vector<FDinoBaseLevelWeightEntry>& entries) {
  PlotContent content;
  content.text.title = "Creature base levels before and after the plugin";
  content.text.subtitle = fmt::format(
      "{} · {} · raised {}% · mean level {} → {}", FormatParameters(params), EntriesText(entries),
      FormatShare(distribution.raised, 2), FormatMean(distribution.level_sum_before, 2),
      FormatMean(distribution.level_sum_after, 2));
  content.markers = {{params.MinLevel, fmt::format("MinLevel {}", params.MinLevel), false},
                     {params.MaxLevel, fmt::format("MaxLevel {}", params.MaxLevel), true}};
  content.align_bins_to = params.MinLevel;
  return content;
}

// The FILE that stands for standard output.
constexpr std::string_view kStandardOutputName = "-";

// Whether `name` is a character device (a terminal, the null device), which takes one picture
// after the other. A file or a disk named twice would keep only the last; a pipe's reader would
// see the first one end and leave, the second waiting for a reader.
bool IsCharacterDevice(const std::string& name) {
  struct stat status {};
  return ::stat(name.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

// "PNG" or "SVG" when the last part of `name` ends in that extension, in any letter case.
std::optional<std::string> FormatTheNameSays(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view extension = name.substr(dot + 1);
  for (const std::string_view format : {"PNG", "SVG"}) {
    if (std::equal(extension.begin(), extension.end(), format.begin(), format.end(),
                   [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; }))
      return std::string(format);
  }
  return std::nullopt;
}

}  // namespace

bool IsStandardOutput(const std::optional<std::string>& file) {
  return file && *file == kStandardOutputName;
}

void RefuseDestructiveOutputs(const PictureOptions& options, const std::string& config) {
  if (options.png && !DrawsPng()) {
    throw BadOutput{
        "this build of level-preview draws no PNG (built without cairo); --svg FILE draws the "
        "same picture"};
  }
  if (IsStandardOutput(options.png) && IsStandardOutput(options.svg)) {
    throw BadOutput{"--png - and --svg - are both standard output; name a file for one of them"};
  }
  if (IsStandardOutput(options.png) && base::StandardOutputIsTerminal()) {
    throw BadOutput{
        "--png -: standard output is a terminal, which shows no PNG; send it to a file or a "
        "pipe (--png - > preview.png), or name the file (--png preview.png)"};
  }
  const std::pair<const char*, const std::optional<std::string>*> outputs[] = {
      {"--png", &options.png}, {"--svg", &options.svg}};
  for (const auto& [option, file] : outputs) {
    if (!*file || IsStandardOutput(*file)) continue;
    if (base::SameFile(**file, config)) {
      throw BadOutput{fmt::format("{} {} is the levels.json read ({}); name another file", option,
                                  **file, config)};
    }
    // Renamed over, the file would lose what the program writes there before and after.
    if (const std::optional<std::string> stream = base::StandardStreamOf(**file)) {
      throw BadOutput{fmt::format("{} {} is the file {} is sent to; name another file", option,
                                  **file, *stream)};
    }
  }
  if (options.png && options.svg && !IsStandardOutput(options.png) &&
      !IsStandardOutput(options.svg) && base::SameFile(*options.png, *options.svg) &&
      !IsCharacterDevice(*options.png)) {
    throw BadOutput{fmt::format("--png {} and --svg {} are one file; name two files", *options.png,
                                *options.svg)};
  }
}

void WritePictures(const PictureOptions& options, const Distribution& distribution,
                   const Quillomarvence::LevelParameterSet& params,
                   const std::vector<FDinoBaseLevelWeightEntry>& entries, std::ostream& out,
                   std::ostream& err) {
  if (!options.png && !options.svg) return;
  const PlotContent content = MakePlotContent(distribution, params, entries);
  std::string png;
  std::string svg;
  try {
    if (options.png) png = RenderPlotPng(distribution, content);
    if (options.svg) svg = RenderPlotSvg(distribution, content);
  } catch (const std::runtime_error& error) {
    throw PictureFailure{error.what()};  // the drawing library's reason
  }
  const struct {
    const char* option;
    const char* format;
    const char* article;
    const std::optional<std::string>& file;
    std::string& bytes;
  } pictures[] = {{"--png", "PNG", "a", options.png, png},
                  {"--svg", "SVG", "an", options.svg, svg}};
  try {
    base::PendingFiles files;
    for (const auto& picture : pictures) {
      if (picture.file && !IsStandardOutput(picture.file))
        files.Add(*picture.file, std::move(picture.bytes));
    }
    files.Commit();
  } catch (const base::FileNotWritten& error) {
    throw PictureFailure{error.what()};
  }
  for (const auto& picture : pictures) {
    if (!picture.file || IsStandardOutput(picture.file)) continue;
    const std::optional<std::string> says = FormatTheNameSays(*picture.file);
    if (says && *says != picture.format) {
      err << fmt::format("level-preview: {} {}: the name says {}, the file is {} {}\n",
                         picture.option, *picture.file, *says, picture.article, picture.format);
    }
  }
  for (const auto& picture : pictures) {
    if (IsStandardOutput(picture.file)) base::WriteExactly(out, picture.bytes);
  }
}

}  // namespace level_preview
