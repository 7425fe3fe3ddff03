/*
 * Resolves a name to a codec, as an encoder's name first and a codec's name second, and adds a
 * muxer stream for it.
 */
#include "setup/output_stream.h"

#include "common/codec_names.h"
#include "common/failures.h"
#include "varnebased/exception.h"

namespace Quenta {

using namespace KavrinLib;

OutputStream::OutputStream(AVFormatContext& format, AVMediaType kind, std::string_view name, bool copy)
    : encoderName(name), copied(copy) {
  encoder = find_encoder_by_name(encoderName.c_str());
  const CodecID id = encoder ? encoder->id : GetCodecIdByName(name, encoderName);
  // Checked before new_stream, so a refused name adds nothing to the format.
  if (codec_media_type(id) != kind) Raise(errBadParam, kUnknownCodec);
  if (!encoder) encoder = find_encoder(id);

  // The id is the number of streams so far, 0 for the first.
  muxed = new_stream(format, static_cast<int>(format.streams.size()));
  if (!muxed) Raise(errBadParam, "Can't create stream for the target file");

  Codec().codec_id = id;
  Codec().codec_type = kind;
  if (kind != AVMediaType::Subtitle && (format.oformat->flags & AVFMT_GLOBALHEADER)) {
    Codec().flags |= CODEC_FLAG_GLOBAL_HEADER;
  }
  // A default, which the stream builder replaces when a record names a language.
  dict_set(muxed->metadata, "language", "eng");
}

}  // namespace Quenta
