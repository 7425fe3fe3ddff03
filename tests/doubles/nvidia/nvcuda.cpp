// A fake of the CUDA driver, with one device.
#include <cstdio>

#include "kavrin/abi.h"
#include "script.h"

using namespace NvidiaDouble;

namespace {
// Differs from ordinal 0 on purpose of use: a caller that passes the ordinal where the handle
// belongs gets a failure.
constexpr int kDevice = 70;
}

KAVRIN_EXPORT int KAVRIN_CALL cuInit(unsigned flags) { return Answer("cuInit", std::to_string(flags)); }
// Any call to this or the next function ends the test program at once.
KAVRIN_EXPORT void cuCtxDestroy() { std::abort(); }
KAVRIN_EXPORT void cuD3D9CtxCreate() { std::abort(); }

KAVRIN_EXPORT int KAVRIN_CALL cuDeviceGet(int* device, int ordinal) {
  if (ordinal != 0) return kFailure;
  *device = kDevice;
  return Answer("cuDeviceGet");
}

KAVRIN_EXPORT int KAVRIN_CALL cuDeviceGetName(char* name, int length, int device) {
  if (device != kDevice) return kFailure;
  // Cuts a long name to fit the caller's buffer, terminator included.
  std::snprintf(name, length, "%s", Setting(kDeviceVariable, "Fake GeForce").c_str());
  return Answer("cuDeviceGetName");
}
