// kavrin-export, the reference host.
#include <malloc.h>
#include <sched.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <sstream>
#include <string_view>
#include <thread>

#include "host/command/export.h"
#include "host/command/failure.h"
#include "host/command/output_file.h"
#include "host/command/source.h"
#include "host/command/stop_signals.h"
#include "host/profile.h"

namespace {

enum ExitCode { kComplete = 0, kFailed = 1, kBadUsage = 2 };

constexpr int kMaxThreads = 8;

// By any name: a link is the same file.
void RefuseToOverwrite(const std::filesystem::path& file, const std::string& role, const Host::Options& options) {
  std::error_code absent;
  if (std::filesystem::equivalent(file, options.output, absent)) {
    throw CLI::ValidationError("OUTPUT", "refusing to write over the " + role);
  }
}

// Each would fail only once the export had run, or write where nobody meant it to.
void RefuseWhatCannotWork(const Host::Options& options) {
  if (options.outputDescriptor && !Host::IsOpenDescriptor(*options.outputDescriptor)) {
    throw CLI::ValidationError("OUTPUT", "descriptor " + std::to_string(*options.outputDescriptor) + " is not open");
  }
  std::error_code absent;
  if (std::filesystem::is_directory(options.output, absent)) {
    throw CLI::ValidationError("OUTPUT", options.output.string() + " is a folder");
  }
  if (const std::string once = options.passes > 1 ? Host::ReadableOnce(options.input) : ""; !once.empty()) {
    throw CLI::ValidationError("--input", options.input.string() + " is " + once +
                                              ", which can be read only once, so it can't give two passes");
  }
  RefuseToOverwrite(options.input, "input", options);
  RefuseToOverwrite(options.profile, "profile", options);
}

// The cores that the process may run on, which taskset or a container may make fewer than the machine's.
int UsableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) return CPU_COUNT(&cores);
  return static_cast<int>(std::thread::hardware_concurrency());
}

// FFmpeg's H.264 parser allocates and frees 300 KB for every packet. Left to itself, glibc gives those pages back to
// the kernel again and again, which takes a tenth of the time of a copy.
void KeepFreedMemory() {
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 8 << 20);
}

ExitCode Refuse(const char* why) {
  std::cerr << "kavrin-export: " << why << '\n';
  return kBadUsage;
}

ExitCode Fail(int32_t code, std::string_view message, const std::string& note = "") {
  // A message that ends with a list of settings ends with a line feed too.
  while (message.ends_with('\n')) message.remove_suffix(1);
  std::cerr << "kavrin-export: error " << code << ": " << message << '\n';
  std::istringstream lines(note);
  for (std::string line; std::getline(lines, line);) std::cerr << "kavrin-export: " << line << '\n';
  return kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  Host::Options options;
  options.threads = std::clamp(UsableCores(), 1, kMaxThreads);

  CLI::App command("Writes OUTPUT as the XML file PROFILE describes it.", "kavrin-export");
  command.add_option("PROFILE", options.profile, "The container, and its streams")->required()->type_name("FILE");
  const auto named = [](const std::string& name) { return name.empty() ? "the name is empty" : ""; };
  command.add_option("OUTPUT", options.output, "The file to write")->required()->type_name("FILE")->check(named);
  command.add_option("--input", options.input, "The file to read, in place of five generated seconds")
      ->type_name("FILE")
      ->check(named);
  command.add_option("--passes", options.passes, "A second pass meets the bit rate more closely")
      ->check(CLI::Range(1, 2));
  command.add_option("--threads", options.threads, "For each video codec, up to 8; by default one for each core")
      ->check(CLI::Range(1, kMaxThreads).description(""));
  command.failure_message([](const CLI::App* app, const CLI::Error& error) {
    std::istringstream lines(CLI::FailureMessage::simple(app, error));
    std::string prefixed;
    for (std::string line; std::getline(lines, line);) prefixed += "kavrin-export: " + line + '\n';
    return prefixed;
  });
  try {
    command.parse(argc, argv);
    // Before the command opens anything of its own, a descriptor that is open is one that it was started with.
    options.outputDescriptor = Host::DescriptorNamedBy(options.output);
    RefuseWhatCannotWork(options);
  } catch (const CLI::ParseError& error) {
    return command.exit(error) == 0 ? kComplete : kBadUsage;
  }

  KeepFreedMemory();
  const Host::StopSignals stopSignals;
  try {
    Host::Export(options);
    return kComplete;
  } catch (const Host::BadProfile& error) {
    return Refuse(error.what());
  } catch (const Host::BadUsage& error) {
    return Refuse(error.what());
  } catch (const Host::Failure& failure) {
    return Fail(failure.code, failure.what(), failure.note);
  } catch (const std::exception& error) {
    return Fail(errStdException, error.what());
  }
}
