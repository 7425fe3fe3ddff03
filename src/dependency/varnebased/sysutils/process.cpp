#include "varnebased/sysutils/process.h"

#include <vector>

#include "varnebased/exception.h"
#include "varnebased/sysutils/strings.h"

namespace VarneBased {

CVarneBasedProcess::~CVarneBasedProcess() {
  if (process_ == kNoProcess) return;
  if (waitOnDestroy_ && !Os::WaitForProcess(process_, kInfinite)) RecordError(errUnexpected, "Unexpected error");
  Os::CloseProcess(process_);
}

CVarneBasedProcess& CVarneBasedProcess::SetWaitOnDestroy(bool wait) {
  waitOnDestroy_ = wait;
  return *this;
}

bool CVarneBasedProcess::Run(bool suspended) {
  if (process_ != kNoProcess) Raise(errWrongState, "The process has run already");
  std::vector<std::string> arguments;
  parse_command_line(commandLine_, arguments);

  const auto process = Os::StartProcess(arguments, suspended);
  if (!process) return false;
  process_ = process.value;
  suspendCount_ = suspended ? 1 : 0;
  return true;
}

int32_t CVarneBasedProcess::Suspend() {
  const std::lock_guard lock(mutex_);
  return Os::SuspendProcess(Started()) ? suspendCount_++ : -1;
}

int32_t CVarneBasedProcess::Resume() {
  const std::lock_guard lock(mutex_);
  if (WaitFor(0)) return -1;
  if (suspendCount_ == 1 && !Os::ResumeProcess(process_)) return -1;
  return suspendCount_ > 0 ? suspendCount_-- : 0;
}

bool CVarneBasedProcess::WaitFor(uint32_t timeoutMs) {
  return Os::WaitForProcess(Started(), timeoutMs).value.has_value();
}

bool CVarneBasedProcess::Terminate(uint32_t exitCode) {
  const std::lock_guard lock(mutex_);
  if (!Os::KillProcess(Started())) return false;
  if (!terminateCode_) terminateCode_ = exitCode;
  return true;
}

bool CVarneBasedProcess::GetExitCode(uint32_t* code) {
  const std::lock_guard lock(mutex_);
  const auto end = Os::WaitForProcess(Started(), 0).value;
  if (!end || !code) return false;
  *code = end->killed ? terminateCode_.value_or(end->exitCode) : end->exitCode;
  return true;
}

ProcessHandle CVarneBasedProcess::GetProcessHandle() const {
  if (process_ == kNoProcess) RecordError(errEmptySource, "process handle is null");
  return process_;
}

ProcessHandle CVarneBasedProcess::Started() const {
  if (process_ == kNoProcess) Raise(errWrongState, "The process has not run");
  return process_;
}

}  // namespace VarneBased
