// A machine whose encoder library lacks NVGetSPSPPS.
#include "nvidia/cuda_encoder.h"
#include "nvidia/cudaencoder.h"
#include "nvidia/cudahelper.h"
#include "support/errors.h"

namespace {

using namespace Quenta;

TEST(OutdatedNvidia, AMissingEntryPointIsAsBadAsAMissingLibrary) {
  NvEncoderApi api;
  // The libraries themselves load, so only the look-up of the entry points can fail. Each caller
  // reports that in its own way: status 5 here, 1 from Initialize and 23 from the helper.
  ASSERT_EQ(api.LoadLibraries(), NvStatus::Ok);
  EXPECT_EQ(api.LoadEntryPoints(), NvStatus{5});
  EXPECT_REFUSED(api.Initialize() != NvStatus{1}, errUnexpected, "cuda helper can not get functions from nv lib");
  EXPECT_REFUSED(ProbeCudaEncoder(), errUnexpected, "cuda encoder init error");

  const VarneBased::CReleaseKeeper<ICudaHelper> helper(CreateCudaHelper());
  EXPECT_REFUSED(helper->CheckDevice() != 23, errUnexpected, "cuda helper can not get functions");
}

}  // namespace
