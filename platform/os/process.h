// Child processes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "os/clock.h"
#include "os/error.h"

namespace Os {

// Stands for one child until CloseProcess, also after the child has ended.
using ProcessHandle = int;
inline constexpr ProcessHandle kNoProcess = 0;

// Runs the program `arguments[0]` directly, never through a shell. A name without a folder is looked for beside the
// executable and then along the search path, but not in the current directory. The child gets the environment, the
// current directory and the three standard streams, and no other open file.
//
// A suspended child stops before its program is loaded. Should the file then turn out not to be a program, it exits
// with 127.
Result<ProcessHandle> StartProcess(std::span<const std::string> arguments, bool suspended);

// These act on the whole process, and give false once it has ended.
bool SuspendProcess(ProcessHandle process);
bool ResumeProcess(ProcessHandle process);
bool KillProcess(ProcessHandle process);

struct ProcessEnd {
  // 0 to 255. For a child that a signal ended, 128 and the signal's number.
  uint32_t exitCode = 0;
  // As KillProcess does it.
  bool killed = false;
};

// Empty when the child is still there after the time-out.
Result<std::optional<ProcessEnd>> WaitForProcess(ProcessHandle process, uint32_t timeoutMs);

// A child that has not ended goes on, and keeps its entry in the process table for as long as this process lives.
void CloseProcess(ProcessHandle process);

}  // namespace Os
