// Checks on the calling thread's error record.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "kavrin/errors.h"

namespace Testing {

struct Error {
  int32_t code = 0;
  std::string message;

  friend std::ostream& operator<<(std::ostream& out, const Error& error) {
    return out << "error " << error.code << " \"" << error.message << '"';
  }
};

inline Error LastError() { return {GetVarneException()->GetCode(), GetVarneException()->GetMessage()}; }
inline void ResetError() { GetVarneException()->Reset(); }

// EXPECT_THAT(LastError(), IsError(errIO, HasSubstr("saving")));
inline testing::Matcher<const Error&> IsError(int32_t code, const testing::Matcher<std::string>& message = testing::_) {
  return testing::AllOf(testing::Field("code", &Error::code, code),
                        testing::Field("message", &Error::message, message));
}

// An operation's result, with the reason attached: ASSERT_TRUE(Succeeded(muxer->BeginWriting()));
inline testing::AssertionResult Succeeded(bool result) {
  return result ? testing::AssertionSuccess() : testing::AssertionFailure() << LastError();
}

}  // namespace Testing

// The call gives false or null, and itself records the error. The message, a text or a matcher, may be left out.
//
//   EXPECT_REFUSED(exporter->Open(nullptr), errBadPointer, "Bad pointer");
#define EXPECT_REFUSED(call, ...)                                                  \
  do {                                                                             \
    ::Testing::ResetError();                                                       \
    EXPECT_FALSE(call);                                                            \
    EXPECT_THAT(::Testing::LastError(), ::Testing::IsError(__VA_ARGS__)) << #call; \
  } while (false)
