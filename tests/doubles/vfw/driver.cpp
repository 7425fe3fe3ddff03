/*
 * DriverProc turns driver messages into calls on a Compressor. DRV_OPEN makes one and returns its
 * address as the instance, which later messages bring back until DRV_CLOSE deletes it. What a fake
 * throws as a std::exception ends at DriverProc as ICERR_BADFORMAT, so its overrides can simply
 * throw, as BitmapRow does when they read the input through it.
 */
#include "driver.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace Doubles {

using namespace Vfw;

namespace {

template <typename T>
T* As(intptr_t argument) {
  return reinterpret_cast<T*>(argument);
}

// A refused request returns 0 and the unique_ptr frees the compressor. Otherwise release leaves
// ownership with the handle.
intptr_t Open(const ICOPEN& request) {
  std::unique_ptr<Compressor> compressor = MakeCompressor();
  if (request.fccType != ICTYPE_VIDEO || (request.dwFlags == ICMODE_COMPRESS && !compressor->compresses)) return 0;
  return Argument(compressor.release());
}

intptr_t Describe(const Compressor& compressor, ICINFO& info) {
  // This reads four bytes whatever the length of the code, so a fake has to set one of at least
  // four characters.
  std::memcpy(&info.fccHandler, compressor.code.data(), sizeof(info.fccHandler));
  compressor.name.copy(info.szName, std::size(info.szName));
  std::u16string_view(u"A fake, for tests").copy(info.szDescription, std::size(info.szDescription));
  return sizeof(info);
}

intptr_t GetState(const Compressor& compressor, uint8_t* buffer) {
  if (compressor.state.empty()) return ICERR_UNSUPPORTED;
  // A null buffer asks for the size only.
  if (!buffer) return std::ssize(compressor.state);
  std::ranges::copy(compressor.state, buffer);
  return ICERR_OK;
}

intptr_t SetState(Compressor& compressor, const uint8_t* bytes, intptr_t size) {
  if (compressor.state.empty()) return ICERR_UNSUPPORTED;
  // A wrong size leaves the old state untouched and reports that nothing was taken.
  if (size != std::ssize(compressor.state)) return 0;
  std::copy_n(bytes, size, compressor.state.begin());
  return size;
}

intptr_t Begin(Compressor& compressor, const BITMAPINFOHEADER& input, BITMAPINFOHEADER* output) {
  const std::vector<uint8_t> extraData = compressor.Begin(input);
  // The caller's buffer needs room behind the header. A biSize of 40 with 26 extra bytes becomes
  // 66.
  std::ranges::copy(extraData, reinterpret_cast<uint8_t*>(output + 1));
  output->biSize += extraData.size();
  return ICERR_OK;
}

intptr_t Compress(Compressor& compressor, const ICCOMPRESS& request) {
  const Packet packet = compressor.Compress(request);
  std::ranges::copy(packet.bytes, static_cast<uint8_t*>(request.lpOutput));
  request.lpbiOutput->biSizeImage = packet.bytes.size() + packet.claimedExtra;
  *request.lpdwFlags = packet.key ? AVIIF_KEYFRAME : 0;
  return ICERR_OK;
}

intptr_t Answer(Compressor& compressor, uint32_t message, intptr_t first, intptr_t second) {
  switch (message) {
    case DRV_CLOSE: delete &compressor; return ICERR_OK;
    case ICM_GETINFO: return Describe(compressor, *As<ICINFO>(first));
    case ICM_ABOUT: return compressor.hasAbout ? ICERR_OK : ICERR_UNSUPPORTED;
    case ICM_CONFIGURE: return compressor.hasConfigure ? ICERR_OK : ICERR_UNSUPPORTED;
    case ICM_GETSTATE: return GetState(compressor, As<uint8_t>(first));
    case ICM_SETSTATE: return SetState(compressor, As<uint8_t>(first), second);
    case ICM_COMPRESS_QUERY: return compressor.Accepts(*As<BITMAPINFOHEADER>(first)) ? ICERR_OK : ICERR_BADFORMAT;
    case ICM_COMPRESS_FRAMES_INFO: compressor.announced = *As<ICCOMPRESSFRAMES>(first); return ICERR_OK;
    case ICM_COMPRESS_BEGIN: return Begin(compressor, *As<BITMAPINFOHEADER>(first), As<BITMAPINFOHEADER>(second));
    case ICM_COMPRESS: return Compress(compressor, *As<ICCOMPRESS>(first));
    case ICM_COMPRESS_END: return ICERR_OK;
    default: return ICERR_UNSUPPORTED;
  }
}

}  // namespace

std::span<const uint8_t> BitmapRow(const ICCOMPRESS& request, int y) {
  const BITMAPINFOHEADER& header = *request.lpbiInput;
  const bool rgb = header.biCompression == BI_RGB;
  const size_t rowBytes = header.biWidth * header.biBitCount / 8;
  // RGB rows are padded to four bytes: 5 pixels of 24 bits take 15 bytes at a pitch of 16. They
  // are also stored bottom up, so row 0 is the last in memory.
  const size_t pitch = rgb ? (rowBytes + 3) & ~size_t{3} : rowBytes;
  if (header.biSizeImage != pitch * header.biHeight) throw std::exception();
  return {static_cast<const uint8_t*>(request.lpInput) + (rgb ? header.biHeight - 1 - y : y) * pitch, rowBytes};
}

}  // namespace Doubles

KAVRIN_EXPORT intptr_t KAVRIN_CALL DriverProc(intptr_t instance, void*, uint32_t message, intptr_t first,
                                              intptr_t second) {
  using namespace Doubles;
  try {
    // On DRV_OPEN there is no Compressor behind the instance yet, so it must not reach Answer.
    return message == DRV_OPEN ? Open(*As<ICOPEN>(second)) : Answer(*As<Compressor>(instance), message, first, second);
  } catch (const std::exception&) {
    return ICERR_BADFORMAT;
  }
}
