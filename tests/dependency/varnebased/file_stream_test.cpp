/*
 * Exercises file streams on a real five-byte file: reading, seeking, resizing, access modes,
 * closing and copying from one stream to another. Failures are expected as -1, false or an
 * exception, with the reason in the thread's error record. The copy tests use a stream that moves
 * only a few bytes per call, or none, to reach the paths that ordinary files seldom take.
 */
#include "faults.h"
#include "support/files.h"
#include "varnebased/varne_base_streams.h"

namespace {

using namespace Testing;
using namespace VarneBased;

class FileStream : public testing::Test {
 protected:
  FileStream() { WriteFile(path, Bytes{1, 2, 3, 4, 5}); }

  const TempFolder folder;
  const std::string path = folder / "film-é-日本.bin";
  // Error texts carry the path in a one-byte encoding: é becomes the byte E9, and each of the two
  // Japanese characters becomes a question mark.
  const std::string ansiPath = folder / "film-\xE9-??.bin";
  Bytes buffer = Bytes(8);
};

TEST_F(FileStream, ReadsToTheEndAndSaysSo) {
  CFileStream stream(path, fmOpenRead);
  const CFileStream otherReader(path, fmOpenRead);
  EXPECT_EQ(stream.SetPosition(2), 2);
  EXPECT_EQ(stream.GetSize(), 5);
  // From position 2 only 3 of the 5 bytes remain. The read returns that count and leaves the rest
  // of the buffer alone.
  EXPECT_EQ(stream.Read(buffer.data(), 8), 3);
  EXPECT_EQ(buffer, (Bytes{3, 4, 5, 0, 0, 0, 0, 0}));
  // Standing at the end is not yet EOF, and asking for 0 bytes does not make it so. Only a read
  // that wants bytes and gets none fails and sets it.
  EXPECT_EQ(stream.Read(buffer.data(), 0), 0);
  EXPECT_FALSE(stream.IsEOF());

  EXPECT_MINUS_ONE(stream.Read(buffer.data(), 1), errEndOfData, "End of file");
  EXPECT_TRUE(stream.IsEOF());
  EXPECT_EQ(stream.Seek(-1, SeekOrigin::End), 4);
  EXPECT_FALSE(stream.IsEOF());
  EXPECT_THAT(LastError(), IsError(errEndOfData)) << "a seek leaves the record alone";
  // Asking for the handle clears the record, which the seek did not.
  stream.GetHandle();
  EXPECT_THAT(LastError(), IsError(0));
}

TEST_F(FileStream, WorksBeyondFourGibibytes) {
  // One byte short of 8 GiB, so the two bytes written below lie on either side of a multiple of 4
  // GiB.
  constexpr int64_t kFar = 0x1'FFFF'FFFF;
  CFileStream stream(path, fmCreate);
  EXPECT_EQ(stream.GetSize(), 0);
  EXPECT_EQ(stream.SetPosition(kFar), kFar);
  EXPECT_EQ(stream.Write("\7\10", 2), 2);
  EXPECT_EQ(stream.GetSize(), kFar + 2);

  // This cuts off the second byte and also moves the position to 0. That is why the seek from the
  // current position lands on kFar and the read finds one byte, the 7.
  ASSERT_TRUE(stream.SetSize(kFar + 1));
  EXPECT_EQ(stream.GetPosition(), 0);
  EXPECT_EQ(stream.Seek(kFar, SeekOrigin::Current), kFar);
  EXPECT_EQ(stream.Read(buffer.data(), 8), 1);
  EXPECT_EQ(buffer[0], 7);
}

TEST_F(FileStream, TheModeDecidesWhatIsAllowed) {
  for (const auto& [mode, reads, writes] : {std::tuple{0x0C, true, false}, {0x141, false, true}, {0x22, true, true}}) {
    CFileStream stream(path, static_cast<uint16_t>(mode));
    EXPECT_EQ(stream.Read(buffer.data(), 1), reads ? 1 : -1) << mode;
    // The write falls inside the five bytes, so an unchanged size also shows that opening did not
    // empty the file.
    EXPECT_EQ(stream.Write("x", 1), writes ? 1 : -1) << mode;
    EXPECT_EQ(stream.GetSize(), 5);
  }
  for (const uint16_t mode : {0x03, 0x13, 0x50}) {
    EXPECT_RAISES(CFileStream(path, mode), errBadParam, "file_open error: bad access mode, filename = " + ansiPath);
  }

  // Both writers stay open until the test ends, and while they do, creating the file anew is
  // refused with 32, a sharing violation.
  const CFileStream sharing(path, fmOpenWrite | fmShareWrite), alone(path, fmOpenWrite | fmShareRead);
  EXPECT_RAISES(CFileStream(path, fmCreate), errIO,
                "file_create error, filename is " + ansiPath + ": Win32 error code: 32");
}

TEST_F(FileStream, FailuresCarryTheirTextAndTheSystemsNumber) {
  EXPECT_RAISES(CFileStream(path + "x", fmOpenRead), errIO,
                "file_open error, filename = " + ansiPath + "x: Win32 error code: 2");
  // The constructor turns away only the invalid handle value. A number that belongs to no open
  // file gets through and fails at the first read.
  EXPECT_RAISES(CHandleStream(kInvalidFile), errBadParam, "CHandleStream::CHandleStream: bad file handle");
  EXPECT_MINUS_ONE(CHandleStream(INT32_MAX).Read(buffer.data(), 1), errIO, "file_read error: Win32 error code: 6");

  CFileStream stream(path, fmOpenRead);
  // Null is refused even when no bytes are asked for.
  EXPECT_MINUS_ONE(stream.Read(nullptr, 0), errBadPointer, "Bad pointer");
  EXPECT_MINUS_ONE(stream.Write(nullptr, 1), errBadPointer, "Bad pointer");
  EXPECT_MINUS_ONE(stream.Write("x", 1), errIO, "file_write error: Win32 error code: 5");
  EXPECT_MINUS_ONE(stream.SetPosition(-1), errIO, "file_seek error: Win32 error code: 131");
  EXPECT_MINUS_ONE(stream.Seek(0, SeekOrigin{3}), errIO, "file_seek error: Win32 error code: 87");
  EXPECT_REFUSED(stream.SetSize(-1), errIO, "Stream Size less than Seek");
  // The stream was opened for reading only. The number at the end of the text is left open here.
  EXPECT_REFUSED(stream.SetSize(2), errIO, testing::StartsWith("file_set_current_end: Win32 error code: "));
  EXPECT_EQ(stream.GetPosition(), 0);

  // The target exists already, as a folder. The refused move leaves the file in place, so the
  // first delete below can succeed.
  EXPECT_REFUSED(move_file(path, folder.Path().string()), errIO,
                 "move_file error, filename = " + ansiPath + ": Win32 error code: 183");
  EXPECT_TRUE(file_delete(path));
  EXPECT_THAT(LastError(), IsError(0));
  EXPECT_REFUSED(file_delete(path), errIO, "file_delete error, filename = " + ansiPath + ": Win32 error code: 2");
}

TEST_F(FileStream, ReleaseLeavesTheOutcomeOfClosingInTheRecord) {
  IVarneStream* stream = new CFileStream(path, fmCreate);
  RecordError(errBadParam, "stale");
  // Release closes the file and overwrites the stale record with the outcome, since it returns no
  // result to check.
  stream->Release();
  EXPECT_THAT(LastError(), IsError(0));

  stream = new CFileStream(path, fmCreate);
  // The file really is closed, but the call reports a full disk, which becomes Win32 code 112.
  failNextClose = true;
  stream->Release();
  EXPECT_THAT(LastError(), IsError(errIO, "file_close error: Win32 error code: 112"));
}

// Moves at most `limit` bytes in a call. With -1 it fails without saying why.
class GrudgingStream : public CFileStream {
 public:
  using CFileStream::CFileStream;
  // The default limits nothing, because the tests never ask for more in one call.
  int32_t limit = INT32_MAX;

  int32_t KAVRIN_CALL Read(void* buffer, uint32_t count) override {
    return limit < 0 ? -1 : CFileStream::Read(buffer, std::min<uint32_t>(count, limit));
  }
  int32_t KAVRIN_CALL Write(const void* buffer, uint32_t count) override {
    return limit < 0 ? -1 : CFileStream::Write(buffer, std::min<uint32_t>(count, limit));
  }
};

TEST_F(FileStream, CopyFromMovesEveryByteDespiteShortReadsAndWrites) {
  // The pattern repeats every 251 bytes, and 61440 % 251 is 196, so data shifted by 61440 bytes
  // does not match.
  Bytes content(2 * 61440 + 1);
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i % 251);
  WriteFile(path, content);

  for (const auto& [readLimit, writeLimit] : {std::pair{INT32_MAX, INT32_MAX}, {1000, INT32_MAX}, {INT32_MAX, 777}}) {
    GrudgingStream source(path, fmOpenRead), target(folder / "copy", fmCreate);
    source.limit = readLimit;
    target.limit = writeLimit;
    // A copy with a count starts at the source's position, here 10. The copy of the whole source
    // goes back to its start by itself, and its bytes follow the first ones in the target.
    source.SetPosition(10);
    EXPECT_EQ(target.CopyFrom(&source, 61441), 61441);
    EXPECT_EQ(target.CopyFrom(&source, kWholeSource), std::ssize(content));

    Bytes expected(content.begin() + 10, content.begin() + 10 + 61441);
    expected.insert(expected.end(), content.begin(), content.end());
    // The comparison stands inside EXPECT_TRUE so that a failure does not print the whole content.
    EXPECT_TRUE(ReadFile(folder / "copy") == expected) << readLimit << ", " << writeLimit;
  }
}

TEST_F(FileStream, CopyFromFailsWithAReasonWhenItCannotMoveTheCount) {
  GrudgingStream source(path, fmOpenRead), target(folder / "copy", fmCreate);
  EXPECT_MINUS_ONE(target.CopyFrom(nullptr, -1), errBadParam, "Count can't be less than zero");
  EXPECT_MINUS_ONE(target.CopyFrom(nullptr, 1), errBadPointer, "Bad pointer");
  // Nothing to copy is a success, not an end-of-data error.
  EXPECT_EQ(source.CopyFrom(&target, kWholeSource), 0) << "an empty source";
  // The source holds 5 bytes, so a count of 6 cannot be met.
  EXPECT_MINUS_ONE(target.CopyFrom(&source, 6), errEndOfData, "End of file");

  CFileStream full("/dev/full", fmCreate);
  EXPECT_MINUS_ONE(full.CopyFrom(&source, kWholeSource), errIO, "file_write error: Win32 error code: 112");

  // A stalled stream moves nothing, either quietly with 0 or with -1 and no reason. CopyFrom must
  // stop in both cases and supply a reason that tells the sides apart: a stuck target gives
  // errBufferTooSmall, a stuck source errEndOfData. The source is read first, so it decides when
  // both are stuck.
  for (const int32_t stall : {0, -1}) {
    source.limit = 1;
    target.limit = stall;
    EXPECT_MINUS_ONE(target.CopyFrom(&source, kWholeSource), errBufferTooSmall);
    source.limit = stall;
    EXPECT_MINUS_ONE(target.CopyFrom(&source, kWholeSource), errEndOfData);
  }
}

}  // namespace
