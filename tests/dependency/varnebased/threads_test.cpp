/*
 * Checks worker threads, locks, events and timers with real threads. Worker runs a given function
 * on a CVarneBasedThread, and Elsewhere runs one on another thread and waits for its answer, which
 * the ownership tests need. Events put the steps of two threads in order, so short timed waits
 * serve only to show that something does not happen. Errors are expected to stay with the thread
 * that caused them until its owner asks for them.
 */
#include <atomic>
#include <functional>
#include <future>

#include "faults.h"
#include "varnebased/res_keeper.h"
#include "varnebased/sysutils/thread.h"
#include "varnebased/sysutils/timer.h"

namespace {

using namespace Testing;
using namespace VarneBased;

class Worker final : public CVarneBasedThread {
 public:
  explicit Worker(std::function<uint32_t()> work) : work_(std::move(work)) {}
  // Finish must be called here, while work_ and this Run still exist; in the base destructor both
  // would already be gone.
  ~Worker() override { Finish(); }
  using CVarneBasedThread::PauseWhileSuspended;

  std::optional<uint32_t> ExitCode() const {
    // Empty for as long as the thread has not ended.
    uint32_t code = 0;
    return GetExitCode(&code) ? std::optional(code) : std::nullopt;
  }

 private:
  uint32_t Run() override { return work_(); }
  std::function<uint32_t()> work_;
};

bool Elsewhere(const std::function<bool()>& action) { return std::async(std::launch::async, action).get(); }

TEST(WorkerThread, HandsItsExitCodeAndItsErrorToItsOwner) {
  // A returned code is passed on even when an error was recorded. An exception that escapes the
  // work gives 0xFFFFFFFF, and its message is kept for the owner.
  const std::tuple<uint32_t (*)(), uint32_t, Error> cases[] = {
      {[] { return 42u; }, 42, {0, ""}},
      {[] { return RecordError(errNotFound, "recorded"), 3u; }, 3, {errNotFound, "recorded"}},
      {[]() -> uint32_t { Raise(errIO, "raised"); }, 0xFFFFFFFF, {errIO, "raised"}},
      {[]() -> uint32_t { throw std::runtime_error("thrown"); }, 0xFFFFFFFF, {errStdException, "thrown"}},
  };
  ResetError();
  for (const auto& [work, exitCode, error] : cases) {
    Worker worker(work);
    worker.Resume();
    ASSERT_TRUE(worker.WaitFor(kInfinite));
    EXPECT_EQ(worker.ExitCode(), exitCode);
    EXPECT_EQ(worker.GetError()->GetCode(), error.code);
    EXPECT_EQ(worker.GetError()->GetMessage(), error.message);
  }
  // The errors belong to the workers, so the record of this thread must still be empty.
  EXPECT_THAT(LastError(), IsError(0));
}

TEST(WorkerThread, RunsOnlyOnceEverySuspensionIsLifted) {
  std::atomic<int> runs = 0;
  {
    // A new worker is suspended once. Suspend returns the earlier count 1 and Resume 2, which
    // leaves one suspension, so the work does not begin.
    Worker worker([&] { return ++runs; });
    EXPECT_EQ(worker.Suspend(), 1u);
    EXPECT_EQ(worker.Resume(), 2u);
    EXPECT_TRUE(worker.IsSuspended());
    EXPECT_FALSE(worker.WaitFor(10));
    EXPECT_EQ(worker.ExitCode(), std::nullopt);
  }
  // Destroying a worker that was still suspended must neither hang nor run its work.
  EXPECT_EQ(runs, 0);

  // The temporary is destroyed right after Resume, and its destructor must let the work finish, or
  // runs could still be 0.
  EXPECT_EQ(Worker([&] { return ++runs; }).Resume(), 1u);
  EXPECT_EQ(runs, 1);
}

TEST(WorkerThread, PausesWhereItsWorkAllows) {
  CXEvent started(false, false), suspended(false, false);
  Worker worker([&] {
    started.Set();
    suspended.Wait(kInfinite);
    // A running worker is held only where it calls this. The event before it makes sure that
    // Suspend has already been counted.
    worker.PauseWhileSuspended();
    return 5u;
  });
  worker.Resume();
  started.Wait(kInfinite);
  EXPECT_EQ(worker.Suspend(), 0u);
  suspended.Set();
  EXPECT_FALSE(worker.WaitFor(20));

  EXPECT_EQ(worker.Resume(), 1u);
  EXPECT_TRUE(worker.WaitFor(kInfinite));
  EXPECT_EQ(worker.ExitCode(), 5u);
}

TEST(Locks, KeepThreadsApartAndLetTheirOwnerInAgain) {
  constexpr int kRounds = 20000;
  const CCriticalSectionKeeper section(create_critical_section());
  CXMutex mutex;
  long underSection = 0, underMutex = 0, interlocked = 0;
  const auto count = [&] {
    for (int round = 0; round < kRounds; ++round) {
      interlocked_increment(&interlocked);
      // The owner may lock again without waiting and must unlock as often as it locked. The
      // counter sits between the calls, so it changes only while the mutex is held.
      EXPECT_TRUE(mutex.Lock(kInfinite) && mutex.Lock(0) && ++underMutex && mutex.Unlock() && mutex.Unlock());
      // The second guard enters a section its own thread already holds, and a guard on null does
      // nothing.
      const CCriticalSectionGuard outer(section.Get()), inner(section.Get()), none(nullptr);
      ++underSection;
    }
  };
  { const std::jthread one(count), other(count); }

  // These are plain variables, so a lock that let both threads in could lose updates and end below
  // 40000.
  EXPECT_EQ(underSection, 2 * kRounds);
  EXPECT_EQ(underMutex, 2 * kRounds);
  EXPECT_EQ(interlocked_decrement(&interlocked), 2 * kRounds - 1);
  // The return value is the new one; the old one would be 39999.
  EXPECT_EQ(interlocked_set(&interlocked, 5), 5);
  EXPECT_EQ(interlocked_get(&interlocked), 5);
}

// The race detector would report this misuse itself, so it is not among the tests that it runs.
TEST(Locks, RefuseMisuse) {
  for (const auto use : {enter_critical_section, leave_critical_section, delete_critical_section}) {
    EXPECT_RAISES(use(nullptr), errBadPointer, "Bad pointer");
  }

  CXMutex mutex;
  ASSERT_TRUE(mutex.Lock(0));
  EXPECT_FALSE(Elsewhere([&] { return mutex.Lock(0) || mutex.Lock(5) || mutex.Unlock(); }));
  EXPECT_TRUE(mutex.Unlock());
  EXPECT_FALSE(mutex.Unlock());

  // The thread ends while it holds the mutex. The next Lock must report that by failing instead of
  // waiting for ever, and must leave the mutex free for others.
  ASSERT_TRUE(Elsewhere([&] { return mutex.Lock(0); }));
  EXPECT_FALSE(mutex.Lock(kInfinite)) << "abandoned";
  EXPECT_TRUE(Elsewhere([&] { return mutex.Lock(0) && mutex.Unlock(); }));
}

TEST(Event, ReleasesOneThreadOrAll) {
  // The first flag makes a successful wait reset the event, and the second sets it from the start.
  CXEvent automatic(true, true), manual(false, false);
  EXPECT_TRUE(automatic.Wait(0));
  EXPECT_FALSE(automatic.Wait(0) || manual.Wait(1));

  manual.Set();
  EXPECT_TRUE(manual.Wait(0) && Elsewhere([&] { return manual.Wait(0); }));
  manual.Reset();
  EXPECT_FALSE(manual.Wait(0));

  // Close must end an endless wait with false, whether the waiter is already waiting or arrives
  // later.
  const std::jthread waiter([&] { EXPECT_FALSE(manual.Wait(kInfinite)); });
  manual.Close();
  EXPECT_FALSE(manual.Set());
}

TEST(Timer, CallsBackOnItsOwnThreadUntilItIsKilled) {
  // These are static because a callback is a plain function pointer and can't capture locals.
  static const auto owner = std::this_thread::get_id();
  static CXEvent ticked(true, false);
  static std::atomic<TimerRecord*> timer;
  const TimerCallback tick = [](uint32_t value) {
    EXPECT_EQ(value, 77u);
    EXPECT_NE(std::this_thread::get_id(), owner);
    ticked.Set();
  };
  EXPECT_EQ(create_timer(0, tick, 77), nullptr);

  timer = create_timer(1, tick, 77);
  for (int i = 0; i < 3; ++i) ticked.Wait(kInfinite);
  // Once kill_timer returns, no more ticks may come, which the next two lines check. The exchange
  // also clears the pointer for the second timer.
  kill_timer(timer.exchange(nullptr));
  ticked.Reset();
  EXPECT_FALSE(ticked.Wait(20));

  const TimerCallback killItself = [](uint32_t) {
    // The first tick can come before create_timer's result is stored; the callback then leaves the
    // work to a later tick.
    if (!timer) return;
    kill_timer(timer);
    ticked.Set();
  };
  timer = create_timer(1, killItself, 0);
  EXPECT_TRUE(ticked.Wait(kInfinite));
  EXPECT_FALSE(ticked.Wait(20));
}

}  // namespace
