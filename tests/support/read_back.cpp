/*
 * Opens a media file with FFmpeg, reads its packets to the end, and turns them into a MediaFile of
 * tags, chapters and streams. For each stream, Describe copies the declared parameters, then
 * ReadStream stores the packets with that stream's index. At Depth::Decoded it also feeds them to
 * a Decoder, which appends pictures, samples or subtitles to the same Stream. Order matters: a
 * Stream is described before its Decoder is made, and the Decoder is drained after the last
 * packet.
 */
#include "support/read_back.h"

#include <cmath>
#include <optional>
#include <stdexcept>

#include "support/av.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace Testing {
namespace {

using Quenta::MediaType;

Tags ReadTags(const AVDictionary* dictionary) {
  Tags tags;
  // Passing the previous entry back moves the walk on until av_dict_get returns null. If a key
  // repeats, the later value replaces the earlier one.
  for (const AVDictionaryEntry* tag = nullptr; (tag = av_dict_get(dictionary, "", tag, AV_DICT_IGNORE_SUFFIX));) {
    tags[tag->key] = tag->value;
  }
  return tags;
}

// An unknown time becomes NAN, because scaling AV_NOPTS_VALUE would give a huge negative number
// that looks like a real time.
double ToSeconds(int64_t time, AVRational unit) {
  return time == AV_NOPTS_VALUE ? NAN : static_cast<double>(time) * av_q2d(unit);
}

// av_rescale_q works in integers and rounds to the nearest tick: 3003 units of 1/90000 s become
// 333667 ticks of 100 ns.
int64_t ToTicks(int64_t time, AVRational unit) {
  return time == AV_NOPTS_VALUE ? Quenta::kNoTime : av_rescale_q(time, unit, {1, Quenta::kTicksPerSecond});
}

// Data streams, attachments and the like become None, for which ReadStream makes no decoder.
MediaType KindOf(AVMediaType type) {
  switch (type) {
    case AVMEDIA_TYPE_VIDEO: return MediaType::Video;
    case AVMEDIA_TYPE_AUDIO: return MediaType::Audio;
    case AVMEDIA_TYPE_SUBTITLE: return MediaType::Subtitle;
    default: return MediaType::None;
  }
}

Stream Describe(AVFormatContext& input, AVStream& source) {
  const AVCodecParameters& codec = *source.codecpar;
  Stream stream;
  stream.kind = KindOf(codec.codec_type);
  stream.codec = avcodec_get_name(codec.codec_id);
  // The first character sits in the lowest byte, so 0x34363248 reads "H264". A tag of zero leaves
  // the string empty.
  for (uint32_t tag = codec.codec_tag; tag; tag >>= 8) stream.fourcc += static_cast<char>(tag);
  stream.tags = ReadTags(source.metadata);
  stream.extraData.assign(codec.extradata, codec.extradata + codec.extradata_size);
  stream.profile = codec.profile;
  stream.level = codec.level;
  stream.bitRate = codec.bit_rate;
  stream.width = codec.width;
  stream.height = codec.height;
  stream.frameSize = codec.frame_size;
  stream.blockAlign = codec.block_align;
  if (stream.kind == MediaType::Audio) stream.sound = {codec.sample_rate, codec.ch_layout.nb_channels};
  if (stream.kind == MediaType::Video) {
    // The name is null for an unknown format, and a std::string must not be assigned from null.
    if (const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(codec.format))) stream.pixelFormat = name;
    stream.frameRate = av_q2d(av_guess_frame_rate(&input, &source, nullptr));
    const AVRational aspect = av_guess_sample_aspect_ratio(&input, &source, nullptr);
    stream.sampleAspect = {aspect.num, aspect.den};
  }
  return stream;
}

// Planar formats keep one plane per channel, packed ones interleave all channels in the first:
// sample 3 of channel 1 in packed stereo is at 3 * 2 + 1 = 7. Integers are scaled to run from -1
// to just below 1, so 128 in U8 is silence.
double SampleAt(const AVFrame& frame, int index, int channel) {
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const bool planar = av_sample_fmt_is_planar(format);
  const void* plane = frame.extended_data[planar ? channel : 0];
  const int at = planar ? index : index * frame.ch_layout.nb_channels + channel;
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8: return (static_cast<const uint8_t*>(plane)[at] - 128) * 0x1p-7;
    case AV_SAMPLE_FMT_S16: return static_cast<const int16_t*>(plane)[at] * 0x1p-15;
    case AV_SAMPLE_FMT_S32: return static_cast<const int32_t*>(plane)[at] * 0x1p-31;
    case AV_SAMPLE_FMT_FLT: return static_cast<const float*>(plane)[at];
    case AV_SAMPLE_FMT_DBL: return static_cast<const double*>(plane)[at];
    default: throw std::runtime_error("Unknown sample format");
  }
}

DecodedSubtitle::Bitmap ReadBitmap(const AVSubtitleRect& rect) {
  DecodedSubtitle::Bitmap bitmap{rect.x, rect.y, rect.w, rect.h};
  const auto* palette = reinterpret_cast<const uint32_t*>(rect.data[1]);
  for (int y = 0; y < rect.h; ++y) {
    // The first plane holds palette indices and the second the colours. Rows are linesize apart,
    // which may be more than the width, so the padding is left out here.
    for (int x = 0; x < rect.w; ++x) bitmap.pixels.push_back(palette[rect.data[0][y * rect.linesize[0] + x]]);
  }
  return bitmap;
}

// Decoders give text as an ASS event, where it follows eight other fields.
std::string TextOfEvent(std::string_view event) {
  // "0,0,Default,,0,0,0,,Hi, you" gives "Hi, you", as commas after the eighth belong to the text.
  // Without a comma, find returns npos, npos + 1 wraps to 0, and nothing is removed.
  for (int field = 0; field < 8; ++field) event.remove_prefix(event.find(',') + 1);
  return std::string(event);
}

// Decodes one stream's packets into its Stream.
class Decoder {
 public:
  Decoder(const AVStream& source, Stream& stream) : stream_(stream), unit_(source.time_base) {
    const AVCodec* codec = avcodec_find_decoder(source.codecpar->codec_id);
    context_.reset(avcodec_alloc_context3(codec));
    Check(avcodec_parameters_to_context(context_.get(), source.codecpar), what_);
    // The decoder needs the unit of the packet times to correct them when it trims samples from
    // the start of a sound.
    context_->pkt_timebase = unit_;
    // These make the decoder verify checksums and return an error where it might otherwise conceal
    // the damage.
    context_->err_recognition = AV_EF_CRCCHECK | AV_EF_EXPLODE;
    Check(avcodec_open2(context_.get(), codec, nullptr), what_);
  }

  // Null drains.
  void Decode(AVPacket* packet) {
    // Subtitles go through FFmpeg's older one-call interface, not through send and receive, so
    // there is nothing to drain.
    if (stream_.kind == MediaType::Subtitle) {
      if (packet) DecodeSubtitle(*packet);
      return;
    }
    Check(avcodec_send_packet(context_.get(), packet), what_);
    const FramePtr frame(av_frame_alloc());
    int result = 0;
    // A packet may yield no frame or several. Taking all that are ready leaves room for the next
    // packet; EAGAIN means that more input is needed, and AVERROR_EOF that draining is complete.
    while ((result = avcodec_receive_frame(context_.get(), frame.get())) >= 0) {
      if (frame->decode_error_flags) throw std::runtime_error(what_ + ": a damaged frame");
      stream_.kind == MediaType::Video ? KeepPicture(*frame) : KeepSamples(*frame);
    }
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) Check(result, what_);
  }

 private:
  void KeepPicture(const AVFrame& frame) {
    stream_.pictures.push_back({ToImage(frame), ToSeconds(frame.best_effort_timestamp, unit_),
                                av_get_picture_type_char(frame.pict_type), frame.interlaced_frame != 0,
                                frame.top_field_first != 0});
  }

  void KeepSamples(const AVFrame& frame) {
    Sound& sound = stream_.sound;
    // The first frame replaces the declared rate and channel count, since a decoder may put out
    // something else, as with AAC that doubles its rate. Later frames are read with the channel
    // count of the first.
    if (sound.samples.empty()) {
      sound = {frame.sample_rate, frame.ch_layout.nb_channels};
      stream_.soundStart = ToSeconds(frame.best_effort_timestamp, unit_);
    }
    for (int i = 0; i < frame.nb_samples; ++i) {
      for (int channel = 0; channel < sound.channels; ++channel) sound.samples.push_back(SampleAt(frame, i, channel));
    }
  }

  void DecodeSubtitle(AVPacket& packet) {
    AVSubtitle event{};
    int complete = 0;
    Check(avcodec_decode_subtitle2(context_.get(), &event, &complete, &packet), what_);
    if (!complete) return;
    const double time = ToSeconds(packet.pts, unit_);
    // Display times are milliseconds after the packet's time: a packet at 2 s with an end time of
    // 1500 ends at 3.5 s.
    DecodedSubtitle subtitle{time + event.start_display_time / 1000.0, time + event.end_display_time / 1000.0};
    for (const AVSubtitleRect* rect : std::span(event.rects, event.num_rects)) {
      if (rect->type == SUBTITLE_BITMAP) subtitle.bitmaps.push_back(ReadBitmap(*rect));
      if (rect->type == SUBTITLE_ASS) subtitle.text += TextOfEvent(rect->ass);
    }
    // Pixels and text have been copied into `subtitle` by now, so the event can go.
    avsubtitle_free(&event);
    stream_.subtitles.push_back(std::move(subtitle));
  }

  Stream& stream_;
  AVRational unit_;
  // Built from stream_, which is declared earlier and so is already bound; its codec name must
  // have been filled in by Describe.
  std::string what_ = "Decoding " + stream_.codec;
  std::unique_ptr<AVCodecContext, Freer<avcodec_free_context>> context_;
};

using PacketPtr = std::unique_ptr<AVPacket, Freer<av_packet_free>>;

// Some containers name a stream only when its first packet comes, so all packets are read before any is looked at.
std::vector<PacketPtr> ReadPackets(AVFormatContext& input, const std::string& file) {
  std::vector<PacketPtr> packets;
  while (true) {
    PacketPtr packet(av_packet_alloc());
    const int result = av_read_frame(&input, packet.get());
    if (result == AVERROR_EOF) return packets;
    Check(result, "Reading " + file);
    if (packet->flags & AV_PKT_FLAG_CORRUPT) throw std::runtime_error("A damaged packet in " + file);
    packets.push_back(std::move(packet));
  }
}

Stream ReadStream(AVFormatContext& input, AVStream& source, const std::vector<PacketPtr>& packets, Depth depth) {
  Stream stream = Describe(input, source);
  std::optional<Decoder> decoder;
  if (depth == Depth::Decoded && stream.kind != MediaType::None) decoder.emplace(source, stream);
  const AVRational unit = source.time_base;
  for (const PacketPtr& packet : packets) {
    if (packet->stream_index != source.index) continue;
    stream.packets.push_back({Bytes(packet->data, packet->data + packet->size), ToTicks(packet->pts, unit),
                              ToTicks(packet->dts, unit), ToTicks(packet->duration, unit),
                              (packet->flags & AV_PKT_FLAG_KEY) != 0, packet->pos});
    // FFmpeg can take an empty packet for the end of the stream, so one is stored but not decoded.
    if (decoder && packet->size > 0) decoder->Decode(packet.get());
  }
  // Brings out the frames that the decoder still holds back, for instance to reorder B-frames.
  if (decoder) decoder->Decode(nullptr);
  return stream;
}

}  // namespace

Host::Packet StoredPacket::Frame() const {
  Host::Packet frame;
  frame.payload = data;
  frame.SetTimestamps(pts, dts);
  frame.keyFrame = keyFrame;
  return frame;
}

int64_t Stream::PayloadBytes() const {
  int64_t bytes = 0;
  for (const StoredPacket& packet : packets) bytes += std::ssize(packet.data);
  return bytes;
}

// The numbers come in the order the decoder put the pictures out, so a lost, doubled or swapped
// picture shows. Without decoding the list is empty.
std::vector<int> Stream::PictureNumbers() const {
  std::vector<int> numbers;
  for (const Image& picture : pictures) numbers.push_back(NumberOf(picture));
  return numbers;
}

const Stream& MediaFile::Find(MediaType kind, int n) const {
  for (const Stream& stream : streams) {
    // `n` counts down only on streams of the right kind: with n = 1, the first match leaves 0 and
    // the second is returned.
    if (stream.kind == kind && n-- == 0) return stream;
  }
  throw std::runtime_error("The file lacks a stream of kind " + std::to_string(static_cast<int>(kind)));
}

MediaFile ReadMedia(const std::string& file, Depth depth) {
  AVFormatContext* opened = nullptr;
  Check(avformat_open_input(&opened, file.c_str(), nullptr, nullptr), "Opening " + file);
  // Ownership starts after the check, because a failed avformat_open_input leaves nothing to
  // close.
  const std::unique_ptr<AVFormatContext, Freer<avformat_close_input>> input(opened);
  // Packets read while probing are buffered, and av_read_frame still returns them.
  Check(avformat_find_stream_info(opened, nullptr), "Probing " + file);
  const std::vector<PacketPtr> packets = ReadPackets(*input, file);

  MediaFile media{input->iformat->name, ToSeconds(input->duration, {1, AV_TIME_BASE}), ReadTags(input->metadata)};
  for (const AVChapter* chapter : std::span(input->chapters, input->nb_chapters)) {
    // Each chapter has its own time base. A chapter without a title gets an empty one, as
    // operator[] adds the missing key to the temporary map.
    media.chapters.push_back({ToSeconds(chapter->start, chapter->time_base),
                              ToSeconds(chapter->end, chapter->time_base), ReadTags(chapter->metadata)["title"]});
  }
  for (AVStream* stream : std::span(input->streams, input->nb_streams)) {
    media.streams.push_back(ReadStream(*input, *stream, packets, depth));
  }
  return media;
}

}  // namespace Testing
