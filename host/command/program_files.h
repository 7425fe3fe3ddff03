#pragma once

#include <filesystem>
#include <optional>

#include "host/command/file_identity.h"

namespace Host {

// The file of the running program that `file` is by whatever name, if it is one: what the process has mapped, such as
// the module, this command and every library loaded so far, and what the module may still load or read beside the
// program: the libraries that it loads by name, its compressors in vfw/ and its data file. Emptied under the process, a
// mapped file ends it with SIGBUS, and either kind leaves the installation broken.
std::optional<std::filesystem::path> ProgramFileThatIs(const FileIdentity& file,
                                                       const std::filesystem::path& programFolder);

}  // namespace Host
