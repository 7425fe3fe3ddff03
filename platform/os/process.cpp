#include "os/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include "os/environment.h"
#include "os/folder.h"
#include "os/module.h"
#include "os/path.h"
#include "os/posix.h"

namespace Os {
namespace {

constexpr int kCannotExecute = 127;
constexpr uint32_t kEndedBySignal = 128;

bool IsProgram(const std::string& path) { return access(path.c_str(), X_OK) == 0 && !IsFolder(path); }

Result<std::string> FindProgram(std::string_view name) {
  auto program = SystemPath(name);
  if (!program) return program;
  if (!FolderPart(name).empty()) {
    if (IsProgram(program.value)) return program;
    return Exists(name) ? Error::AccessDenied : Error::FileNotFound;
  }

  std::vector<std::string> folders{std::string(FolderPart(ExecutablePath().value))};
  std::istringstream searchPath(GetVariable(kSearchPathVariable).value);
  for (std::string folder; std::getline(searchPath, folder, kSearchPathSeparator.front());) folders.push_back(folder);

  for (const std::string& folder : folders) {
    std::string candidate = folder + '/' + program.value;
    if (folder.starts_with('/') && IsProgram(candidate)) return candidate;
  }
  return Error::FileNotFound;
}

// Runs in the child. Other threads may have held any lock at the fork, so it makes system calls and nothing else.
// `report` is closed by a successful exec, and receives errno after a failed one.
[[noreturn]] void BecomeProgram(const char* program, char* const* arguments, int report, bool suspended) {
  constexpr int kReport = STDERR_FILENO + 1;
  if (report != kReport) dup3(report, kReport, O_CLOEXEC);
  closefrom(kReport + 1);

  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  if (suspended) kill(getpid(), SIGSTOP);
  execv(program, arguments);
  const int reason = errno;
  if (!suspended) std::ignore = write(kReport, &reason, sizeof reason);
  _exit(kCannotExecute);
}

// Looks without collecting the child, so that its number cannot pass to another process while the handle is in use.
Result<siginfo_t> Observe(ProcessHandle process, int options) {
  siginfo_t change{};
  if (process <= kNoProcess) return Error::InvalidHandle;
  if (Uninterrupted([&] { return waitid(P_PID, process, &change, options | WEXITED | WNOWAIT); }) != 0) {
    return LastError();
  }
  return change;
}

bool Signal(ProcessHandle process, int signal) {
  const auto end = WaitForProcess(process, 0);
  return end && !end.value && kill(process, signal) == 0;
}

bool WaitUntilStopped(ProcessHandle process) { return Observe(process, WSTOPPED).value.si_code == CLD_STOPPED; }

}  // namespace

Result<ProcessHandle> StartProcess(std::span<const std::string> arguments, bool suspended) {
  if (arguments.empty()) return Error::InvalidParameter;
  const auto program = FindProgram(arguments.front());
  if (!program) return program.error;

  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    if (HasZero(argument)) return Error::InvalidParameter;
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return LastError();
  const Descriptor reportIn(ends[0]);
  Descriptor reportOut(ends[1]);

  const ProcessHandle child = fork();
  if (child < 0) return LastError();
  if (child == 0) BecomeProgram(program.value.c_str(), argv.data(), reportOut.Get(), suspended);
  reportOut.Close();

  int reason = 0;
  if (suspended) {
    WaitUntilStopped(child);
  } else if (Uninterrupted([&] { return read(reportIn.Get(), &reason, sizeof reason); }) > 0) {
    Uninterrupted([&] { return waitpid(child, nullptr, 0); });
    return ErrorFromErrno(reason);
  }
  return child;
}

bool SuspendProcess(ProcessHandle process) { return Signal(process, SIGSTOP) && WaitUntilStopped(process); }
bool ResumeProcess(ProcessHandle process) { return Signal(process, SIGCONT); }
bool KillProcess(ProcessHandle process) { return Signal(process, SIGKILL); }

Result<std::optional<ProcessEnd>> WaitForProcess(ProcessHandle process, uint32_t timeoutMs) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
  // POSIX has no wait for a child with a time-out.
  for (;; std::this_thread::sleep_for(1ms)) {
    const auto change = Observe(process, timeoutMs == kInfinite ? 0 : WNOHANG);
    if (!change) return change.error;
    if (change.value.si_pid != 0) {
      const auto status = static_cast<uint32_t>(change.value.si_status);
      if (change.value.si_code == CLD_EXITED) return std::optional(ProcessEnd{status, false});
      return std::optional(ProcessEnd{kEndedBySignal + status, status == SIGKILL});
    }
    if (steady_clock::now() >= deadline) return std::optional<ProcessEnd>();
  }
}

void CloseProcess(ProcessHandle process) {
  if (process > kNoProcess) waitpid(process, nullptr, WNOHANG);
}

}  // namespace Os
