#include "host/command/stop_signals.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>

#include "host/command/failure.h"

namespace Host {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The handler only notes the signal: nothing else that the export might be in the middle of is safe there.
std::atomic<int> asked{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void NoteStop(int signal) {
  asked = signal;
  for (const int each : kStopSignals) std::signal(each, SIG_DFL);
}

}  // namespace

void CatchStopSignals() {
  struct sigaction action = {};
  action.sa_handler = NoteStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int each : kStopSignals) {
    struct sigaction before = {};
    if (sigaction(each, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) sigaction(each, &action, nullptr);
  }
}

void StopIfAsked() {
  if (const int signal = asked; signal != 0) {
    throw Failure(errUnexpected,
                  std::string("Stopped by SIG") + sigabbrev_np(signal) + ", so the output is not complete");
  }
}

}  // namespace Host
