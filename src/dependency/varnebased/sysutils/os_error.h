#pragma once

#include <string>

#include "os/error.h"
#include "varnebased/exception.h"

namespace VarneBased {

inline int32_t ErrorNumber(Os::Error error) { return static_cast<int32_t>(error); }

// Raises what the operation has to say, followed by the system's reason.
[[noreturn]] inline void RaiseOsError(int32_t code, const std::string& text, Os::Error error,
                                      SourceLocation where = SourceLocation::current()) {
  Raise(code, text + ": Win32 error code: " + std::to_string(ErrorNumber(error)), where);
}

}  // namespace VarneBased
