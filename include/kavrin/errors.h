// How failures reach the host: one error record per thread, kept by libostrel.so.
#ifndef KAVRIN_ERRORS_H
#define KAVRIN_ERRORS_H

#include "kavrin/abi.h"

enum VarneErrorCode : int32_t {
  errBadPointer = 10021003,           // a required pointer is null
  errUnsupportedLanguage = 10021004,  // subtitles in a language that cannot be recognised
  errNotFound = 10021005,             // no such file, variable or video encoder
  errNoMemory = 10021007,
  errUnexpected = 10021008,    // a failing system or library call, and the catch-all
  errNotSupported = 10021009,  // an interface or operation that is not offered
  errBadParam = 10021010,      // a bad argument, or an unknown format or codec
  errEmptySource = 10021011,
  errBufferTooSmall = 10021012,
  errIO = 10021013,
  errStdException = 10021015,  // a standard-library exception, with its own text
  errEndOfData = 10021016,
  errBadInputFormat = 10021017,  // pictures that a video encoder does not take
  errWrongState = 10021019,      // an operation called out of order
  errNoMoreFiles = 10021020,
};

// An error record. Its texts stay valid until it next changes.
struct IVarneException {
  // 0 when there is no error.
  virtual int32_t KAVRIN_CALL GetCode() const = 0;
  virtual const char* KAVRIN_CALL GetMessage() const = 0;
  // The source file that raised the error. `line` is required.
  virtual const char* KAVRIN_CALL GetFile(int32_t* line) const = 0;
  // Replaces all four values. A null text counts as empty.
  virtual void KAVRIN_CALL Set(int32_t code, const char* message, int32_t line, const char* file) = 0;
  // Code 0 and no message; the file and the line stay.
  virtual void KAVRIN_CALL Reset() = 0;
  // Copies the four values of another record.
  virtual void KAVRIN_CALL Assign(const IVarneException* other) = 0;
};

// The calling thread's record, never null. Success does not clear it unless the operation says so.
KAVRIN_EXPORT IVarneException* KAVRIN_CALL GetVarneException();

// Frees the calling thread's record now, rather than when the thread ends.
KAVRIN_EXPORT void KAVRIN_CALL ReleaseVarneException();

#endif
