/*
 * Fills the records that the Matroska writer takes for a track or a chapter from the codec
 * library's own structures. DescribeTrack lets the media type pick a helper, then adds the texts
 * and the codec id, and has the CodecPrivate built into the caller's vector. The records own none
 * of their texts and bytes, so the stream, the chapter and that vector must stay alive and
 * unchanged while a record is in use.
 */
#include "mkv/descriptions.h"

#include <algorithm>

#include "mkv/codec_ids.h"
#include "mkv/codec_private.h"
#include "varnebased/exception.h"

namespace Quenta {

using namespace KavrinLib;

namespace {

void DescribePictures(const AVStream& stream, MkvTrackInfo& track) {
  const AVCodecContext& codec = stream.codec;
  track.type = MkvTrackType::Video;
  track.width = codec.width;
  track.height = codec.height;
  track.interlaced = (codec.flags & (CODEC_FLAG_INTERLACED_ME | CODEC_FLAG_INTERLACED_DCT)) != 0;

  const AVRational aspect = stream.sample_aspect_ratio;
  if (aspect.num > 0 && aspect.den > 0) {
    // The height stays and the width takes up the shape of the pixels: 720x576 with pixels of
    // 16:15 gives 720 * 16 / 15 = 768 by 576. The product needs 64 bits before it is divided and
    // clamped.
    const int64_t displayWidth = int64_t{codec.width} * aspect.num / aspect.den;
    track.displayWidth = static_cast<int32_t>(std::clamp<int64_t>(displayWidth, 0, INT32_MAX));
    track.displayHeight = codec.height;
  }
}

void DescribeSound(const AVCodecContext& codec, MkvTrackInfo& track) {
  const int bits = bits_per_codec_sample(codec.codec_id);
  const AacSampleRates aac = codec.codec_id == CodecID::Aac ? ParseAacSampleRates(codec.extradata) : AacSampleRates{};
  track.type = MkvTrackType::Audio;
  // A codec without a fixed size per sample gives 0 here, and the decoded format counts instead: 2
  // bytes make 16 bits.
  track.bitsPerSample = bits != 0 ? bits : 8 * bytes_per_sample(codec.sample_fmt);
  // With spectral band replication the two rates differ, such as a core of 24000 Hz and an output
  // of 48000 Hz. The codec's own rate stands in when the core's is unknown.
  track.sampleRate = aac.core != 0 ? aac.core : codec.sample_rate;
  track.outputSampleRate = aac.output;
  track.channels = codec.channels;
}

}  // namespace

MkvTrackInfo DescribeTrack(const AVStream& stream, std::vector<uint8_t>& codecPrivate) {
  const AVCodecContext& codec = stream.codec;
  MkvTrackInfo track{};
  switch (codec.codec_type) {
    case AVMediaType::Video: DescribePictures(stream, track); break;
    case AVMediaType::Audio: DescribeSound(codec, track); break;
    case AVMediaType::Subtitle: track.type = MkvTrackType::Subtitle; break;
    default: Raise(errBadParam, "errmUnknowTrackType");
  }

  const char* language = dict_get(stream.metadata, "language");
  track.language = language ? language : "und";
  track.name = dict_get(stream.metadata, "description");
  track.isDefault = stream.disposition & 1;

  const MkvCodecId codecId = GetMkvCodecId(codec.codec_type, codec.codec_id);
  // Must come before data() is taken below. Filling the same vector for another track makes this
  // record's pointer stale.
  codecPrivate = BuildCodecPrivate(codec, codecId.native, codecId.quickTime);
  track.codecId = codecId.id;
  track.codecPrivate = codecPrivate.empty() ? nullptr : codecPrivate.data();
  track.codecPrivateSize = static_cast<int32_t>(codecPrivate.size());
  track.extraData = codec.extradata.empty() ? nullptr : codec.extradata.data();
  track.extraDataSize = static_cast<int32_t>(codec.extradata.size());
  return track;
}

MkvChapterInfo DescribeChapter(const AVChapter& chapter) {
  const char* title = dict_get(chapter.metadata, "title");
  // An end that is not after the start is no end: the chapter then lasts until the next one, or the film's end.
  const bool ends = chapter.end > chapter.start;
  // Matroska allows no UID of 0, so id 0 becomes 1.
  return {.uid = static_cast<uint32_t>(chapter.id) + 1,
          .start = rescale_q(chapter.start, chapter.time_base, kNanoseconds),
          .end = ends ? rescale_q(chapter.end, chapter.time_base, kNanoseconds) : 0,
          .language = title ? "eng" : nullptr,
          .title = title};
}

}  // namespace Quenta
