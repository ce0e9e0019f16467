// The plugin's own levels.json, found through the host: the one part of reading the file that
// needs the host, kept apart so operators' tools read files with the same reader and no host.
#include <string>

#include "core/config_reader.h"
#include "core/level_parameters.h"
#include "host/ark_api.h"

namespace Quillomarvence {

std::string ConfigFilePath() {
  return ArkApi::Tools::GetCurrentDir().append("/").append(kConfigFileInServerDir);
}

void ReadConfigFile() { ReadConfigFileAt(ConfigFilePath(), ConfigDocument); }

}  // namespace Quillomarvence
