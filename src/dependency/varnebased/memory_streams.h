#pragma once

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "varnebased/varne_base_streams.h"

namespace VarneBased {

// Reads and seeks in a heap block that it owns. The operations are boundaries that clear the error record on success.
class CCustomMemoryStream : public CVarneStreamImpl {
 public:
  ~CCustomMemoryStream() override { std::free(memory_); }

  // 0 at the end.
  int32_t KAVRIN_CALL Read(void* buffer, uint32_t count) override;
  // Not beyond the end. A position before the beginning is taken, and nothing can be read or written there.
  int64_t KAVRIN_CALL Seek(int64_t offset, SeekOrigin origin) override;
  bool KAVRIN_CALL IsEOF() override { return !memory_ || GetPosition() == size_; }

  // Save the whole content, wherever the position is. An empty stream gives false without an error.
  bool SaveToStream(IVarneStream* destination);
  bool SaveToFile(std::string_view fileName);

  uint8_t* GetMemory() const { return memory_; }

 protected:
  // Takes a block from malloc in place of the present one, which it does not free. Raises for a negative size.
  void SetPointer(uint8_t* memory, int64_t size);

  int64_t Size() const { return size_; }
  int64_t Position() const { return position_; }
  void MoveTo(int64_t position) { position_ = position; }

 private:
  uint8_t* memory_ = nullptr;
  int64_t size_ = 0;
  int64_t position_ = 0;
};

// A stream in memory that grows as it is written. What fails to grow it leaves it as it was.
class CMemoryStream : public CCustomMemoryStream {
 public:
  // Added bytes are zero. A position beyond the new end moves to the end.
  bool KAVRIN_CALL SetSize(int64_t size) override;
  int32_t KAVRIN_CALL Write(const void* buffer, uint32_t count) override;

  // Replace the content, and leave the position at its end. An empty source is an error.
  bool LoadFromStream(IVarneStream* source);
  bool LoadFromFile(std::string_view fileName);

  // Rounded up to a multiple of 8192; content that no longer fits is cut off. Raises when the block cannot be had.
  void SetCapacity(int64_t capacity);
  int64_t GetCapacity() const { return capacity_; }
  void Clear();

 protected:
  // Rounds `capacity`, and gives the block of that size that takes the present one's place: null for 0.
  // A boundary: after a failure the result is null too, and the present block is untouched.
  virtual uint8_t* Realloc(int64_t& capacity);

 private:
  void Resize(uint8_t* memory, int64_t size);

  int64_t capacity_ = 0;
};

}  // namespace VarneBased
