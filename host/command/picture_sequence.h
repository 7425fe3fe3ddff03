// Inputs that FFmpeg reads by their name and not as one file: numbered sequences of pictures, such as img%03d.png.
#pragma once

#include <string>
#include <vector>

#include "host/command/source.h"

namespace Host {

// Whether FFmpeg reads `name` without opening it, as it does the name of a numbered sequence.
bool IsReadByName(const std::string& name);

// The files that FFmpeg's demuxer of pictures reads for `pattern`, found as it finds them, as they are now.
std::vector<SourceFile> FilesOfSequence(const std::string& pattern);

}  // namespace Host
