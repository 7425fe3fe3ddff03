#pragma once

#include <memory>

#include "nvidia/hardware_encoder.h"

namespace Quenta {

// The sole use of the process's one hardware encoder. Leases begin and end under the codec lock, which they take.
//
// An encoder is costly to make, so one that is still fresh when its lease ends is kept for the next lease of the same
// configuration. One that has seen pictures is destroyed, and with it whatever it has not delivered.
class CEncoderLease {
 public:
  // Raises errWrongState while there is another lease.
  explicit CEncoderLease(const CudaEncoderConfig& config);
  CEncoderLease(const CEncoderLease&) = delete;
  CEncoderLease& operator=(const CEncoderLease&) = delete;
  ~CEncoderLease();

  // Whether there is a lease. The answer holds for as long as the caller has the codec lock.
  static bool IsTaken();

  CHardwareEncoder* operator->() const { return encoder_.get(); }

 private:
  std::unique_ptr<CHardwareEncoder> encoder_;
};

}  // namespace Quenta
