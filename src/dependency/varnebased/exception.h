// Inside the module a failure is an exception. At a boundary it becomes the thread's error record and a failure value.
#pragma once

#include <exception>
#include <string_view>
#include <type_traits>

#include "kavrin/errors.h"
#include "ostrel/error_record.h"

#if __has_builtin(__builtin_source_location)
#include <source_location>
using SourceLocation = std::source_location;
#else  // clang 14, which lints and fuzzes this code
#include <experimental/source_location>
using SourceLocation = std::experimental::source_location;
#endif

class CBaseException final : public CErrorRecord {
 public:
  CBaseException(int32_t code, const char* message, int32_t line, const char* file) { Set(code, message, line, file); }
  explicit CBaseException(const IVarneException& other) { Assign(&other); }
};

// The texts of the codes whose reason needs no more words.
inline constexpr char kBadPointer[] = "Bad pointer";
inline constexpr char kBadParam[] = "Bad param";
inline constexpr char kBadStreamIndex[] = "Bad stream index";
inline constexpr char kNoMemory[] = "No enough memory";
inline constexpr char kBufferTooSmall[] = "Dest buffer is not enough";

[[noreturn]] void Raise(int32_t code, std::string_view message, SourceLocation where = SourceLocation::current());

// After a failure value from a lower boundary: lets the recorded error travel on. Returns when there is none.
void RaiseRecordedError();

// Stores an error in the thread's record without raising it.
void RecordError(int32_t code, std::string_view message, SourceLocation where = SourceLocation::current()) noexcept;

inline void ClearError() noexcept { GetVarneException()->Reset(); }

// What `pointer` points at. Raises "Bad pointer" for null.
template <typename T>
T& Require(T* pointer, SourceLocation where = SourceLocation::current()) {
  if (!pointer) Raise(errBadPointer, kBadPointer, where);
  return *pointer;
}

// Runs `body`. Whatever it throws goes into the thread's error record.
template <typename Body>
void Boundary(Body&& body, SourceLocation where = SourceLocation::current()) noexcept {
  try {
    body();
  } catch (const CBaseException& error) {
    GetVarneException()->Assign(&error);
  } catch (const std::exception& error) {
    RecordError(errStdException, error.what(), where);
  } catch (...) {
    RecordError(errUnexpected, "Unknown exception", where);
  }
}

// The same for a body with a result, which is `failure` when the body throws.
template <typename Body>
std::invoke_result_t<Body> Boundary(std::invoke_result_t<Body> failure, Body&& body,
                                    SourceLocation where = SourceLocation::current()) noexcept {
  auto result = std::move(failure);
  Boundary([&] { result = body(); }, where);
  return result;
}
