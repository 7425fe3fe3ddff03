#include "varnebased/sysutils/thread.h"

namespace VarneBased {

CVarneBasedThread::CVarneBasedThread() {
  try {
    thread_ = std::thread([this] { Work(); });
  } catch (const std::system_error&) {
    Raise(errUnexpected, "Unexpected error");
  }
}

CVarneBasedThread::~CVarneBasedThread() { Finish(); }

uint32_t CVarneBasedThread::Resume() {
  const std::lock_guard lock(mutex_);
  changed_.notify_all();
  return suspendCount_ > 0 ? suspendCount_-- : 0;
}

uint32_t CVarneBasedThread::Suspend() {
  const std::lock_guard lock(mutex_);
  return suspendCount_++;
}

bool CVarneBasedThread::IsSuspended() const {
  const std::lock_guard lock(mutex_);
  return suspendCount_ > 0;
}

bool CVarneBasedThread::WaitFor(uint32_t timeoutMs) {
  std::unique_lock lock(mutex_);
  return wait_for_condition(changed_, lock, timeoutMs, [this] { return exitCode_.has_value(); });
}

bool CVarneBasedThread::GetExitCode(uint32_t* code) const {
  const std::lock_guard lock(mutex_);
  if (!exitCode_ || !code) return false;
  *code = *exitCode_;
  return true;
}

void CVarneBasedThread::PauseWhileSuspended() { WaitUntilResumed(); }

void CVarneBasedThread::Finish() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

// False when it is Finish that ends the wait.
bool CVarneBasedThread::WaitUntilResumed() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return suspendCount_ == 0 || finishing_; });
  return suspendCount_ == 0;
}

void CVarneBasedThread::Work() {
  const uint32_t exitCode = WaitUntilResumed() ? Boundary(kFailedExitCode, [this] { return Run(); }) : kFailedExitCode;
  lastError_.Assign(GetVarneException());
  ReleaseVarneException();

  const std::lock_guard lock(mutex_);
  exitCode_ = exitCode;
  changed_.notify_all();
}

}  // namespace VarneBased
