/*
 * Covers two kinds of mapped stream: a named block of memory that processes share, and a read-only
 * view of a file. The shared-memory tests start the child program for the other side, and their
 * fixture checks after each test that no block is left. The file tests compare reads with known
 * content across window ends, beyond 4 GiB and outside the file. Constructors here report failure
 * through the error record, so the record is read right after a stream is made.
 */
#include "varnebased/mapped_streams.h"

#include <unistd.h>

#include <filesystem>
#include <thread>

#include "faults.h"
#include "support/files.h"
#include "varnebased/memory_streams.h"
#include "varnebased/res_keeper.h"
#include "varnebased/sysutils/encoding.h"
#include "varnebased/sysutils/process.h"

namespace {

namespace fs = std::filesystem;
using namespace Testing;
using namespace VarneBased;
using Mode = CShardMemStream::Mode;

class SharedStream : public testing::Test {
 protected:
  // This runs after the test body has destroyed its streams, so a block still present was leaked.
  ~SharedStream() override { EXPECT_THAT(Blocks(), testing::IsEmpty()); }

  // What the system holds under this test's name.
  std::vector<fs::path> Blocks() const {
    std::vector<fs::path> blocks;
    for (const fs::path& block : std::vector<fs::path>(fs::directory_iterator("/dev/shm"), {})) {
      // The test's name may stand anywhere in the path, since some tests put more text before it.
      if (block.string().find(name) != std::string::npos) blocks.push_back(block);
    }
    return blocks;
  }

  static Error ErrorOfMaking(const std::string& blockName, uint32_t size, Mode mode) {
    // The constructor does not throw, so an old error would otherwise be taken for its own.
    ResetError();
    CShardMemStream stream(blockName, size, mode);
    // Read before the checks below, which may record errors of their own. They show that a stream
    // that could not be made refuses both pointers and seeks. The stream itself is gone when this
    // returns.
    const Error error = LastError();
    EXPECT_EQ(stream.GetReadPointer(1) == nullptr, error.code != 0);
    EXPECT_EQ(stream.Seek(0, SeekOrigin::Begin), error.code ? -1 : 0);
    return error;
  }

  static uint32_t RunChild(const std::string& arguments) {
    CVarneBasedProcess child("varnebased_child " + arguments);
    // Stays 99 if the child cannot be started or waited for, a code that the jobs used here do not
    // return.
    uint32_t code = 99;
    EXPECT_TRUE(child.Run(false) && child.WaitFor(kInfinite) && child.GetExitCode(&code));
    return code;
  }

  // A fresh name for each test keeps runs at the same time out of each other's blocks.
  const std::string name = create_guid_string();
  // Eight bytes of data and a zero to end the string.
  char buffer[9] = {};
};

TEST_F(SharedStream, AChildProcessReadsWhatItsParentWroteAndAnswers) {
  CShardMemStream stream(name, 8, Mode::Create);
  ASSERT_EQ(stream.Write("stressed", 8), 8);
  // The parent's stream stays open meanwhile, so the child opens the same block and its answer is
  // visible here without a copy.
  EXPECT_EQ(RunChild("reverse " + name + " 8"), 0u);
  stream.SetPosition(0);
  EXPECT_EQ(stream.Read(buffer, 8), 8);
  EXPECT_STREQ(buffer, "desserts");
}

TEST_F(SharedStream, TheBlockLastsExactlyAsLongAsItsLastStream) {
  CStreamKeeper creator(new CShardMemStream(name, 8, Mode::Create));
  CStreamKeeper opener(new CShardMemStream(name, 4, Mode::Open));
  // The block must survive its creator while the opener still holds it, even though the opener
  // mapped only 4 of the 8 bytes. So creating it again is a repeat, opening 8 bytes works and
  // opening 9 is denied.
  creator.Reset();
  EXPECT_THAT(ErrorOfMaking(name, 8, Mode::Create), IsError(183, "win32 error GUID repeat"));
  EXPECT_THAT(ErrorOfMaking(name, 8, Mode::Open), IsError(0));
  EXPECT_THAT(ErrorOfMaking(name, 9, Mode::Open), IsError(errUnexpected, "MapViewOfFile faild: Win32 error code: 5"));

  // With the last holder gone the name is free again, and opening it finds nothing.
  opener.Reset();
  EXPECT_THAT(Blocks(), testing::IsEmpty());
  EXPECT_THAT(ErrorOfMaking(name, 8, Mode::Open),
              IsError(errUnexpected, "OpenFileMappingA faild: Win32 error code: 2"));
}

TEST_F(SharedStream, WhatACrashedProcessLeftBehindCountsAsAbsent) {
  ASSERT_EQ(RunChild("abandon " + name), 0u);
  ASSERT_EQ(Blocks().size(), 1u);
  // The leftover block held one byte, an x. Create must neither report a repeat nor hand over the
  // old content: all 8 bytes read as zero.
  CShardMemStream stream(name, 8, Mode::Create);
  ASSERT_EQ(stream.Read(buffer, 8), 8);
  EXPECT_STREQ(buffer, "");
}

TEST_F(SharedStream, ThreadsThatComeAndGoLeaveNothingBehind) {
  const auto churn = [&] {
    for (int round = 0; round < 300; ++round) {
      // Whether this succeeds depends on the other threads and is not checked. What counts is that
      // the fixture finds no block once all threads are joined.
      const CShardMemStream stream(name, 8, round % 2 ? Mode::Create : Mode::Open);
    }
  };
  const std::jthread threads[] = {std::jthread(churn), std::jthread(churn), std::jthread(churn)};
}

TEST_F(SharedStream, AnyNameStaysInsideTheUsersOwnNameSpace) {
  // The second name is the first with its slashes written as %2F. If slashes were simply replaced
  // that way, both would mean one block and the second Create would fail, so two blocks prove that
  // the names stay apart.
  CShardMemStream escaping("/../../tmp/" + name, 8, Mode::Create),
      lookalike("%2F..%2F..%2Ftmp%2F" + name, 8, Mode::Create);
  ASSERT_EQ(Blocks().size(), 2u);
  for (const fs::path& block : Blocks()) {
    EXPECT_EQ(fs::status(block).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }

  EXPECT_THAT(ErrorOfMaking("", 8, Mode::Create), IsError(errBadParam, "Bad param"));
  EXPECT_THAT(ErrorOfMaking(name, 0, Mode::Create), IsError(errBadParam, "Bad param"));
  EXPECT_THAT(ErrorOfMaking(name, 8, Mode{2}), IsError(errBadParam, "Bad param"));
  // The name is too long for the system. Only the message is checked, not the code.
  EXPECT_THAT(ErrorOfMaking(name + std::string(300, 'n'), 8, Mode::Create),
              testing::Field(&Error::message, "win32 error create file map faild"));
}

TEST_F(SharedStream, ABlockOfAnotherUserIsNotOpened) {
  const CShardMemStream planted(name, 8, Mode::Create);
  const fs::path block = Blocks().at(0);
  // Only the owner changes; -1 keeps the group.
  if (chown(block.c_str(), geteuid() + 1, -1) != 0) GTEST_SKIP() << "only root can give a file away";
  EXPECT_THAT(ErrorOfMaking(name, 8, Mode::Open),
              IsError(errUnexpected, "OpenFileMappingA faild: Win32 error code: 5"));
  // The block goes back to its owner before the stream that made it is destroyed.
  EXPECT_EQ(chown(block.c_str(), geteuid(), -1), 0);
}

TEST_F(SharedStream, NeverLeavesItsBlock) {
  CShardMemStream stream(name, 8, Mode::Create);
  // From position 0 in a block of 8, -1 and 9 are the nearest offsets outside. The multiples of 4
  // GiB would turn into a valid 0 if they were cut to 32 bits.
  for (const int64_t offset : {int64_t{-1}, int64_t{9}, int64_t{1} << 32, -(int64_t{1} << 32), INT64_MIN}) {
    EXPECT_MINUS_ONE(stream.Seek(offset, SeekOrigin::Current), errEndOfData, "Position can't large than end");
    EXPECT_EQ(stream.SetPosition(offset), -1);
  }
  EXPECT_EQ(stream.Seek(-3, SeekOrigin::End), 5);
  // A read of 4 from position 5 would end at 9. It is refused as a whole instead of giving the 3
  // bytes that are there, as a file stream would.
  EXPECT_MINUS_ONE(stream.Read(buffer, 4), 0);
  // In 32 bits, 5 + UINT32_MAX wraps to 4 and would seem to fit.
  EXPECT_MINUS_ONE(stream.Write(buffer, UINT32_MAX), 0);
  EXPECT_MINUS_ONE(stream.Read(nullptr, 1), errBadPointer);
  EXPECT_MINUS_ONE(stream.CopyFrom(&stream, 1), errUnexpected, "CShardMemStream::CopyFrom not implement");
  EXPECT_EQ(stream.GetWritePointer(4), nullptr);

  *stream.GetWritePointer(3) = 'w';
  // Taking the pointer moved the position on by 3, from 5 to the end at 8.
  EXPECT_TRUE(stream.IsEOF());
  stream.SetPosition(5);
  EXPECT_EQ(stream.Read(buffer, 3), 3);
  EXPECT_STREQ(buffer, "w");
}

class MappedFile : public testing::Test {
 protected:
  Bytes Write(size_t size) const {
    Bytes content(size);
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<uint8_t>(i % 251);
    WriteFile(path, content);
    return content;
  }

  const TempFolder folder;
  const std::string path = folder / "mapped-é";
  const uint32_t page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
  uint8_t byte = 0;
};

TEST_F(MappedFile, ReadsRightAcrossWindowEnds) {
  // About 4 MB with pages of 4096 bytes. The file then takes two full windows and a piece of a
  // third.
  const uint32_t window = 1000 * page;
  const Bytes content = Write(2 * window + 1234);
  CFileMapReadOnlyStream stream(path);
  ASSERT_EQ(stream.GetSize(), std::ssize(content));

  // Small reads, reads that end where a window does, and one that is longer than two windows.
  for (const uint32_t step : {99'991u, window / 2, 3 * window}) {
    // Starting at 17 shifts the reads of half a window, so that they cross the multiples of the
    // window instead of ending on them.
    for (const int64_t start : {0, 17}) {
      ASSERT_EQ(stream.Seek(start, SeekOrigin::Begin), start);
      // The skipped bytes are put in first, so the result can be compared with the whole file.
      Bytes all(content.begin(), content.begin() + start), piece(step);
      for (int32_t got = 0; (got = stream.Read(piece.data(), step)) > 0;) {
        all.insert(all.end(), piece.begin(), piece.begin() + got);
        // Only the read that reaches the end may be short.
        ASSERT_TRUE(got == static_cast<int32_t>(step) || stream.IsEOF());
      }
      EXPECT_TRUE(all == content) << step << " from " << start;
    }
  }
  // Reaching the end gives 0 and records no error, unlike in CFileStream.
  EXPECT_THAT(LastError(), IsError(0));
}

// Such a stream cannot be positioned with SetPosition, only with Seek.
TEST_F(MappedFile, IsCopiedWholeWhereverItStands) {
  const Bytes content = Write(1000 * page + 99);
  CFileMapReadOnlyStream stream(path);
  ASSERT_EQ(stream.Seek(17, SeekOrigin::Begin), 17);
  // Loading must take the file from its first byte, although the stream stands at 17.
  CMemoryStream memory;
  ASSERT_TRUE(Succeeded(memory.LoadFromStream(&stream)));
  EXPECT_TRUE(Bytes(memory.GetMemory(), memory.GetMemory() + memory.GetSize()) == content);

  ASSERT_EQ(stream.Seek(5, SeekOrigin::Begin), 5);
  CFileStream copy(folder / "copy", fmCreate);
  EXPECT_EQ(copy.CopyFrom(&stream, kWholeSource), std::ssize(content));
  EXPECT_TRUE(ReadFile(folder / "copy") == content);
}

TEST_F(MappedFile, ReadsBeyondFourGibibytes) {
  // Only the last byte is written, so a file system with sparse files stores little. Cut to 32
  // bits the offset would be 1 GiB, where the file reads as zero instead of 7.
  constexpr int64_t kFar = int64_t{5} << 30;
  const FileHandle file = file_create(path);
  file_seek(file, kFar, SeekOrigin::Begin);
  file_write(file, "\7", 1);
  file_close(file);

  CFileMapReadOnlyStream stream(path);
  EXPECT_EQ(stream.Seek(-1, SeekOrigin::End), kFar);
  EXPECT_EQ(stream.Read(&byte, 1), 1);
  EXPECT_EQ(byte, 7);
}

TEST_F(MappedFile, ASeekOutsideTheFileReadsNothing) {
  const Bytes content = Write(page + 10);
  CFileMapReadOnlyStream stream(path);
  const std::string failed = "map view failed, offset:";

  // The seek returns the new position even though nothing can be mapped there, and only the record
  // tells. The offset in the text is rounded down to a page: with 4096-byte pages, 4107 gives
  // 4096.
  EXPECT_EQ(stream.Seek(1, SeekOrigin::End), page + 11);
  EXPECT_THAT(LastError(), IsError(errUnexpected, failed + std::to_string(page)));
  EXPECT_EQ(stream.Read(&byte, 1), 0);
  // Added to the current position this would overflow, so the result stops at INT64_MAX.
  EXPECT_EQ(stream.Seek(INT64_MAX, SeekOrigin::Current), INT64_MAX);
  EXPECT_EQ(stream.Read(&byte, 1), 0);
  // A negative position is kept as well, but a read there fails instead of giving 0. Rounding down
  // takes -5 to minus one page.
  EXPECT_EQ(stream.Seek(-5, SeekOrigin::Begin), -5);
  EXPECT_MINUS_ONE(stream.Read(&byte, 1), errUnexpected, failed + "-" + std::to_string(page));

  uint32_t distance = 0;
  // A view starts on a page boundary, so the byte asked for lies `distance` bytes into it, here 3.
  const uint8_t* view = stream.MapView(page + 3, page, &distance);
  ASSERT_EQ(distance, 3u);
  EXPECT_EQ(view[distance], content[page + 3]);
  EXPECT_TRUE(stream.UnmapView(&view));
  // The first call used up the pointer, so the same variable is refused the second time.
  EXPECT_REFUSED(stream.UnmapView(&view), errBadPointer);

  // MapView did not move the stream: from -5, 14 further is 9, and the byte there is 9.
  EXPECT_EQ(stream.Seek(14, SeekOrigin::Current), 9);
  EXPECT_EQ(stream.Read(&byte, 1), 1);
  EXPECT_EQ(byte, 9);
  EXPECT_MINUS_ONE(stream.Write(&byte, 1), errUnexpected, "interface not support");
  EXPECT_MINUS_ONE(stream.SetPosition(0), errUnexpected, "interface not support");
}

TEST_F(MappedFile, SaysWhyItCouldNotBeMade) {
  CFileMapReadOnlyStream missing(path);
  EXPECT_THAT(LastError(), IsError(errUnexpected, "file not exists path:" + path));
  // The stream object exists but has no file behind it, so reads fail.
  EXPECT_MINUS_ONE(missing.Read(&byte, 1), errUnexpected);

  const CFileMapReadOnlyStream aFolder(folder.Path().string());
  EXPECT_THAT(LastError(), IsError(errUnexpected, "file open faild:" + folder.Path().string() + "::5"));

  // A file without content cannot be mapped, which Windows reports as 1006.
  Write(0);
  const CFileMapReadOnlyStream empty(path);
  EXPECT_THAT(LastError(), IsError(errUnexpected, "win32 error create file map faild ,err code:1006"));
}

}  // namespace
