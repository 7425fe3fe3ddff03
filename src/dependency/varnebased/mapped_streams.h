// Streams over memory that the system maps. Their constructors are boundaries: the reason for a failure goes into the
// error record, and the stream that results can only be released.
#pragma once

#include <cstdint>
#include <string_view>

#include "kavrin/stream.h"
#include "os/mapping.h"
#include "varnebased/sysutils/files.h"

namespace VarneBased {

// A stream of fixed size over a named block that one process creates and other processes of the same user open. The
// block lasts until the last stream on it is released. Nothing here orders one process's writes with another's reads.
class CShardMemStream final : public IVarneStream {
 public:
  enum class Mode : int32_t { Create = 0, Open = 1 };

  // A failure to create has the system's error number as its code. Opening fails when the block is smaller than `size`.
  CShardMemStream(std::string_view name, uint32_t size, Mode mode);

  int64_t KAVRIN_CALL GetPosition() override { return position_; }
  int64_t KAVRIN_CALL SetPosition(int64_t position) override;
  int64_t KAVRIN_CALL GetSize() override { return size_; }
  bool KAVRIN_CALL SetSize(int64_t) override { return false; }
  // All `count` bytes, or -1 with nothing done and nothing recorded.
  int32_t KAVRIN_CALL Read(void* buffer, uint32_t count) override;
  int32_t KAVRIN_CALL Write(const void* buffer, uint32_t count) override;
  int64_t KAVRIN_CALL Seek(int64_t offset, SeekOrigin origin) override;
  // Not offered.
  int64_t KAVRIN_CALL CopyFrom(IVarneStream* source, int64_t count) override;
  bool KAVRIN_CALL IsWriteOnly() override { return false; }
  bool KAVRIN_CALL IsEOF() override { return position_ == size_; }
  void KAVRIN_CALL Release() override;

  // The next `count` bytes in place, which the position then passes. Null when there are not that many.
  uint8_t* GetWritePointer(uint32_t count);
  const uint8_t* GetReadPointer(uint32_t count) { return GetWritePointer(count); }

 private:
  void Create(std::string_view name);
  void Open(std::string_view name);
  bool CanTransfer(uint32_t count) const;

  uint32_t size_;
  uint32_t position_ = 0;
  Os::SharedBlock block_;
  Os::View view_;
};

// Reads a file through a mapped window that moves along. The file must not shrink meanwhile: the system does not
// prevent that, and ends a process that reads what is no longer there.
class CFileMapReadOnlyStream final : public IVarneStream {
 public:
  // An empty file cannot be mapped. The mapping has no name, so the second argument is not used.
  explicit CFileMapReadOnlyStream(std::string_view fileName, std::string_view mappingName = {});
  CFileMapReadOnlyStream(const CFileMapReadOnlyStream&) = delete;
  CFileMapReadOnlyStream& operator=(const CFileMapReadOnlyStream&) = delete;
  ~CFileMapReadOnlyStream();

  int64_t KAVRIN_CALL GetPosition() override { return position_; }
  int64_t KAVRIN_CALL GetSize() override { return size_; }
  // Of any length. 0 at or beyond the end.
  int32_t KAVRIN_CALL Read(void* buffer, uint32_t count) override;
  // A position outside the file is taken and returned too, with an error in the record.
  int64_t KAVRIN_CALL Seek(int64_t offset, SeekOrigin origin) override;
  bool KAVRIN_CALL IsWriteOnly() override { return false; }
  bool KAVRIN_CALL IsEOF() override { return position_ >= size_; }
  void KAVRIN_CALL Release() override { delete this; }

  // Not offered.
  int64_t KAVRIN_CALL SetPosition(int64_t position) override;
  bool KAVRIN_CALL SetSize(int64_t size) override;
  int32_t KAVRIN_CALL Write(const void* buffer, uint32_t count) override;
  int64_t KAVRIN_CALL CopyFrom(IVarneStream* source, int64_t count) override;

  // Moves the window: up to `length` bytes, from the nearest place at or before `offset` where a view can start.
  // `distance`, which may be null, receives how far into the view `offset` lies. A boundary: null on failure.
  // The view lasts until the next Read, Seek or MapView.
  const uint8_t* MapView(int64_t offset, uint32_t length, uint32_t* distance);
  // Gives up the present view, and empties the pointer to it. A boundary.
  bool UnmapView(const uint8_t** view);

 private:
  void Open(std::string_view fileName);
  void MoveWindow(int64_t offset, uint32_t length);
  bool WindowHolds(int64_t offset) const { return view_ && offset >= windowStart_ && offset < windowEnd_; }

  FileHandle file_ = kInvalidFile;
  int64_t size_ = 0;
  int64_t position_ = 0;
  Os::View view_;
  int64_t windowStart_ = 0;
  int64_t windowEnd_ = 0;
};

}  // namespace VarneBased
