#include "host/command/stop_signals.h"

#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>

#include "host/command/failure.h"

namespace Host {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> asked{0};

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
  while (sigwait(&quit, &signal) == 0 && !quitting_) {
  }
}

bool IsStopAsked() { return asked.load() != 0; }

void StopIfAsked() {
  if (const int signal = asked; signal != 0) {
    throw Failure(errUnexpected,
                  std::string("Stopped by SIG") + sigabbrev_np(signal) + ", so the output is not complete");
  }
}

}  // namespace Host
