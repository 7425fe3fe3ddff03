#pragma once

#include <cstdint>
#include <string_view>

#include "kavrin/stream.h"
#include "varnebased/sysutils/files.h"

namespace VarneBased {

// As the count of CopyFrom.
inline constexpr int64_t kWholeSource = 0;

// What a stream can do once it has Read, Write, Seek and IsEOF.
class CVarneStreamImpl : public IVarneStream {
 public:
  CVarneStreamImpl() = default;
  CVarneStreamImpl(const CVarneStreamImpl&) = delete;
  CVarneStreamImpl& operator=(const CVarneStreamImpl&) = delete;
  virtual ~CVarneStreamImpl() = default;

  int64_t KAVRIN_CALL GetPosition() override { return Seek(0, SeekOrigin::Current); }
  int64_t KAVRIN_CALL SetPosition(int64_t position) override { return Seek(position, SeekOrigin::Begin); }
  int64_t KAVRIN_CALL GetSize() override;
  bool KAVRIN_CALL SetSize(int64_t) override { return false; }
  // Moves all `count` bytes and clears the error record, or fails.
  int64_t KAVRIN_CALL CopyFrom(IVarneStream* source, int64_t count) override;
  bool KAVRIN_CALL IsWriteOnly() override { return false; }
  // Clears the error record first, so whatever is in it afterwards went wrong in closing.
  void KAVRIN_CALL Release() override;
};

// A stream over an open file, which it borrows.
class CHandleStream : public CVarneStreamImpl {
 public:
  explicit CHandleStream(FileHandle handle);

  // Leaves the position at 0.
  bool KAVRIN_CALL SetSize(int64_t size) override;
  // At the end of the file: -1 with errEndOfData.
  int32_t KAVRIN_CALL Read(void* buffer, uint32_t count) override;
  int32_t KAVRIN_CALL Write(const void* buffer, uint32_t count) override;
  int64_t KAVRIN_CALL Seek(int64_t offset, SeekOrigin origin) override;
  bool KAVRIN_CALL IsEOF() override { return eof_; }

  // Clears the error record.
  virtual FileHandle KAVRIN_CALL GetHandle();

 protected:
  FileHandle Handle() const { return handle_; }

 private:
  FileHandle handle_;
  bool eof_ = false;
};

// A stream over a file that it opens and closes itself.
class CFileStream : public CHandleStream {
 public:
  // `mode` is fmCreate, fmOpenRead or another mode of file_open, whose error it raises.
  CFileStream(std::string_view fileName, uint16_t mode);
  // Leaves the outcome of closing in the error record: a write can fail as late as this.
  ~CFileStream() override;
};

// Where a seek leads in a stream with this position and size. A sum that 64 bits cannot hold becomes the nearest value
// that they can. Raises errUnexpected for an unknown origin.
int64_t seek_target(int64_t offset, SeekOrigin origin, int64_t position, int64_t size);

}  // namespace VarneBased
