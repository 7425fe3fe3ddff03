// Names of files and folders. Every function of this layer takes UTF-8, with either kind of slash as separator.
#pragma once

#include <string>
#include <string_view>

#include "os/error.h"

namespace Os {

inline constexpr std::string_view kSeparators = "/\\";
// The one that names are joined with, as the system spells them.
inline constexpr char kSeparator = '/';

// The path as the system and other programs spell it.
std::string NativePath(std::string_view path);

// Without "." and ".." steps. Only the text is looked at: the file need not exist, and links are not followed.
Result<std::string> AbsolutePath(std::string_view path);

// Up to and including the last separator; empty when there is none.
inline std::string_view FolderPart(std::string_view path) { return path.substr(0, path.find_last_of(kSeparators) + 1); }
inline std::string_view NamePart(std::string_view path) { return path.substr(FolderPart(path).size()); }

}  // namespace Os
