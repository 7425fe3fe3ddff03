#pragma once

#include "kavrin/exporter.h"

namespace Quenta {

// A position in the list of installed compressors, which is read afresh at every step.
class CVFWCodecEnum : public IVFWCodecEnum {
 public:
  bool KAVRIN_CALL BeginEnum() final;
  bool KAVRIN_CALL Next(uint32_t* fourcc, char* name, uint32_t* flags) final;
  void KAVRIN_CALL EndEnum() final;

 private:
  uint32_t vfwEnumIndex_ = 0;
};

}  // namespace Quenta
