#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "varnebased/exception.h"
#include "varnebased/sysutils/sync.h"

namespace VarneBased {

// A worker thread whose work is Run. It starts suspended.
//
// POSIX cannot halt a thread at an arbitrary point, so Suspend holds the worker before Run and wherever Run calls
// PauseWhileSuspended, and nowhere else.
class CVarneBasedThread {
 public:
  static constexpr uint32_t kFailedExitCode = 0xFFFFFFFF;

  // Raises errUnexpected when no thread can be had.
  CVarneBasedThread();
  // Calls Finish.
  virtual ~CVarneBasedThread();

  // Suspensions nest. Both return how many there were before the call.
  uint32_t Resume();
  uint32_t Suspend();
  bool IsSuspended() const;

  // Whether the worker has ended in time.
  bool WaitFor(uint32_t timeoutMs);
  // False while it runs. kFailedExitCode when Run threw or was never called.
  bool GetExitCode(uint32_t* code) const;
  // The worker's error record as Run left it, or what Run threw. To be read once the worker has ended.
  const IVarneException* GetError() const { return &lastError_; }
  std::thread::native_handle_type GetHandle() { return thread_.native_handle(); }

 protected:
  virtual uint32_t Run() = 0;

  // For Run.
  void PauseWhileSuspended();

  // Waits for the worker to end. If it is suspended before Run it ends without calling it; inside Run it goes on.
  // A class whose worker may still be at work calls this in its own destructor, while Run and its members exist.
  void Finish();

 private:
  bool WaitUntilResumed();
  void Work();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  uint32_t suspendCount_ = 1;
  bool finishing_ = false;
  std::optional<uint32_t> exitCode_;
  CBaseException lastError_{0, nullptr, 0, nullptr};
  std::thread thread_;
};

}  // namespace VarneBased
