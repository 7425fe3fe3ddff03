/*
 * Tests the error record that each thread has to itself: code, message, line and file.
 * GetVarneException hands out the calling thread's record, Set and Assign fill it with copies,
 * Reset clears part of it, and ReleaseVarneException drops it. One test uses the record through
 * bare function tables, as a caller without the C++ class would.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <tuple>

#include "kavrin/errors.h"

namespace {

using Values = std::tuple<int32_t, std::string, int32_t, std::string>;

Values ValuesOf(const IVarneException* record) {
  // Starts at a value that no test sets, so a GetFile that leaves the line alone is noticed.
  int32_t line = -1;
  const char* file = record->GetFile(&line);
  return {record->GetCode(), record->GetMessage(), line, file};
}

TEST(ErrorRecord, KeepsItsOwnCopyOfWhatItIsGiven) {
  IVarneException* record = GetVarneException();
  std::string message = "a message too long to lie inside a string object";
  record->Set(errIO, message.c_str(), 12, "kavrin/kavrin");
  const Values expected{errIO, message, 12, "kavrin/kavrin"};
  // Overwrites the characters in place, which would show in a record that had kept the pointer.
  message.assign(message.size(), 'x');
  EXPECT_EQ(ValuesOf(GetVarneException()), expected);

  record->Assign(record);
  EXPECT_EQ(ValuesOf(record), expected);

  int32_t line = 0;
  // Both arguments point into the record itself, the wrong way round. Each must be copied before
  // either is replaced.
  record->Set(1, record->GetFile(&line), 2, record->GetMessage());
  EXPECT_EQ(ValuesOf(record), Values(1, "kavrin/kavrin", 2, std::get<1>(expected)));

  record->Set(errBadParam, nullptr, 7, nullptr);
  EXPECT_EQ(ValuesOf(record), Values(errBadParam, "", 7, ""));
}

TEST(ErrorRecord, ResetKeepsThePlaceAndReleaseKeepsNothing) {
  GetVarneException()->Set(errIO, "failed", 12, "file");
  // Clears the code and the message but leaves line and file.
  GetVarneException()->Reset();
  EXPECT_EQ(ValuesOf(GetVarneException()), Values(0, "", 12, "file"));

  ReleaseVarneException();
  // The second call finds nothing to release and must do no harm.
  ReleaseVarneException();
  EXPECT_EQ(ValuesOf(GetVarneException()), Values(0, "", 0, ""));
}

TEST(ErrorRecord, WorksThroughPlainTablesOfFunctions) {
  // The order of the members is the order of the class's virtual functions, so the two have to
  // change together.
  struct Table {
    int32_t (*getCode)(void*);
    const char* (*getMessage)(void*);
    const char* (*getFile)(void*, int32_t*);
    void (*set)(void*, int32_t, const char*, int32_t, const char*);
    void (*reset)(void*);
    void (*assign)(void*, const void*);
  };
  // The last three entries stay null, so Assign may call only the getters of its source. The null
  // message arrives as "".
  const Table hostTable{[](void*) { return 5; }, [](void*) -> const char* { return nullptr; },
                        [](void*, int32_t* line) {
                          *line = 9;
                          return "host";
                        }};
  const Table* hostRecord = &hostTable;

  void* record = GetVarneException();
  // The record begins with a pointer to its table, hence the two steps. &hostRecord below has the
  // same shape: an address where a table pointer lies.
  const Table& table = **static_cast<const Table**>(record);
  table.set(record, 1, "text", 2, "file");
  EXPECT_STREQ(table.getMessage(record), "text");
  table.assign(record, &hostRecord);
  EXPECT_EQ(ValuesOf(GetVarneException()), Values(5, "", 9, "host"));
  table.reset(record);
  EXPECT_EQ(table.getCode(record), 0);
}

// The leak checker sees to it that the thread's end frees the long message.
TEST(ErrorRecord, BelongsToOneThread) {
  GetVarneException()->Set(errIO, "mine", 1, "here");
  std::thread([] {
    EXPECT_EQ(ValuesOf(GetVarneException()), Values(0, "", 0, ""));
    // Must not touch the record of the first thread, which is read again after the join.
    GetVarneException()->Set(errNotFound, std::string(1000, 'x').c_str(), 2, "there");
  }).join();
  EXPECT_EQ(ValuesOf(GetVarneException()), Values(errIO, "mine", 1, "here"));
}

}  // namespace
