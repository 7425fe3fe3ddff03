#pragma once

#include "kavrin/stream.h"
#include "support/files.h"

namespace Testing {

// A host's stream in memory, which can be told to fail. Like a careless host's, it never records an error.
class MemoryStream final : public VarneBased::IVarneStream {
 public:
  // Outright gives -1. Short writes half of the bytes and says so; a seek fails outright either way.
  enum class Fault { Outright, Short };

  Bytes bytes;
  int64_t capacity = INT32_MAX;  // a write beyond it fails, as on a full disk
  int calls = 0;                 // writes and seeks so far
  bool failed = false;
  bool released = false;

  // The write or seek with this number, counted from 0, fails. Those after it work again.
  void FailCall(int number, Fault fault = Fault::Outright) {
    failingCall_ = number;
    fault_ = fault;
  }

  int64_t KAVRIN_CALL GetPosition() override { return position_; }
  int64_t KAVRIN_CALL SetPosition(int64_t position) override { return Seek(position, VarneBased::SeekOrigin::Begin); }
  int64_t KAVRIN_CALL GetSize() override { return std::ssize(bytes); }
  bool KAVRIN_CALL SetSize(int64_t size) override;
  int32_t KAVRIN_CALL Read(void* buffer, uint32_t count) override;
  int32_t KAVRIN_CALL Write(const void* buffer, uint32_t count) override;
  int64_t KAVRIN_CALL Seek(int64_t offset, VarneBased::SeekOrigin origin) override;
  int64_t KAVRIN_CALL CopyFrom(IVarneStream*, int64_t) override { return -1; }
  bool KAVRIN_CALL IsWriteOnly() override { return false; }
  bool KAVRIN_CALL IsEOF() override { return false; }
  void KAVRIN_CALL Release() override { released = true; }

 private:
  bool ThisCallFails();

  int64_t position_ = 0;
  int failingCall_ = -1;
  Fault fault_ = Fault::Outright;
};

}  // namespace Testing
