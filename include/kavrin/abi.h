// The rules that every interface of Kavrin follows.
//
// An interface is a table of operations in slot order, each taking the object first, so a host may as well be written
// in C. There is no destructor slot and no reference counting: an object ends with its Release. A pointer is borrowed
// for the call unless its slot says otherwise. Text is UTF-8. A failing operation returns false, null or -1 and leaves
// the reason in the calling thread's error record (errors.h).
#ifndef KAVRIN_ABI_H
#define KAVRIN_ABI_H

#include <stddef.h>
#include <stdint.h>

#if defined(__i386__)
#define KAVRIN_CALL __attribute__((stdcall))
#define KAVRIN_ON_32_BIT(condition) static_assert(condition)
#else
#define KAVRIN_CALL
#define KAVRIN_ON_32_BIT(condition) static_assert(true)
#endif

#define KAVRIN_EXPORT extern "C" __attribute__((visibility("default")))

// A slot that nothing calls. It only keeps the numbers of the slots behind it.
#define KAVRIN_RESERVED_SLOT(number) \
  virtual void KAVRIN_CALL Reserved##number() {}

#define KAVRIN_PIN_SIZE(Record, bytes) KAVRIN_ON_32_BIT(sizeof(Record) == (bytes))
#define KAVRIN_PIN_OFFSET(Record, field, bytes) KAVRIN_ON_32_BIT(offsetof(Record, field) == (bytes))

#endif
