/*
 * Starts real child processes through CVarneBasedProcess and checks their arguments, open files,
 * suspension, termination and lifetime. ExitCodeOf waits for the end and then reads the code,
 * while IsStopped asks the system about the child without disturbing what the object will later
 * collect. Several tests depend on the order of calls, because the suspend count and the exit code
 * carry over from one step to the next.
 */
#include "varnebased/sysutils/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "faults.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using namespace Testing;
using namespace VarneBased;

std::optional<uint32_t> ExitCodeOf(CVarneBasedProcess& process) {
  uint32_t code = 0;
  // The code is asked for only once the wait has succeeded; if either step fails, the result is
  // empty.
  return process.WaitFor(kInfinite) && process.GetExitCode(&code) ? std::optional(code) : std::nullopt;
}

bool IsStopped(const CVarneBasedProcess& process) {
  // Zeroed first, because with WNOHANG the call can succeed with nothing to report. WNOWAIT leaves
  // the state change in place for the process object to collect.
  siginfo_t change{};
  waitid(P_PID, process.GetProcessHandle(), &change, WSTOPPED | WNOHANG | WNOWAIT);
  return change.si_code == CLD_STOPPED;
}

TEST(Process, GetsItsArgumentsUntouchedByAnyShellAndIsWaitedFor) {
  const TempFolder folder;
  const std::string arguments = R"( "two words" "" $HOME;`id` * >x é\")";
  // The child must have finished by the end of this statement, since its output file is read next.
  ASSERT_TRUE(CVarneBasedProcess("varnebased_child list \"" + folder / "out" + '"' + arguments).RunHidden(false));
  const Bytes listed = ReadFile(folder / "out");
  EXPECT_EQ(std::string(listed.begin(), listed.end()), "<two words><><$HOME;`id`><*><>x><é\">");
}

TEST(Process, InheritsNoOpenFile) {
  // F_DUPFD returns a descriptor of 50 or above without close-on-exec, so an ordinary exec would
  // hand it to the child.
  const int inheritable = fcntl(STDERR_FILENO, F_DUPFD, 50);
  CVarneBasedProcess process("varnebased_child has-file " + std::to_string(inheritable));
  ASSERT_TRUE(process.Run(false));
  EXPECT_EQ(ExitCodeOf(process), 0u);
  close(inheritable);
}

TEST(Process, StartsSuspendedAndCountsSuspensions) {
  CVarneBasedProcess process("varnebased_child exit 7");
  ASSERT_TRUE(process.Run(true));
  EXPECT_RAISES(process.Run(false), errWrongState, "The process has run already");
  // Suspend and Resume return the count before the call. It starts at 1, so Suspend gives 1, the
  // first Resume gives 2 and leaves the child stopped, and the next gives 1 and lets it run.
  EXPECT_EQ(process.Suspend(), 1);
  EXPECT_EQ(process.Resume(), 2);
  EXPECT_TRUE(IsStopped(process));
  uint32_t code = 0;
  EXPECT_FALSE(process.WaitFor(5) || process.GetExitCode(&code));

  EXPECT_EQ(process.Resume(), 1);
  EXPECT_EQ(ExitCodeOf(process), 7u);
  // Once the child has ended, Terminate and Resume must fail and leave the exit code 7 as it was.
  EXPECT_FALSE(process.Terminate(1));
  EXPECT_EQ(process.Resume(), -1);
  EXPECT_EQ(ExitCodeOf(process), 7u);
}

TEST(Process, IsSuspendedAndTerminatedWhileAnotherThreadWaits) {
  CVarneBasedProcess process("varnebased_child linger");
  ASSERT_TRUE(process.Run(false));
  // 70000 does not fit the eight bits of a POSIX exit status, which would leave 112, so the object
  // itself has to remember the code. The thread is declared after the process and is therefore
  // joined before the process is destroyed.
  const std::jthread waiter([&] { EXPECT_EQ(ExitCodeOf(process), 70000u); });
  EXPECT_EQ(process.Suspend(), 0);
  EXPECT_TRUE(IsStopped(process));
  EXPECT_TRUE(process.Terminate(70000));
}

TEST(Process, OutlivesItsObjectWhenToldTo) {
  ProcessHandle child = kNoProcess;
  {
    CVarneBasedProcess process("sleep 120");
    ASSERT_TRUE(process.SetWaitOnDestroy(false).Run(false));
    child = process.GetProcessHandle();
  }
  int status = 0;
  // Zero means that the child exists and has not ended. The object no longer looks after it, so
  // the test kills and reaps it.
  ASSERT_EQ(waitpid(child, &status, WNOHANG), 0);
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
}

TEST(Process, DoesNotStartWhatIsNoProgram) {
  const TempFolder folder;
  const std::string script = "exit 0\n";
  WriteFile(folder / "text", Bytes(script.begin(), script.end()));
  // Executable by permission but without a "#!" line, so it must not be handed to a shell, where
  // "exit 0" would succeed.
  fs::permissions(folder / "text", fs::perms::owner_all);

  for (const std::string& line : {std::string(), std::string("no-such-program"), '"' + folder / "text" + '"'}) {
    CVarneBasedProcess process(line);
    EXPECT_REFUSED(process.Run(false), 0);
    // A failed start leaves the object as if Run had not been called.
    EXPECT_RAISES(process.WaitFor(0), errWrongState, "The process has not run");
    EXPECT_RAISES(process.Terminate(0), errWrongState, "The process has not run");
    EXPECT_REFUSED(process.GetProcessHandle(), errEmptySource, "process handle is null");
  }
  EXPECT_FALSE(CVarneBasedProcess("no-such-program").Run(true));
}

}  // namespace
