/*
 * Checks environment variables, the values derived from them, module names and the spelling of
 * local time. Tests that change variables the process itself uses go through the fixture, which
 * notes the old value before the change and puts it back when the test ends. Refusals are checked
 * both by the result and by the recorded text with its Win32 code.
 */
#include "varnebased/sysutils/environment.h"

#include <filesystem>
#include <map>
#include <optional>

#include "faults.h"
#include "varnebased/sysutils/clock.h"
#include "varnebased/sysutils/modules.h"

namespace {

using namespace Testing;
using namespace VarneBased;

class Environment : public testing::Test {
 protected:
  ~Environment() override {
    for (const auto& [name, value] : saved_) Apply(name.c_str(), value ? value->c_str() : nullptr);
  }

  // For this test only. Null deletes.
  void Set(const char* name, const char* value) {
    const char* old = getenv(name);
    // emplace keeps the first entry, so a second Set of the same name, as with TZ below, does not
    // replace the original value. nullopt means the variable was absent and has to be deleted
    // again.
    saved_.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
    Apply(name, value);
  }

  const std::filesystem::path executable = std::filesystem::canonical("/proc/self/exe");

 private:
  static void Apply(const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); }
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(Environment, VariablesAreSetReadAndDeleted) {
  std::string value;
  // An empty value still counts as set: reading it succeeds, unlike reading a deleted variable.
  for (const char* given : {"", "é=日本"}) {
    ASSERT_TRUE(set_environment_variable("KAVRIN_TEST", given) && get_environment_variable("KAVRIN_TEST", value));
    EXPECT_EQ(value, given);
  }
  EXPECT_TRUE(delete_environment_variable("KAVRIN_TEST"));
  EXPECT_REFUSED(get_environment_variable("KAVRIN_TEST", value), errNotFound,
                 "get_environment_variable error, name = KAVRIN_TEST: Win32 error code: 203");
  // A failed read leaves the caller's string as it was.
  EXPECT_EQ(value, "é=日本");

  EXPECT_REFUSED(set_environment_variable("a=b", ""), errUnexpected,
                 "set_environment_variable error: Win32 error code: 87");
  EXPECT_REFUSED(delete_environment_variable(""), errNotFound,
                 "delete_environment_variable error: Win32 error code: 87");
}

TEST_F(Environment, HomeAndProcessorCountFallBackInOrder) {
  // With all of them gone, each step below adds a variable that wins over those already set.
  // HOMEDRIVE comes last because it is joined to HOMEPATH: "C:" and "/h" give "C:/h".
  for (const char* name : {"HOMEDRIVE", "HOMEPATH", "userProfile", "NUMBER_OF_PROCESSORS"}) Set(name, nullptr);
  const std::array<const char*, 3> steps[] = {
      {"HOME", "/home", "/home"}, {"userProfile", "/p", "/p"}, {"HOMEPATH", "/h", "/h"}, {"HOMEDRIVE", "C:", "C:/h"}};
  for (const auto& [name, value, home] : steps) {
    Set(name, value);
    EXPECT_EQ(get_home_directory(), home);
  }

  EXPECT_EQ(get_processor_count(), 1);
  Set("NUMBER_OF_PROCESSORS", "12");
  EXPECT_EQ(get_processor_count(), 12);
}

TEST_F(Environment, TheSearchPathGetsAFolderOnceAndNeverAnEmptyEntry) {
  Set("PATH", nullptr);
  // The empty folder is skipped, and "/opt\a" becomes "/opt/a", which is already there. Case and a
  // closing slash do make a difference, so three entries remain.
  for (const char* folder : {"/opt/a", "", "/opt\\a", "/opt/A", "/opt/a/"}) add_search_path(folder);
  EXPECT_STREQ(getenv("PATH"), "/opt/a:/opt/A:/opt/a/");

  Set("PATH", "/bin");
  EXPECT_TRUE(add_app_directory_to_path() && add_app_directory_to_path());
  EXPECT_EQ(getenv("PATH"), "/bin:" + executable.parent_path().string());
}

TEST_F(Environment, ModulesAreNamedAndLookedForWithoutARecord) {
  std::string name;
  EXPECT_TRUE(get_module_file_name(name, reinterpret_cast<ModuleHandle>(-1)));
  EXPECT_EQ(name, executable);
  EXPECT_EQ(get_app_file_name(), executable);

  // The failed load must return null without touching this earlier record.
  RecordError(errIO, "earlier");
  EXPECT_EQ(load_library("Missing.dll"), nullptr);
  EXPECT_THAT(LastError(), IsError(errIO, "earlier"));
}

TEST_F(Environment, TimeIsSpelledInTheLocalZone) {
  // In TZ the sign counts westwards, so CET-1 is one hour ahead of UTC and time 0 reads 01:00.
  Set("TZ", "CET-1");
  EXPECT_EQ(time_to_string(0), "1970-01-01 01:00:00");
  Set("TZ", "UTC0");
  // This is the last second of the year 3000. One second more is refused, and so is a time before
  // 1970.
  EXPECT_EQ(time_to_string(32'535'215'999), "3000-12-31 23:59:59");
  EXPECT_RAISES(time_to_string(32'535'216'000), errBadPointer, "Bad pointer");
  EXPECT_RAISES(time_to_string(-1), errBadPointer, "Bad pointer");
}

}  // namespace
