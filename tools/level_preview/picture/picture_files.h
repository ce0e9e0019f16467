// The pictures of a preview as files: the targets asked for checked before anything is read or
// written, then the pictures drawn whole and put in place all together.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "core/level_parameters.h"
#include "host/game_types.h"
#include "tools/level_preview/preview/distribution.h"

namespace level_preview {

// The FILEs given to --png and --svg; "-" is standard output.
struct PictureOptions {
  std::optional<std::string> png;
  std::optional<std::string> svg;
};

// An output argument refused; its text is the error line.
struct BadOutput {
  std::string text;
};

// A picture that was not drawn or not written; its text is the error line.
struct PictureFailure {
  std::string text;
};

// Whether `file` is given and stands for standard output.
bool IsStandardOutput(const std::optional<std::string>& file);

// The arguments that would destroy a file, refused before anything is read or written: a picture
// over the levels.json read or over the file standard output or error goes to, two pictures in
// one file, a PNG from a build that draws none; and a PNG for a terminal, where it is no picture.
// `config` is the levels.json read. Throws BadOutput.
void RefuseDestructiveOutputs(const PictureOptions& options, const std::string& config);

// The pictures asked for, drawn whole and their targets checked before any file is touched, then
// put in place all together: a failure leaves every target as it was. A picture for standard
// output is written there last, once the files are in place. A file whose name says the other
// format gets a warning on `err`.
// Throws PictureFailure.
void WritePictures(const PictureOptions& options, const Distribution& distribution,
                   const Quillomarvence::LevelParameterSet& params,
                   const std::vector<FDinoBaseLevelWeightEntry>& entries, std::ostream& out,
                   std::ostream& err);

}  // namespace level_preview
