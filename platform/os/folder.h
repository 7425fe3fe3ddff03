#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "os/error.h"

namespace Os {

struct FolderEntry {
  std::string name;
  bool isFolder = false;
};

// Sorted by name, without "." and "..".
Result<std::vector<FolderEntry>> ListFolder(std::string_view path);

// Whether anything has this name, be it a link that leads nowhere.
bool Exists(std::string_view path);
bool IsFolder(std::string_view path);
bool CanCreateFilesIn(std::string_view folder);

// The parent must exist.
[[nodiscard]] Error CreateFolder(std::string_view path);

std::string TemporaryFolder();

}  // namespace Os
