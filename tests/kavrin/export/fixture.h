// What the exporter's tests share: a place to write to, and profiles in few words.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "support/export.h"

namespace Testing {

using namespace Quenta;

inline constexpr const char* kNotWriting = "Please call BeginWriting before write any data";
inline constexpr const char* kNotSaved = "Error when saving the packet to output stream";

struct VideoSettings {
  std::string codec = "mpeg4";
  int width = 192;
  int height = 144;
  double frameRate = 25;
  int kbitRate = 2000;
  std::string more = {};  // further attributes
};

struct AudioSettings {
  std::string codec = "pcm_s16le";
  int sampleRate = 48000;
  int channels = 2;
  int bitRate = 192'000;
  std::string more = {};
};

// The elements of a single-stream profile.
std::string Video(const VideoSettings& settings = {});
std::string Audio(const AudioSettings& settings = {});
inline std::string Ext(const std::string& keys) { return "<Ext " + keys + "/>"; }
std::string Profile(const std::string& format, const std::string& elements, const std::string& name = "Test");

// The elements of a multi-stream profile.
std::string VideoParam(const VideoSettings& settings = {});
std::string AudioParam(const AudioSettings& settings = {});
std::string MultiStream(const std::string& streams, const std::string& chapters = {});

// 0, 1, ... count - 1.
std::vector<int> Sequence(int count);

class ExportTest : public testing::Test {
 protected:
  // Exports the clip to `file` and reads it back. Throws if the export fails.
  MediaFile RoundTrip(const std::string& profile, const Clip& clip = {}, const EncodeOptions& options = {}) const;

  const TempFolder folder;
  const std::string file = folder / "output";
};

// While it lives, both the temporary files and the stray ones of this process land in a folder of its own.
class ScratchSpace {
 public:
  ScratchSpace() {
    if (const char* value = std::getenv("TMPDIR")) oldTemp_ = value;
    setenv("TMPDIR", folder_.Path().c_str(), 1);
    std::filesystem::current_path(folder_.Path());
  }

  ~ScratchSpace() {
    std::filesystem::current_path(oldCurrent_);
    oldTemp_ ? setenv("TMPDIR", oldTemp_->c_str(), 1) : unsetenv("TMPDIR");
  }

  std::vector<std::string> List() const { return folder_.List(); }
  const std::filesystem::path& Path() const { return folder_.Path(); }

 private:
  TempFolder folder_;
  std::filesystem::path oldCurrent_ = std::filesystem::current_path();
  std::optional<std::string> oldTemp_;
};

// A test for each row of a table whose rows have a `name`.
template <typename Row>
class ExportTable : public ExportTest, public testing::WithParamInterface<Row> {};

inline constexpr auto kRowName = [](const auto& row) { return std::string(row.param.name); };

}  // namespace Testing
