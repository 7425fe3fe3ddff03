/*
 * Tests the file layer on real files, devices and pipes, and checks that failures come back as
 * Windows error numbers. Operations return an error, or a value and an error together, and the
 * value is a plain descriptor that system calls can use directly. Several tests change signal
 * handlers or limits, which belong to the whole process, and put them back before they end.
 */
#include "os/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "os/folder.h"
#include "support/files.h"

namespace {

using Os::Access;
using Os::Error;
using Os::Writers;
using Testing::Bytes;

class OsFiles : public testing::Test {
 protected:
  std::string Make(const std::string& name, const Bytes& bytes = {1, 2, 3}) const {
    Testing::WriteFile(folder / name, bytes);
    return folder / name;
  }

  std::string MakePipe() const {
    EXPECT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    return folder / "pipe";
  }

  const Testing::TempFolder folder;
};

TEST_F(OsFiles, FailuresHaveWindowsNumbers) {
  Make("file");
  // The backslash counts as a separator, so "missing\file" lacks its folder (3) and not just the
  // file (2). The name with a zero byte needs its length of 9 spelled out, or the string would end
  // at "file".
  const std::pair<std::string, uint32_t> cases[] = {
      {"missing", 2}, {"missing\\file", 3},         {"file/below", 3},
      {".", 5},       {std::string(300, 'n'), 123}, {std::string("file\0tail", 9), 123},
  };
  for (const auto& [name, number] : cases) {
    EXPECT_EQ(Os::Open(folder / name, Access::Read, Writers::Many).error, Error{number}) << name;
  }
}

TEST_F(OsFiles, ASecondWriterIsRefusedAndHarmsNothingWhileReadersGetIn) {
  const std::string path = folder / "output";
  const auto first = Os::Create(path);
  ASSERT_EQ(Os::Write(first.value, "abc", 3), Error::None);
  EXPECT_TRUE(fcntl(first.value, F_GETFD) & FD_CLOEXEC);

  // The refusal has to come before the file is emptied: the three bytes written above are still
  // there.
  EXPECT_EQ(Os::Create(path).error, Error::SharingViolation);
  EXPECT_EQ(std::filesystem::file_size(path), 3u);
  // A reader that allows one writer gets in while that writer is still at work.
  EXPECT_EQ(Os::Close(Os::Open(path, Access::Read, Writers::Sole).value), Error::None);

  EXPECT_EQ(Os::Close(first.value), Error::None);
  EXPECT_EQ(Os::Close(Os::Create(path).value), Error::None);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST_F(OsFiles, DevicesCanBeCreatedByMany) {
  // Both files are open at the same time, which an ordinary file would not allow. Linux lets
  // writes to /dev/full fail as if the disk had no room.
  for (const auto& [device, outcome] : {std::pair{"/dev/null", Error::None}, {"/dev/full", Error::DiskFull}}) {
    const auto files = {Os::Create(device), Os::Create(device)};
    for (const auto& file : files) {
      EXPECT_EQ(Os::Write(file.value, "abc", 3), outcome) << device;
      EXPECT_EQ(Os::Close(file.value), Error::None) << device;
    }
  }
}

TEST_F(OsFiles, AWriteGoesOnWhenAnotherThreadKeepsInterruptingIt) {
  struct sigaction interrupt {};
  struct sigaction previous {};
  // A handler is needed because SIGUSR1 would otherwise end the process. No restart flag is set,
  // so a blocked write comes back early.
  interrupt.sa_handler = [](int) {};
  sigaction(SIGUSR1, &interrupt, &previous);

  // One MiB is more than a pipe holds by default, so the write has to wait for the reader and can
  // be interrupted. The pattern repeats every 251 bytes, out of step with the pieces of 1000, so a
  // lost or doubled piece shows.
  Bytes sent(1 << 20), received;
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i % 251);
  const std::string pipe = MakePipe();
  // The capture runs pthread_self here, in the test's thread, so the reader knows whom to signal.
  // Its open waits until Create opens the other end.
  std::thread reader([&, writer = pthread_self()] {
    const int in = open(pipe.c_str(), O_RDONLY);
    uint8_t piece[1000];
    for (ssize_t got = 0; (got = read(in, piece, sizeof piece)) > 0; pthread_kill(writer, SIGUSR1)) {
      received.insert(received.end(), piece, piece + got);
    }
    close(in);
  });

  const auto out = Os::Create(pipe);
  EXPECT_EQ(Os::Write(out.value, sent.data(), sent.size()), Error::None);
  EXPECT_EQ(Os::Seek(out.value, 0, Os::Origin::Begin).error, Error::SeekOnDevice);
  // Closing gives the reader its end of file. Joining before that would wait forever.
  EXPECT_EQ(Os::Close(out.value), Error::None);
  reader.join();
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_TRUE(received == sent);
}

TEST_F(OsFiles, APipeWhoseReaderHasGoneIsAnErrorAndNoSignal) {
  const std::string pipe = MakePipe();
  // Without O_NONBLOCK this would wait for a writer. With a reader present, Create can open the
  // pipe at once.
  const int in = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  const auto out = Os::Create(pipe);
  close(in);

  // By default SIGPIPE ends the process, so the test gets past the write only if no signal is
  // delivered.
  const auto previous = signal(SIGPIPE, SIG_DFL);
  EXPECT_EQ(Os::Write(out.value, "abc", 3), Error::BrokenPipe);
  signal(SIGPIPE, previous);
  EXPECT_EQ(Os::Close(out.value), Error::None);
}

TEST_F(OsFiles, AWriteThatOnlyPartlyFitsFails) {
  const auto file = Os::Create(folder / "limited");
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  // Only the soft limit changes, so it can be raised again without privileges.
  const rlimit fourBytes{4, previous.rlim_max};

  // Ignoring SIGXFSZ turns the blow to the process into an error code. Four of the eight bytes
  // fit, and that partial success must not count as success.
  const auto handler = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &fourBytes);
  const Error error = Os::Write(file.value, "abcdefgh", 8);
  setrlimit(RLIMIT_FSIZE, &previous);
  signal(SIGXFSZ, handler);

  EXPECT_EQ(error, Error::FileTooLarge);
  EXPECT_EQ(Os::Close(file.value), Error::None);
}

TEST_F(OsFiles, MovingNeverReplacesAndCrossesFileSystems) {
  const std::string a = Make("a", {1}), b = Make("b", {2});
  EXPECT_EQ(Os::Move(a, b), Error::AlreadyExists);
  EXPECT_EQ(Os::Move(a, folder / "missing/a"), Error::PathNotFound);
  EXPECT_EQ(Os::Move(folder / "missing", folder / "c"), Error::FileNotFound);

  // /dev/shm is a file system in memory, normally not the one of the temporary folder, and a plain
  // rename cannot cross between the two. The temporary folder's name serves as the file name
  // there.
  const std::string away = "/dev/shm/" + folder.Path().filename().string();
  ASSERT_EQ(Os::Move(a, away), Error::None);
  // The refusal must leave the source alone, as the next line moves it back.
  EXPECT_EQ(Os::Move(away, b), Error::AlreadyExists);
  EXPECT_EQ(Os::Move(away, folder / "c"), Error::None);

  EXPECT_FALSE(Os::Exists(away));
  EXPECT_EQ(folder.List(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(Testing::ReadFile(b), Bytes{2});
  EXPECT_EQ(Testing::ReadFile(folder / "c"), Bytes{1});
}

}  // namespace
