#ifndef KAVRIN_STREAM_H
#define KAVRIN_STREAM_H

#include "kavrin/abi.h"

namespace VarneBased {

enum class SeekOrigin : int32_t { Begin = 0, Current = 1, End = 2 };

// A stream of bytes. A host implements it to receive an export somewhere other than in a file.
struct IVarneStream {
  // Positions and sizes are -1 on failure.
  virtual int64_t KAVRIN_CALL GetPosition() = 0;
  // Returns the new position.
  virtual int64_t KAVRIN_CALL SetPosition(int64_t position) = 0;
  virtual int64_t KAVRIN_CALL GetSize() = 0;
  virtual bool KAVRIN_CALL SetSize(int64_t size) = 0;
  // Returns the bytes read, which may be fewer than `count`, or -1.
  virtual int32_t KAVRIN_CALL Read(void* buffer, uint32_t count) = 0;
  // Returns the bytes written, or -1. To the exporter anything but `count` is a failure.
  virtual int32_t KAVRIN_CALL Write(const void* buffer, uint32_t count) = 0;
  // Returns the new position from the beginning, or -1.
  virtual int64_t KAVRIN_CALL Seek(int64_t offset, SeekOrigin origin) = 0;
  // Copies `count` bytes from the source's position, or the whole source for 0. Returns the bytes copied, or -1.
  virtual int64_t KAVRIN_CALL CopyFrom(IVarneStream* source, int64_t count) = 0;
  virtual bool KAVRIN_CALL IsWriteOnly() = 0;
  // True once a read has met the end.
  virtual bool KAVRIN_CALL IsEOF() = 0;
  // Destroys the stream. The exporter never releases a stream of the host's.
  virtual void KAVRIN_CALL Release() = 0;
};

}  // namespace VarneBased

#endif
