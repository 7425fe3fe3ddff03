#include "nvidia/encoder_lease.h"

#include <utility>

#include "common/fflibrary.h"
#include "varnebased/exception.h"

namespace Quenta {
namespace {

using VarneBased::CCriticalSectionGuard;

bool leased = false;
std::unique_ptr<CHardwareEncoder> kept;

// Ends the kept encoder, and so its thread, when the module is unloaded or the process exits. Static objects go in the
// reverse order of their making, so this one is made after NVIDIA's libraries are loaded, and holds on to them.
class CFinalRelease {
 public:
  CFinalRelease() { libraries_.LoadLibraries(); }
  ~CFinalRelease() { kept.reset(); }

 private:
  NvEncoderApi libraries_;
};

}  // namespace

CEncoderLease::CEncoderLease(const CudaEncoderConfig& config) {
  const CCriticalSectionGuard guard(CFFLibrary::GetLock());
  if (leased) Raise(errWrongState, "cuda encoder is in use by another stream");

  if (kept && !CudaConfigEquals(kept->GetConfig(), config)) kept.reset();
  encoder_ = kept ? std::move(kept) : std::make_unique<CHardwareEncoder>(config);
  static const CFinalRelease finalRelease;
  leased = true;
}

CEncoderLease::~CEncoderLease() {
  const CCriticalSectionGuard guard(CFFLibrary::GetLock());
  if (encoder_->IsFresh()) kept = std::move(encoder_);
  encoder_.reset();
  leased = false;
}

bool CEncoderLease::IsTaken() { return leased; }

}  // namespace Quenta
