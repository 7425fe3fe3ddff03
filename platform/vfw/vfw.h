// The Video for Windows compressor manager, and the messages that a compressor answers.
//
// A compressor is a shared object in vfw/ beside the executable that exports DriverProc. Its file may have any name:
// it tells its four-character code itself. Codes have their first character in the low byte, and match in either case.
#pragma once

#include <cstdint>
#include <memory>

#include "kavrin/abi.h"

namespace Vfw {

inline constexpr uint32_t ICTYPE_VIDEO = 0x63646976;  // "vidc"

// What an instance is opened for.
inline constexpr uint32_t ICMODE_COMPRESS = 1;
inline constexpr uint32_t ICMODE_QUERY = 4;

// Each with its two arguments. The answer is ICERR_OK or a negative error, unless it says otherwise.
enum Message : uint32_t {
  DRV_OPEN = 3,                       // 0, ICOPEN*: answers with a new instance, or 0 to refuse
  DRV_CLOSE = 4,                      // ends the instance
  ICM_COMPRESS_QUERY = 0x4006,        // input header, output header or null
  ICM_COMPRESS_BEGIN = 0x4007,        // input header, output header
  ICM_COMPRESS = 0x4008,              // ICCOMPRESS*, its size
  ICM_COMPRESS_END = 0x4009,          // none
  ICM_COMPRESS_FRAMES_INFO = 0x4046,  // ICCOMPRESSFRAMES*, its size
  ICM_GETSTATE = 0x5000,              // buffer, its size; for a null buffer it answers with the size needed
  ICM_SETSTATE = 0x5001,              // bytes, their count: answers with the count taken
  ICM_GETINFO = 0x5002,               // ICINFO*, its size: answers with the count of bytes filled
  ICM_CONFIGURE = 0x500A,             // parent window, 0; see HasDialog
  ICM_ABOUT = 0x500B,                 // likewise
};

inline constexpr intptr_t ICERR_OK = 0;
inline constexpr intptr_t ICERR_UNSUPPORTED = -1;
inline constexpr intptr_t ICERR_BADFORMAT = -2;

// In place of a parent window: asks whether there is such a dialog, and shows nothing.
inline constexpr intptr_t kDialogQuery = -1;

inline constexpr uint32_t ICCOMPRESS_KEYFRAME = 1;  // asks for a key picture
inline constexpr uint32_t AVIIF_KEYFRAME = 0x10;    // marks a key packet

inline constexpr uint32_t BI_RGB = 0;

// Describes a picture or a packet. There is no pitch: RGB rows are padded to whole 32-bit words and run from the bottom
// up, while YUY2 rows are not padded and run from the top down.
struct BITMAPINFOHEADER {
  uint32_t biSize;  // of this header, with any bytes that the codec has put behind it
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;  // BI_RGB or a four-character code
  uint32_t biSizeImage;    // bytes of the picture or the packet
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct ICOPEN {
  uint32_t dwSize;
  uint32_t fccType;
  uint32_t fccHandler;  // 0 while the manager only wants to learn the code
  uint32_t dwVersion;
  uint32_t dwFlags;  // the mode
};

// The texts end with a zero unless they fill their field.
struct ICINFO {
  uint32_t dwSize;
  uint32_t fccType;
  uint32_t fccHandler;
  uint32_t dwFlags;
  uint32_t dwVersion;
  uint32_t dwVersionICM;
  char16_t szName[16];
  char16_t szDescription[128];
  char16_t szDriver[128];
};
static_assert(sizeof(ICINFO) == 568);

// What the compressor may want to know of the pictures to come.
struct ICCOMPRESSFRAMES {
  uint32_t dwFlags;
  BITMAPINFOHEADER* lpbiOutput;
  intptr_t lOutput;
  BITMAPINFOHEADER* lpbiInput;
  intptr_t lInput;
  int32_t lStartFrame;
  int32_t lFrameCount;
  int32_t lQuality;
  int32_t lDataRate;  // bytes per second
  int32_t lKeyRate;   // pictures from one key picture to the next
  uint32_t dwRate;    // pictures per dwScale seconds
  uint32_t dwScale;
  uint32_t dwOverheadPerFrame;
  uint32_t dwReserved;
  void* callbacks[2];
};
KAVRIN_PIN_SIZE(ICCOMPRESSFRAMES, 64);

// One picture to compress.
struct ICCOMPRESS {
  uint32_t dwFlags;
  BITMAPINFOHEADER* lpbiOutput;  // its biSizeImage receives the packet's size, 0 for no packet
  void* lpOutput;
  BITMAPINFOHEADER* lpbiInput;
  void* lpInput;
  uint32_t* lpckid;
  uint32_t* lpdwFlags;  // receives the packet's flags
  int32_t lFrameNum;
  uint32_t dwFrameSize;  // the largest packet wanted, or 0 for any
  uint32_t dwQuality;
  BITMAPINFOHEADER* lpbiPrev;
  void* lpPrev;
};

// The type of DriverProc. `instance` is the answer to DRV_OPEN, and `driver` is always null.
using DriverEntry = intptr_t KAVRIN_CALL(intptr_t instance, void* driver, uint32_t message, intptr_t first,
                                         intptr_t second);

// An open instance of a compressor, which keeps its shared object loaded. One thread at a time may use it.
struct Instance;
using HIC = Instance*;

// Describes the compressor at `index`, counting through the files in the order of their names. False past the last.
// A file that turns out to be no compressor keeps its place, with the code 0.
bool ICInfo(uint32_t type, uint32_t index, ICINFO& info);

// Null when no compressor of that code opens in that mode.
HIC ICOpen(uint32_t type, uint32_t handler, uint32_t mode);
void ICClose(HIC compressor);

struct Closer {
  void operator()(HIC compressor) const { ICClose(compressor); }
};
using UniqueHIC = std::unique_ptr<Instance, Closer>;

intptr_t ICSendMessage(HIC compressor, Message message, intptr_t first = 0, intptr_t second = 0);

// A pointer as the argument of a message.
inline intptr_t Argument(const void* pointer) { return reinterpret_cast<intptr_t>(pointer); }

// All zero but for what the compressor tells.
ICINFO ICGetInfo(HIC compressor);
intptr_t ICCompress(HIC compressor, ICCOMPRESS& request);

// `dialog` is ICM_ABOUT or ICM_CONFIGURE.
bool HasDialog(HIC compressor, Message dialog);

}  // namespace Vfw
