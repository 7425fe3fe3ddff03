#pragma once

#include "varnebased/res_keeper.h"

namespace Quenta {

// The codec library, started. The module has one, from its loading to its unloading.
class CFFLibrary {
 public:
  // `registerOwn` adds the module's codecs and formats.
  explicit CFFLibrary(void (*registerOwn)());

  // Held around every opening and closing of a codec in the process, and never while encoding.
  static VarneBased::CriticalSection* GetLock();
};

}  // namespace Quenta
