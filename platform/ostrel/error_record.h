#pragma once

#include <new>
#include <string>

#include "kavrin/errors.h"

// The four values of an error. The thread's record is one, and so is the exception that travels towards it.
class CErrorRecord : public IVarneException {
 public:
  int32_t KAVRIN_CALL GetCode() const final { return code_; }
  const char* KAVRIN_CALL GetMessage() const final { return message_.c_str(); }

  const char* KAVRIN_CALL GetFile(int32_t* line) const final {
    if (line) *line = line_;
    return file_.c_str();
  }

  void KAVRIN_CALL Set(int32_t code, const char* message, int32_t line, const char* file) final {
    code_ = code;
    line_ = line;
    try {
      // Both are copied before either is replaced: they may point into this record.
      std::string newMessage = message ? message : "";
      file_ = file ? file : "";
      message_.swap(newMessage);
    } catch (const std::bad_alloc&) {
      // The code alone still says that something failed; an earlier text would mislead.
      message_.clear();
      file_.clear();
    }
  }

  void KAVRIN_CALL Reset() final {
    code_ = 0;
    message_.clear();
  }

  void KAVRIN_CALL Assign(const IVarneException* other) final {
    if (!other || other == this) return;
    int32_t line = 0;
    const char* file = other->GetFile(&line);
    const char* message = other->GetMessage();
    Set(other->GetCode(), message, line, file);
  }

 private:
  int32_t code_ = 0;
  std::string message_;
  int32_t line_ = 0;
  std::string file_;
};
