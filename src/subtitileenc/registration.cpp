/*
 * Registers the subtitle codecs and the SRT format, loading the OCR library first because the text
 * encoder calls it unchecked.
 */
#include "subtitileenc/registration.h"

#include "subtitileenc/dvdsubenc.h"
#include "subtitileenc/ocr_engine.h"
#include "subtitileenc/srtenc.h"
#include "subtitileenc/srtmuxer.h"

namespace Quenta {

void RegisterSubtitleCodecs() {
  if (LoadOcrLibrary()) {
    KavrinLib::register_codec(kTextCodec);
    KavrinLib::register_output_format(kSrtFormat);
  }
  KavrinLib::register_codec(kDvdSubtitleCodec);
}

}  // namespace Quenta
