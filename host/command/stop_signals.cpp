#include "host/command/stop_signals.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "host/command/failure.h"

namespace Host {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> asked{0};

// The threads that wait under a WakeOnStop.
std::mutex wakingMutex;
std::vector<pthread_t> waiting;

constexpr auto kWakeInterval = std::chrono::milliseconds(10);

// Signals that mean nothing to anybody else. Both are sent to one thread of this process.
int WakeSignal() { return SIGRTMIN; }
int QuitSignal() { return SIGRTMIN + 1; }

// It is only there to be delivered: a call that it interrupts returns EINTR, and the caller looks at `asked`.
extern "C" void Wake(int /*signal*/) {}

bool IsIgnored(int signal) {
  struct sigaction before = {};
  return sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN;
}

sigset_t Watched() {
  sigset_t set;
  sigemptyset(&set);
  for (const int each : kStopSignals) {
    if (!IsIgnored(each)) sigaddset(&set, each);
  }
  sigaddset(&set, QuitSignal());
  return set;
}

}  // namespace

StopSignals::StopSignals() : main_(pthread_self()), watched_(Watched()) {
  std::signal(SIGPIPE, SIG_IGN);
  // Without SA_RESTART, so that the call it interrupts gives up.
  struct sigaction wake = {};
  wake.sa_handler = Wake;
  sigemptyset(&wake.sa_mask);
  sigaction(WakeSignal(), &wake, nullptr);

  pthread_sigmask(SIG_BLOCK, &watched_, nullptr);
  watcher_ = std::thread([this] { Watch(); });
}

StopSignals::~StopSignals() {
  quitting_ = true;
  pthread_kill(watcher_.native_handle(), QuitSignal());
  watcher_.join();
}

void StopSignals::Watch() {
  int signal = 0;
  while (sigwait(&watched_, &signal) == 0) {
    if (signal != QuitSignal()) break;
    if (quitting_) return;
  }
  asked = signal;
  pthread_kill(main_, WakeSignal());

  // Only this thread lets the stop signals through now, at their default: a second one ends the process.
  sigset_t stops = watched_;
  sigdelset(&stops, QuitSignal());
  pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
  sigset_t quit;
  sigemptyset(&quit);
  sigaddset(&quit, QuitSignal());
  const timespec interval = {0, std::chrono::nanoseconds(kWakeInterval).count()};
  while (!quitting_) {
    {
      const std::lock_guard lock(wakingMutex);
      for (const pthread_t thread : waiting) pthread_kill(thread, WakeSignal());
    }
    sigtimedwait(&quit, nullptr, &interval);
  }
}

WakeOnStop::WakeOnStop() : thread_(pthread_self()) {
  const std::lock_guard lock(wakingMutex);
  waiting.push_back(thread_);
}

WakeOnStop::~WakeOnStop() {
  const std::lock_guard lock(wakingMutex);
  waiting.erase(std::ranges::find_if(waiting, [&](pthread_t each) { return pthread_equal(each, thread_) != 0; }));
}

bool IsStopAsked() { return asked.load() != 0; }

std::string WhyStopped() {
  const int signal = asked;
  if (signal == 0) return "";
  return std::string("Stopped by SIG") + sigabbrev_np(signal) + ", so the output is not complete";
}

void StopIfAsked() {
  if (const std::string why = WhyStopped(); !why.empty()) throw Failure(errUnexpected, why);
}

}  // namespace Host
