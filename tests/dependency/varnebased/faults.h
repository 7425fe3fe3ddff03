#pragma once

#include "support/errors.h"
#include "varnebased/exception.h"

namespace Testing {

// Set one, and the calling thread's next call of that function fails. The linker puts the stand-ins in place.
extern thread_local bool failNextRealloc;
extern thread_local bool failNextClose;

}  // namespace Testing

// The statement raises the error. The message, a text or a matcher, may be left out.
#define EXPECT_RAISES(statement, ...)                                   \
  do {                                                                  \
    ::Testing::Error raised;                                            \
    try {                                                               \
      static_cast<void>(statement);                                     \
    } catch (const CBaseException& error) {                             \
      raised = {error.GetCode(), error.GetMessage()};                   \
    }                                                                   \
    EXPECT_THAT(raised, ::Testing::IsError(__VA_ARGS__)) << #statement; \
  } while (false)

// The call gives -1, and itself records the error.
#define EXPECT_MINUS_ONE(call, ...) EXPECT_REFUSED((call) != -1, __VA_ARGS__)
