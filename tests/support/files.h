// Temporary folders, whole files and other programs. What goes wrong here is thrown, and so fails the test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace Testing {

using Bytes = std::vector<uint8_t>;

// The folder of everything that ships.
std::filesystem::path BinDir();

// A new, empty folder that goes with all it holds.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ / name; }
  // The names in the folder, sorted.
  std::vector<std::string> List() const;

 private:
  std::filesystem::path path_;
};

Bytes ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, std::span<const uint8_t> bytes);

struct CommandResult {
  int exitCode = 0;  // 128 plus the signal, if one ended it
  std::string out;
  std::string err;
};

// Runs a program from the PATH, without a shell and with nothing on its input.
CommandResult RunCommand(const std::vector<std::string>& command);

}  // namespace Testing
