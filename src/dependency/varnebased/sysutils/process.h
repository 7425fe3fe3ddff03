#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "os/process.h"
#include "varnebased/sysutils/sync.h"

namespace VarneBased {

using Os::kNoProcess;
using Os::ProcessHandle;

// A child process. Its command line is split by parse_command_line, and no shell ever sees it.
//
// What POSIX changes: a child's own exit code is 0 to 255, or 128 and the number of the signal that ended it. Suspend
// halts all its threads. There is no window to hide.
class CVarneBasedProcess {
 public:
  explicit CVarneBasedProcess(std::string_view commandLine) : commandLine_(commandLine) {}
  // Waits for the child, even a suspended one, unless told otherwise. Never ends it.
  virtual ~CVarneBasedProcess();

  CVarneBasedProcess& SetWaitOnDestroy(bool wait);

  // False, with nothing recorded, when the program cannot be started. Raises errWrongState after it has been.
  bool Run(bool suspended);
  bool RunHidden(bool suspended) { return Run(suspended); }

  // These five raise errWrongState before the start.

  // Suspensions nest. Both return how many there were before the call, or -1 once the child has ended.
  int32_t Suspend();
  int32_t Resume();
  bool WaitFor(uint32_t timeoutMs);
  // Kills the child. GetExitCode then gives `exitCode`, which no other process can learn.
  bool Terminate(uint32_t exitCode);
  // False while the child runs.
  bool GetExitCode(uint32_t* code);

  // A boundary: kNoProcess before the start.
  ProcessHandle GetProcessHandle() const;

 private:
  ProcessHandle Started() const;

  std::string commandLine_;
  bool waitOnDestroy_ = true;
  ProcessHandle process_ = kNoProcess;

  std::mutex mutex_;  // one thread may wait for the child while another controls it
  int32_t suspendCount_ = 0;
  std::optional<uint32_t> terminateCode_;
};

}  // namespace VarneBased
