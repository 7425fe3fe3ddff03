#include "nvidia/cudahelper.h"

#include <algorithm>
#include <array>
#include <string>

#include "nvidia/cuda_encoder.h"
#include "varnebased/exception.h"

namespace Quenta {
namespace {

bool IsSuitableCard(const std::string& name) {
  constexpr std::array kFamilies{"GeForce", "Quadro", "NVS", "Tesla"};
  return std::any_of(kFamilies.begin(), kFamilies.end(),
                     [&](const char* family) { return name.find(family) != std::string::npos; });
}

uint32_t CheckLibrary(const char* name) {
  return Boundary(kCudaUnavailable, [&] {
    const VarneBased::CLibraryKeeper library(VarneBased::load_library(name));
    if (!library) Raise(errUnexpected, std::string("cuda helper can not load ") + name);
    return kCudaAvailable;
  });
}

class CCudaHelper final : public ICudaHelper {
 public:
  uint32_t KAVRIN_CALL Reserved() override { return 0; }

  uint32_t KAVRIN_CALL CheckDevice() override {
    return Boundary(kCudaUnavailable, [&] {
      RequireOk(api_.LoadLibraries(), "cuda helper can not load lib");
      RequireOk(api_.LoadEntryPoints(), "cuda helper can not get functions");
      RequireOk(api_.InitDriver(), "cuda helper can not init cu");
      if (const std::string name = FirstDeviceName(); !IsSuitableCard(name)) {
        Raise(errUnexpected, "cuda helper found display card is not GeForce or Quadro, name = " + name);
      }
      api_.FreeLibraries();
      return kCudaAvailable;
    });
  }

  uint32_t KAVRIN_CALL CheckEncoderLibrary() override { return CheckLibrary(kNvEncoderLibrary); }
  uint32_t KAVRIN_CALL CheckDecoderLibrary() override { return CheckLibrary(kNvDecoderLibrary); }
  uint32_t KAVRIN_CALL TestEncoder(const CudaEncoderConfig* /*config*/) override { return kCudaAvailable; }
  void KAVRIN_CALL Release() override { delete this; }

 private:
  std::string FirstDeviceName() const {
    CudaDevice device = -1;
    RequireOk(api_.GetDevice(&device, 0), "cuda helper can not get dev");

    constexpr int32_t kNameSize = 256;
    std::array<char, kNameSize> name{};
    RequireOk(api_.GetDeviceName(name.data(), kNameSize, device), "cuda helper can not get dev name");
    name.back() = '\0';
    return name.data();
  }

  NvEncoderApi api_;
};

}  // namespace

ICudaHelper* CreateCudaHelper() {
  ClearError();
  return Boundary(nullptr, []() -> ICudaHelper* { return new CCudaHelper; });
}

}  // namespace Quenta
