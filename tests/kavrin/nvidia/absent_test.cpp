// A machine without any of NVIDIA's libraries.
#include "nvidia/cuda_encoder.h"
#include "nvidia/cudahelper.h"
#include "profile.h"
#include "support/export.h"

namespace {

using namespace Quenta;
using namespace Testing;

// A CUDA profile must still yield a playable file when the encoder cannot start.
TEST(WithoutNvidia, TheExportFallsBackToSoftwareH264) {
  const TempFolder folder;
  const Clip clip;
  Exporter exporter(CudaProfile("mp4"));
  // Building the exporter already records the failure, but does not stop the export that follows.
  EXPECT_THAT(LastError(), IsError(errUnexpected, "cuda encoder init error"));
  ASSERT_TRUE(exporter.Encode(folder / "a.mp4", clip));

  const MediaFile media = ReadMedia(folder / "a.mp4");
  EXPECT_EQ(media.Video().codec, "h264");
  EXPECT_TRUE(ShowsClip(media.Video(), clip));
}

TEST(WithoutNvidia, EachCheckSaysWhatIsMissing) {
  NvEncoderApi api;
  // Each comparison is false when the expected status comes back, and the macro takes that as the
  // refusal.
  EXPECT_REFUSED(api.LoadLibraries() != NvStatus{4}, errUnexpected, "cuda helper can not load nvcuvenc.dll");
  EXPECT_REFUSED(api.Initialize() != NvStatus{1}, errUnexpected, "cuda helper can not load lib");

  const VarneBased::CReleaseKeeper<ICudaHelper> helper(CreateCudaHelper());
  // Creating the helper leaves no error, since a missing library is reported by the check that
  // needs it.
  EXPECT_THAT(LastError(), IsError(0));
  EXPECT_REFUSED(helper->CheckDevice() != 23, errUnexpected, "cuda helper can not load lib");
  EXPECT_REFUSED(helper->CheckEncoderLibrary() != 23, errUnexpected, "cuda helper can not load nvcuvenc.dll");
  EXPECT_REFUSED(helper->CheckDecoderLibrary() != 23, errUnexpected, "cuda helper can not load nvcuvid.dll");
}

}  // namespace
