// The preview command's flow: levels.json read and applied as the plugin does, the distribution
// computed, the pictures handed to picture/ and the report written.
#include "tools/level_preview/preview/preview_command.h"

#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <ostream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/file_kind.h"
#include "core/config_reader.h"
#include "tools/level_preview/exit_status.h"
#include "tools/level_preview/preview/distribution.h"

namespace level_preview {
namespace {

// A levels.json that the preview does not use; its text is the error line.
struct Unusable {
  std::string text;
};

// levels.json read and applied exactly as the plugin does at start-up and on a reload. Throws
// Unusable, naming the file, the system's reason or the plugin's text, and check.
Quillomarvence::LevelParameterSet ReadParameters(const std::string& path) {
  const std::string explained =
      fmt::format("; \"level-preview check {}\" explains a file the plugin refuses", path);
  if (const std::optional<std::string> kind = base::NotARegularFile(path)) {
    throw Unusable{
        fmt::format("{} is {}, not a regular file; nothing was read{}", path, *kind, explained)};
  }
  try {
    nlohmann::json document;
    Quillomarvence::ReadConfigFileAt(path, document);
    return Quillomarvence::ConvertLevelParameters(document);
  } catch (const Quillomarvence::ConfigOpenError& error) {
    const int reason = error.error_number();
    throw Unusable{fmt::format("cannot open {}{}{} (the plugin: \"{}\"){}", path,
                               reason != 0 ? ": " : "", reason != 0 ? std::strerror(reason) : "",
                               error.what(), explained)};
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    // The text is the one the plugin logs for the same file.
    throw Unusable{
        fmt::format("{}: the plugin cannot use it: {}{}", path, error.what(), explained)};
  }
}

}  // namespace

int RunPreview(const PreviewRequest& request, std::ostream& out, std::ostream& err) {
  try {
    RefuseDestructiveOutputs(request.pictures, request.config);
  } catch (const BadOutput& error) {
    err << "level-preview: " << error.text << '\n';
    return kExitUsage;
  }

  Quillomarvence::LevelParameterSet params;
  try {
    params = ReadParameters(request.config);
  } catch (const Unusable& unusable) {
    err << "level-preview: " << unusable.text << '\n';
    return kExitUnusable;
  }

  const Distribution distribution = ComputeDistribution(request.entries, params);
  // The pictures first: when one cannot be written, nothing has been printed.
  try {
    WritePictures(request.pictures, distribution, params, request.entries, out, err);
  } catch (const PictureFailure& failure) {
    err << "level-preview: " << failure.text << '\n';
    return kExitNotWritten;
  }
  // Standard output that holds a picture holds nothing else: the report goes to standard error.
  if (IsStandardOutput(request.pictures.png) || IsStandardOutput(request.pictures.svg)) {
    WriteReport(err, distribution, params, request.entries, request.report);
    // Standard error is unbuffered: a write that failed has marked it already.
    return err ? kExitOk : kExitOutputFailed;
  }
  WriteReport(out, distribution, params, request.entries, request.report);
  return kExitOk;
}

}  // namespace level_preview
