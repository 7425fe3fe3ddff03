/*
 * Follows an error from where it is raised to where it is reported. Boundary turns an exception
 * into a return value and a record, RaiseRecordedError turns a record back into an exception, and
 * the report functions spell the record out. The record belongs to the calling thread and outlives
 * a single check, so the order of the checks within a test matters.
 */
#include <barrier>
#include <stdexcept>
#include <thread>

#include "faults.h"
#include "varnebased/sysutils/error_report.h"
#include "varnebased/sysutils/files.h"

namespace {

using namespace Testing;
using namespace VarneBased;
using testing::EndsWith;

std::string RecordedPlace() {
  int32_t line = 0;
  const std::string file = GetVarneException()->GetFile(&line);
  return file + ":" + std::to_string(line);
}

auto IsLineHere(int line) { return EndsWith("varnebased/exception_test:" + std::to_string(line)); }

TEST(Boundary, RecordsARaisedErrorWithItsOwnPlaceAndAnyOtherWithTheBoundarys) {
  const auto through = [](int (*body)()) { return Boundary(-1, body); };
  // The Boundary call must stay on the line directly above, because its place is what gets
  // recorded for exceptions that bring none of their own. The checks with __LINE__ - 1 depend on
  // their neighbour in the same way.
  const int boundaryLine = __LINE__ - 1;

  EXPECT_EQ(through([]() -> int { Raise(errWrongState, "too early"); }), -1);
  EXPECT_THAT(RecordedPlace(), IsLineHere(__LINE__ - 1));
  EXPECT_THAT(LastError(), IsError(errWrongState, "too early"));

  EXPECT_MINUS_ONE(through([]() -> int { throw std::runtime_error("its own text"); }), 10021015, "its own text");
  EXPECT_THAT(RecordedPlace(), IsLineHere(boundaryLine));

  EXPECT_MINUS_ONE(through([]() -> int { throw 42; }), 10021008, "Unknown exception");
  EXPECT_THAT(RecordedPlace(), IsLineHere(boundaryLine));

  EXPECT_EQ(through([] { return 7; }), 7);
  // The code is still the one left by the thrown 42.
  EXPECT_THAT(LastError(), IsError(errUnexpected)) << "success leaves the record alone";
}

TEST(Boundary, ARecordedErrorTravelsOnWithItsSourceFile) {
  ClearError();
  // Without a recorded error there is nothing to raise.
  EXPECT_NO_THROW(RaiseRecordedError());

  std::string firstPlace;
  Boundary([&] {
    file_create("");
    firstPlace = RecordedPlace();
    try {
      RaiseRecordedError();
    } catch (const IVarneException&) {
      // The exception carries its own code, text and place, so Boundary must put these back over
      // whatever was recorded while it was on its way.
      GetVarneException()->Set(1, "overwritten on the way", 1, "elsewhere");
      throw;
    }
  });
  EXPECT_THAT(LastError(), IsError(errBadParam, "filename can't be empty"));
  EXPECT_THAT(firstPlace, testing::MatchesRegex("dependency/varnebased/sysutils/files:[1-9][0-9]*"));
  EXPECT_EQ(RecordedPlace(), firstPlace);
}

TEST(Boundary, TwoThreadsThatFailAtOnceEachSeeTheirOwnError) {
  std::barrier together(2);
  const auto fail = [&](const std::string& name) {
    for (int round = 0; round < 100; ++round) {
      // The first wait lets both threads fail at the same time. The second holds them until both
      // have failed, so with a shared record at least one would find the other's file name.
      together.arrive_and_wait();
      file_open(name, fmOpenRead);
      together.arrive_and_wait();
      EXPECT_THAT(LastError(), IsError(errIO, "file_open error, filename = " + name + ": Win32 error code: 3"));
    }
  };
  // /dev/null is not a folder, so no path below it can be opened. Both threads are joined here at
  // the end of the test, before the barrier they use is destroyed.
  const std::jthread one(fail, "/dev/null/one"), other(fail, "/dev/null/other");
}

TEST(ErrorReport, SpellsOutARecord) {
  // The percent sign in the message must come through as text and not be taken for a format.
  GetVarneException()->Set(errIO, "100% full", 12, "kavrin/passes/pass");
  EXPECT_EQ(get_error_report(),
            "[!!! Exception Code: 10021013\nMsg: 100% full\nFile: kavrin/passes/pass\nLine: 12 !!!]");
  // Only the last part of the source path is shown: "kavrin/passes/pass" becomes "pass".
  EXPECT_EQ(format_error_record(GetVarneException(), "%s(%d): %s"), "pass(12): 100% full");

  GetVarneException()->Set(errIO, "nowhere", 0, nullptr);
  // A null file gives an empty name.
  EXPECT_EQ(format_error_record(GetVarneException(), "%s(%d): %s"), "(0): nowhere");
  EXPECT_THAT(LastError(), IsError(errIO, "nowhere"));

  ClearError();
  EXPECT_EQ(get_error_report(), "");
}

}  // namespace
