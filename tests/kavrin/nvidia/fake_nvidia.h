#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "script.h"
#include "support/errors.h"
#include "support/files.h"

// The fixture of tests that run against the fakes of NVIDIA's libraries.
class FakeNvidia : public testing::Test {
 protected:
  FakeNvidia() { setenv(NvidiaDouble::kLogVariable, log_.c_str(), 1); }

  ~FakeNvidia() override {
    for (const char* name : {NvidiaDouble::kLogVariable, NvidiaDouble::kQuirkVariable, NvidiaDouble::kDeviceVariable}) {
      unsetenv(name);
    }
  }

  // One of those in script.h. A quirk of a picture must be set before the encoder is made.
  static void SetQuirk(const std::string& quirk) { setenv(NvidiaDouble::kQuirkVariable, quirk.c_str(), 1); }

  // The calls that the libraries have had since the last look, as far as they begin with `prefix`.
  std::vector<std::string> TakeCalls(const std::string& prefix = "") {
    std::vector<std::string> calls;
    std::ifstream log(log_);
    for (std::string line; std::getline(log, line);) {
      if (line.starts_with(prefix)) calls.push_back(line);
    }
    std::filesystem::remove(log_);
    return calls;
  }

  const Testing::TempFolder folder_;

 private:
  const std::string log_ = folder_ / "calls";
};
