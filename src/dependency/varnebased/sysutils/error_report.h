// Error records as text.
#pragma once

#include <string>

#include "kavrin/errors.h"

namespace VarneBased {

// All four values of the calling thread's record, a line each. Empty when there is no error.
std::string get_error_report();

// `format` is a printf format that takes the source file's name (%s), the line (%d) and the message (%s), in this
// order.
std::string format_error_record(const IVarneException* record, const char* format);

}  // namespace VarneBased
