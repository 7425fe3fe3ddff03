/*
 * Holds a byte string that the caller reads and changes through the IString interface and frees
 * with Release.
 */
#pragma once

#include <string>

#include "kavrin/video_encoder.h"

namespace Quenta {

// An operation that fails leaves the content as it was, and the reason in the error record.
class CStringImpl : public IString {
 public:
  explicit CStringImpl(std::string bytes) : bytes_(std::move(bytes)) {}
  virtual ~CStringImpl() = default;

  // The pointer belongs to bytes_ and may dangle after the next change or Release.
  const char* KAVRIN_CALL GetString() override { return bytes_.c_str(); }
  void KAVRIN_CALL SetString(const char* text) override;
  // Counts bytes, including zeros inside the content, where a reader of GetString would stop
  // early.
  uint32_t KAVRIN_CALL GetLength() override { return static_cast<uint32_t>(bytes_.size()); }
  uint32_t KAVRIN_CALL GetSize() override { return GetLength(); }
  const uint8_t* KAVRIN_CALL GetBuffer() override { return reinterpret_cast<const uint8_t*>(bytes_.data()); }
  void KAVRIN_CALL SetBuffer(const void* data, uint32_t size) override;
  void KAVRIN_CALL AppendString(const char* text) override;
  void KAVRIN_CALL AppendBuffer(const void* data, uint32_t size) override;
  void KAVRIN_CALL Clear() override { bytes_.clear(); }
  bool KAVRIN_CALL IsEmpty() override { return bytes_.empty(); }
  // The object has to come from new, and must not be touched afterwards.
  void KAVRIN_CALL Release() override { delete this; }

 private:
  std::string bytes_;
};

}  // namespace Quenta
