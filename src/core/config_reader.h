// Reading levels.json into the configuration document and applying its values.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/level_parameters.h"

namespace Quillomarvence {

// The file's path: the server's current directory followed directly by
// "/ArkApi/Plugins/Quillomarvence/levels.json".
std::string ConfigFilePath();

// Replaces ConfigDocument with the first JSON value in levels.json.
// Throws std::runtime_error "Can't open levels.json" when the file cannot be opened (ConfigDocument
// is then untouched), nlohmann::json::parse_error for a syntax error and
// nlohmann::json::out_of_range for a number too large for a double.
void ReadConfigFile();

// ReadConfigFile for any path and document: what an operator's tool uses to read a file exactly
// as the plugin would.
void ReadConfigFileAt(const std::string& path, nlohmann::json& document);

// Parses the first JSON value of `in` into `document`, which is discarded as soon as parsing
// begins. A leading byte-order mark is skipped, a zero byte ends the input, nothing after the
// value is read, and the first occurrence of a duplicate key counts (later ones are still parsed).
void ParseConfig(std::istream& in, nlohmann::json& document);

// Copies Chance, MinLevel and MaxLevel, in that order, from ConfigDocument into LevelParameters,
// each assigned as soon as it is converted. Throws nlohmann::json::type_error when the document
// is neither an object nor null (305) or a key is missing or not a number or boolean (302); the
// fields assigned before the failing key keep their new values.
void ApplyLevelParameters();

// ApplyLevelParameters from any document into any set of values.
void ApplyLevelParametersTo(nlohmann::json& document, LevelParameterSet& target);

// Conversions of one member, as ApplyLevelParameters applies them.
// To float: nearest float, beyond the float range an infinity; booleans give 1 or 0.
float ToChance(const nlohmann::json& value);
// To int32: floating values truncate toward zero, or give INT32_MIN when the truncation is out of
// range; integers keep their low 32 bits; booleans give 1 or 0.
std::int32_t ToLevel(const nlohmann::json& value);

}  // namespace Quillomarvence
