/*
 * Checks the growing memory stream: its capacity steps, its position rules, and saving to and
 * loading from files. Each test starts with ten digits written and the position behind them.
 * Failed allocations and closings are brought about by flags that affect one call of the same
 * thread, after which the stream must still hold what it held before.
 */
#include "varnebased/memory_streams.h"

#include "faults.h"
#include "support/files.h"

namespace {

using namespace Testing;
using namespace VarneBased;

class MemoryStreams : public testing::Test {
 protected:
  MemoryStreams() { stream.Write("0123456789", 10); }
  // Reads the memory directly, so the position neither matters nor moves.
  std::string Content() { return {stream.GetMemory(), stream.GetMemory() + stream.GetSize()}; }

  CMemoryStream stream;
  char buffer[8] = {};
};

TEST_F(MemoryStreams, GrowInStepsAndShrinkOnRequest) {
  // With the ten digits this makes exactly 8192 bytes, which fills the first step. One more byte
  // takes the capacity to 16384.
  const std::string filler(8182, '-');
  EXPECT_EQ(stream.Write(filler.data(), 8182), 8182);
  EXPECT_EQ(stream.GetCapacity(), 8192);
  EXPECT_EQ(stream.Write("!", 1), 1);
  EXPECT_EQ(stream.GetCapacity(), 16384);
  stream.SetPosition(8);
  stream.Write("abc", 3);
  // The three letters replaced 8, 9 and the first dash, and the size did not change.
  EXPECT_EQ(Content(), "01234567abc" + filler.substr(1) + "!");

  // The capacity is rounded up to 8192, one less than the 8193 bytes held, so the last byte is
  // lost.
  stream.SetCapacity(1);
  EXPECT_EQ(stream.GetSize(), 8192);
  // Shrinking pulls the position back to the new end. Growing again must give zeros, not the old 3
  // and 4.
  ASSERT_TRUE(stream.SetSize(3));
  EXPECT_EQ(stream.GetPosition(), 3);
  ASSERT_TRUE(stream.SetSize(5));
  EXPECT_EQ(Content(), std::string("012\0\0", 5));

  stream.Clear();
  EXPECT_EQ(stream.GetMemory(), nullptr);
  EXPECT_EQ(stream.GetCapacity(), 0);
  EXPECT_EQ(stream.Read(buffer, 1), 0);
  // After Clear there is no memory at all, and even a write of no bytes is refused.
  EXPECT_MINUS_ONE(stream.Write("", 0), errBufferTooSmall, "Dest buffer is not enough");
}

TEST_F(MemoryStreams, StayInsideTheirContent) {
  EXPECT_EQ(stream.Seek(-3, SeekOrigin::End), 7);
  EXPECT_FALSE(stream.IsEOF());
  EXPECT_MINUS_ONE(stream.SetPosition(11), errEndOfData, "Position can't large than end");
  // The position is 7 here, so the sum would overflow and must not turn into a valid position.
  EXPECT_MINUS_ONE(stream.Seek(INT64_MAX, SeekOrigin::Current), errEndOfData);
  EXPECT_MINUS_ONE(stream.Seek(0, SeekOrigin{3}), errUnexpected, "Unexpected error");
  EXPECT_MINUS_ONE(stream.Read(nullptr, 1), errBadPointer);
  EXPECT_MINUS_ONE(stream.Write(nullptr, 1), errBadPointer);

  EXPECT_EQ(stream.Read(buffer, 7), 3);
  EXPECT_STREQ(buffer, "789");
  EXPECT_EQ(stream.Read(buffer, 7), 0);
  EXPECT_TRUE(stream.IsEOF());

  // SetPosition accepts a negative position. Reading and writing there are what fail.
  EXPECT_EQ(stream.SetPosition(-2), -2);
  EXPECT_MINUS_ONE(stream.Read(buffer, 1), 0);
  EXPECT_MINUS_ONE(stream.Write("x", 1), errBadParam, "Count can't less than zero");
}

TEST_F(MemoryStreams, AreUnchangedByAResizingThatFails) {
  EXPECT_REFUSED(stream.SetSize(-1), errBadParam, "Size can't be less than zero");
  EXPECT_REFUSED(stream.SetSize(INT64_MAX), errNoMemory, "No enough memory");
  // SetCapacity raises its error, where SetSize returns false.
  EXPECT_RAISES(stream.SetCapacity(-1), errBadParam);
  // The flag is used up by one realloc, so it is set again for the write. Both ask for more than
  // the 8192 bytes held, which makes a realloc necessary.
  failNextRealloc = true;
  EXPECT_REFUSED(stream.SetSize(10000), errNoMemory, "No enough memory");
  failNextRealloc = true;
  EXPECT_MINUS_ONE(stream.Write(Bytes(10000).data(), 10000), errNoMemory, "No enough memory");

  // A failed realloc leaves the old block valid, so content, position and capacity must all be as
  // before.
  EXPECT_EQ(Content(), "0123456789");
  EXPECT_EQ(stream.GetPosition(), 10);
  EXPECT_EQ(stream.GetCapacity(), 8192);
}

TEST_F(MemoryStreams, SaveAndLoadTheirWholeContent) {
  const TempFolder folder;
  ASSERT_TRUE(Succeeded(stream.SaveToFile(folder / "saved")));
  stream.Write("more", 4);
  // Loading replaces the 14 bytes now held instead of adding to them, and leaves the position at
  // the end.
  ASSERT_TRUE(Succeeded(stream.LoadFromFile(folder / "saved")));
  EXPECT_EQ(stream.GetPosition(), 10);
  EXPECT_EQ(Content(), "0123456789");

  // Saving an empty stream fails without an error code but still creates the file: loading it
  // reports an empty source, not a missing file.
  EXPECT_REFUSED(CMemoryStream().SaveToFile(folder / "empty"), 0);
  EXPECT_REFUSED(stream.LoadFromFile(folder / "empty"), errEmptySource, "Soure Stream is empty");
  EXPECT_REFUSED(stream.LoadFromFile(folder / "missing"), errIO);
  EXPECT_REFUSED(stream.SaveToFile("/dev/full"), errIO, "file_write error: Win32 error code: 112");
  // All bytes are written, yet the save must fail, since closing can be the first to report a full
  // disk.
  failNextClose = true;
  EXPECT_REFUSED(stream.SaveToFile(folder / "saved"), errIO, "file_close error: Win32 error code: 112");
}

}  // namespace
