// Exporting through the loaded module, as a host does. This header brings the rest of the support library with it.
//
//   const TempFolder folder;
//   const Clip clip;
//   ASSERT_TRUE(ExportClip(R"(<Profile format="avi">...</Profile>)", folder / "a.avi", clip));
//   EXPECT_TRUE(ShowsClip(ReadMedia(folder / "a.avi").Video(), clip));
#pragma once

#include <string_view>
#include <variant>

#include "host/module.h"
#include "host/profile.h"
#include "support/errors.h"
#include "support/likeness.h"
#include "support/memory_stream.h"

namespace Testing {

// The module in BinDir, loaded at the first call and for good.
const Host::Module& Kavrin();

// A separate instance of the module, copied into `folder` with just these files beside it. Names that are not absolute
// are in BinDir. An optional library that is left out is not found, unless it lies beside the test program.
Host::Module LoadKavrinIn(const TempFolder& folder, const std::vector<std::filesystem::path>& companions = {});

// A file name, or a stream of the host's.
using Output = std::variant<std::string, VarneBased::IVarneStream*>;

struct EncodeOptions {
  uint32_t passes = 1;
  uint32_t threads = 1;
};

// An exporter that has been given a profile. A result that is false tells which call failed, and the error record is
// as that call left it.
class Exporter {
 public:
  explicit Exporter(std::string_view profileXml, const Host::Module& module = Kavrin());
  Exporter(Exporter&&) = default;
  // Leaves the error record as the last call left it: releasing an exporter that failed also tells of the failure.
  ~Exporter();

  Quenta::IAVExporter* operator->() const { return exporter_.get(); }
  void SetProfile(std::string_view xml);

  // Whole exports, from Open to Close: through DoMultiEncode with a multi-stream profile, else DoEncode or DoMux.
  // Every video stream gets the clip's pictures, and every audio stream its sound.
  testing::AssertionResult Encode(const Output& output, const Clip& clip, const EncodeOptions& options = {});
  // Stream i gets the packets of the source's stream i. See CopyProfile.
  testing::AssertionResult Copy(const Output& output, const MediaFile& source);
  // The same, but they stop short of EndWriting, in one pass; the copy after the first `count` packets in time order.
  testing::AssertionResult EncodeUnended(const Output& output, const Clip& clip);
  testing::AssertionResult CopyUnended(const Output& output, const MediaFile& source, size_t count);

  // For a test that makes the calls between these two itself.
  testing::AssertionResult Open(const Output& output);
  testing::AssertionResult Close();
  // Releases the exporter, which may not be used after it. The error record tells how the export ended.
  void Release() { exporter_.reset(); }
  // One pass's frames, in time order.
  testing::AssertionResult WriteClip(Quenta::IEncodingMuxer& muxer, const Clip& clip);
  testing::AssertionResult WriteClip(Quenta::IMultiMuxer2& muxer, const Clip& clip);

 private:
  Host::Owned<Quenta::IAVExporter> exporter_;
  bool multiStream_ = false;
};

inline testing::AssertionResult ExportClip(std::string_view profileXml, const Output& output, const Clip& clip = {},
                                           const EncodeOptions& options = {}) {
  return Exporter(profileXml).Encode(output, clip, options);
}

enum class ProfileMode { SingleStream, MultiStream };

// A profile that copies the video and audio of `source` into `format`. A single-stream one takes one video stream and
// then one audio stream at most.
std::string CopyProfile(const std::string& format, const MediaFile& source,
                        ProfileMode mode = ProfileMode::MultiStream);

// Gives a copied stream the extradata, and the audio values, of its source.
template <typename Muxer>
bool DescribeCopy(Muxer& muxer, uint32_t stream, const Stream& source) {
  const int32_t values[] = {source.frameSize, source.blockAlign};
  return muxer.SetStreamExtraData(stream, source.extraData.data(), static_cast<uint32_t>(source.extraData.size())) &&
         (source.kind != Quenta::MediaType::Audio || muxer.SetAudioCopyParams(stream, values));
}

}  // namespace Testing
