// A user who stops an export with a signal still gets the exporter's Close, which removes the files that it made.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <string>
#include <thread>

namespace Host {

// While it lives, SIGINT, SIGTERM and SIGHUP ask the export to stop, and a second of them ends the process outright.
// One that was ignored when the command started, as nohup ignores SIGHUP, stays ignored. A reader of the output that
// goes away makes the next write fail, as SIGPIPE would otherwise end the process without a word.
//
// The signals are taken by a thread of its own. The main thread, which is the one that waits for the input, is then
// woken from whatever call it waits in, such as opening a FIFO that nothing writes to yet, and so is every thread that
// waits under a WakeOnStop.
//
// Made first in main, before any other thread: every thread inherits the mask that keeps the signals for this one.
class StopSignals {
 public:
  StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  ~StopSignals();

 private:
  void Watch();

  const pthread_t main_;
  const sigset_t watched_;
  std::atomic<bool> quitting_ = false;
  std::thread watcher_;
};

// While it lives, a stop wakes the thread that made it from the call that it waits in, which then fails with EINTR: for
// the output, opening a FIFO that nobody reads yet, or writing to a pipe whose reader has stopped reading. The thread
// is woken again every few milliseconds until it goes, since it may have been just about to enter that call.
class WakeOnStop {
 public:
  WakeOnStop();
  WakeOnStop(const WakeOnStop&) = delete;
  WakeOnStop& operator=(const WakeOnStop&) = delete;
  ~WakeOnStop();

 private:
  const pthread_t thread_;
};

// Whether one of them has come.
bool IsStopAsked();

// What to say of the stop, or nothing while none has come.
std::string WhyStopped();

// Throws a Failure once one of them has come.
void StopIfAsked();

}  // namespace Host
