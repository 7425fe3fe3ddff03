/*
 * Builds errors from a code, a message and the caller's source position, then throws them or
 * stores them in the thread's record.
 */
#include "varnebased/exception.h"

#include <string>

namespace {

CBaseException MakeError(int32_t code, std::string_view message, const SourceLocation& where) {
  const std::string_view file = where.file_name();
  // "a/b.cpp" becomes "a/b"; a name without a dot stays whole, since rfind then gives npos.
  const std::string withoutExtension(file.substr(0, file.rfind('.')));
  return {code, std::string(message).c_str(), static_cast<int32_t>(where.line()), withoutExtension.c_str()};
}

}  // namespace

void Raise(int32_t code, std::string_view message, SourceLocation where) { throw MakeError(code, message, where); }

void RaiseRecordedError() {
  const IVarneException& record = *GetVarneException();
  if (record.GetCode() != 0) throw CBaseException(record);
}

void RecordError(int32_t code, std::string_view message, SourceLocation where) noexcept {
  try {
    const CBaseException error = MakeError(code, message, where);
    GetVarneException()->Assign(&error);
  } catch (const std::bad_alloc&) {
    // Null texts spare the allocation that just failed, so the code and line can still be kept.
    GetVarneException()->Set(code, nullptr, static_cast<int32_t>(where.line()), nullptr);
  }
}
