#include "common/fflibrary.h"

#include "kavrinlib2/codec.h"

namespace Quenta {

CFFLibrary::CFFLibrary(void (*registerOwn)()) {
  GetLock();
  KavrinLib::init_library();
  KavrinLib::register_all();
  registerOwn();
}

VarneBased::CriticalSection* CFFLibrary::GetLock() {
  static const VarneBased::CCriticalSectionKeeper lock(VarneBased::create_critical_section());
  return lock.Get();
}

}  // namespace Quenta
