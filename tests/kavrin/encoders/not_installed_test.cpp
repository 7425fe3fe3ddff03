/*
 * Pins down what callers see when the external encoders are absent: an empty list of compressors,
 * a refusal by the factory and a failed export. The error code and message are checked along with
 * the failure.
 */
#include "helpers.h"

namespace Testing {
namespace {

using namespace Quenta;

TEST(NoEncodersInstalled, TheEnumerationIsEmpty) {
  const auto exporter = Kavrin().CreateExporter();
  auto* compressors = static_cast<IVFWCodecEnum*>(exporter->GetInterface("IVFWCodecEnum"));
  uint32_t fourcc = 0;
  uint32_t flags = 0;
  char name[255];
  EXPECT_TRUE(compressors->BeginEnum());
  EXPECT_FALSE(compressors->Next(&fourcc, name, &flags));
  // Reaching the end of the list returns false without an error, so a caller can tell it from a
  // failure.
  EXPECT_EQ(LastError().code, 0);
}

TEST(NoEncodersInstalled, TheFactorySaysSo) {
  for (const char* name : {"VP62", "VFW::FFV1", "XVID", "GPU::h264", "FF::nothing", "vc1", ""}) {
    SCOPED_TRACE(name);
    EXPECT_REFUSED(Kavrin().CreateVideoEncoder(name), errNotFound, "Unknown codec");
  }
  EXPECT_REFUSED(Kavrin().CreateVideoEncoder(nullptr), errBadPointer, "Bad pointer");
}

TEST(NoEncodersInstalled, ExportsThatNeedThemFail) {
  const Clip clip;
  for (const char* video : {"codec='vfw' fourcc='FFV1'", "codec='vp6'", "codec='vp6f'", "codec='vp6a'"}) {
    ExpectExportRefused(VideoProfile("avi", video, clip), clip, errUnexpected,
                        testing::StartsWith("Can't open codec for encoding"));
  }
  // These are refused as a bad parameter, whereas the codecs above fail on opening.
  for (const char* video : {"codec='wvc1'", "codec='wmv3'", "codec='ati_h264'"}) {
    ExpectExportRefused(VideoProfile("asf", video, clip), clip, errBadParam, "Unknown codec");
  }
}

}  // namespace
}  // namespace Testing
