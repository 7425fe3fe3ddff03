/*
 * Gives tests scratch folders, whole-file reads and writes, and a way to run a program and collect
 * what it prints. RunCommand builds on the rest: it sends the child's output to files in a
 * TempFolder, waits for the child, and reads them back before the folder goes. Failures surface as
 * exceptions, except in the folder's destructor.
 */
#include "support/files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace Testing {

namespace fs = std::filesystem;

fs::path BinDir() { return KAVRIN_BIN_DIR; }

TempFolder::TempFolder() {
  std::string name = fs::temp_directory_path() / "kavrin-test-XXXXXX";
  // mkdtemp writes the real name over the Xs in the string itself, so path_ is set only after it.
  if (!mkdtemp(name.data())) throw std::system_error(errno, std::generic_category(), name);
  path_ = name;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The overload with an error code does not throw; an exception leaving a destructor would end
  // the program.
  fs::remove_all(path_, ignored);
}

std::vector<std::string> TempFolder::List() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

Bytes ReadFile(const fs::path& file) {
  Bytes bytes(fs::file_size(file));
  std::ifstream stream(file, std::ios::binary);
  if (!stream.read(reinterpret_cast<char*>(bytes.data()), std::ssize(bytes))) {
    throw std::runtime_error("Cannot read " + file.string());
  }
  return bytes;
}

void WriteFile(const fs::path& file, std::span<const uint8_t> bytes) {
  std::ofstream stream(file, std::ios::binary);
  // The flush brings out errors in buffered bytes here, as the stream's destructor would drop
  // them.
  if (!stream.write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes)).flush()) {
    throw std::runtime_error("Cannot write " + file.string());
  }
}

CommandResult RunCommand(const std::vector<std::string>& command) {
  const TempFolder folder;
  const std::string outFile = folder / "out";
  const std::string errFile = folder / "err";

  std::vector<char*> arguments;
  for (const std::string& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
  arguments.push_back(nullptr);

  posix_spawn_file_actions_t redirections;
  posix_spawn_file_actions_init(&redirections);
  posix_spawn_file_actions_addopen(&redirections, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // With files instead of pipes, a child that prints a lot cannot block on a full pipe while
  // waitpid waits for it to end.
  posix_spawn_file_actions_addopen(&redirections, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&redirections, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT, 0600);
  pid_t child = 0;
  const int error = posix_spawnp(&child, arguments[0], &redirections, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&redirections);
  if (error) throw std::system_error(error, std::generic_category(), command[0]);

  int status = 0;
  if (waitpid(child, &status, 0) < 0) throw std::system_error(errno, std::generic_category(), command[0]);
  const Bytes out = ReadFile(outFile);
  const Bytes err = ReadFile(errFile);
  // A child ended by signal 9 gives 137.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
          {out.begin(), out.end()},
          {err.begin(), err.end()}};
}

}  // namespace Testing
