/*
 * Walks the installed video compressors by index and reports those that open for compression, with
 * their code, short name and dialogs.
 */
#include "encoders/vfw_codec_enum.h"

#include <algorithm>

#include "encoders/vfwencoder.h"
#include "varnebased/sysutils/text.h"

namespace Quenta {

using namespace Vfw;

namespace {

constexpr size_t kNameBytes = 255;

std::string ShortName(const ICINFO& info) {
  // Without a terminator the search ends at the array's end, so nothing beyond it is read.
  const std::u16string name(info.szName, std::ranges::find(info.szName, u'\0'));
  return VarneBased::wide_to_utf8(name.c_str());
}

}  // namespace

bool CVFWCodecEnum::BeginEnum() {
  vfwEnumIndex_ = 0;
  return true;
}

bool CVFWCodecEnum::Next(uint32_t* fourcc, char* name, uint32_t* flags) {
  if (!fourcc || !name || !flags) return false;

  for (ICINFO listed{}; ICInfo(ICTYPE_VIDEO, vfwEnumIndex_, listed);) {
    // Advances before the open, so that a compressor that fails to open is skipped and not met
    // again.
    ++vfwEnumIndex_;
    const UniqueHIC compressor(ICOpen(ICTYPE_VIDEO, listed.fccHandler, ICMODE_COMPRESS));
    if (!compressor) continue;

    const ICINFO info = ICGetInfo(compressor.get());
    *fourcc = ReverseFourcc(info.fccHandler);
    // The caller's buffer needs room for all 255 bytes. The copy below writes no terminator; these
    // zeros supply it.
    std::fill_n(name, kNameBytes, '\0');
    ShortName(info).copy(name, kNameBytes);
    *flags = DialogCapabilities(compressor.get());
    return true;
  }
  return false;
}

void CVFWCodecEnum::EndEnum() { vfwEnumIndex_ = 0; }

}  // namespace Quenta
