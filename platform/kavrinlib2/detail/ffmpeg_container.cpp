#include <algorithm>
#include <utility>

#include "kavrinlib2/detail/container.h"
#include "kavrinlib2/detail/io_buffer.h"

namespace KavrinLib {
namespace {

// Comma-separated, as av_match_name takes them.
constexpr const char* kProgramStreams = "mpeg,vcd,svcd,vob,dvd";
// These have no place for a decoder configuration but the stream itself.
constexpr const char* kHeaderlessStreams = "mpeg,vcd,svcd,vob,dvd,mpegts,m4v";
// These take H.264 and HEVC only behind start codes.
constexpr const char* kStartCoded = "mpeg,vcd,svcd,vob,dvd,avi";
constexpr const char* kEditListed = "mov,mp4,ipod,psp,3gp,3g2,f4v";
// These order packets by rules of their own, which only FFmpeg's interleaver applies.
constexpr const char* kSelfInterleaving = "mxf,mxf_d10,mxf_opatom,gxf";

bool CopyMetadata(const AVDictionary& source, ::AVDictionary** target) {
  for (const auto& [key, value] : source) {
    if (av_dict_set(target, key.c_str(), value.c_str(), 0) < 0) return false;
  }
  return true;
}

// A copied stream that keeps its headers apart would not play in such a container as it is. FFmpeg sees to the other
// combinations itself.
const char* NeededFilter(const char* muxer, const AVCodecParameters& stream) {
  if (stream.extradata_size == 0) return nullptr;
  if (stream.codec_id == AV_CODEC_ID_MPEG4 && av_match_name(muxer, kHeaderlessStreams)) return "dump_extra";

  const bool lengthPrefixed = stream.extradata[0] == 1;
  if (!lengthPrefixed || !av_match_name(muxer, kStartCoded)) return nullptr;
  if (stream.codec_id == AV_CODEC_ID_H264) return "h264_mp4toannexb";
  return stream.codec_id == AV_CODEC_ID_HEVC ? "hevc_mp4toannexb" : nullptr;
}

class FFmpegContainer final : public Container {
 public:
  explicit FFmpegContainer(AVFormatContext& context) : context_(context) {
    ff::FormatContext* muxer = nullptr;
    avformat_alloc_output_context2(&muxer, FindFFmpegMuxer(*context.oformat), nullptr, nullptr);
    muxer_ = ff::Own(muxer);
  }

  bool WriteHeader() override {
    ApplySettings();
    for (const AVStream& stream : context_.streams) {
      if (!AddStream(stream)) return false;
    }
    for (const AVChapter& chapter : context_.chapters) {
      if (!AddChapter(chapter)) return false;
    }
    if (avformat_write_header(muxer_.get(), nullptr) < 0) return false;
    for (AVStream& stream : context_.streams) {
      stream.time_base = ff::FromRational(muxer_->streams[stream.index]->time_base);
    }
    return true;
  }

  bool WritePacket(const QueuedPacket& queued) override {
    const AVPacket& source = queued.packet;
    ff::Packet& packet = queued.encoded ? *queued.encoded : *scratch_;
    // AVI has no times, so a dropped picture needs its empty chunk. Everywhere else the next packet's time says it all.
    if (source.size == 0 && packet.side_data_elems == 0 && !IsNamed("avi")) return true;
    // The ASF muxer aborts when time goes back, as it does for a stream that the others had to leave behind. All its
    // streams count in milliseconds.
    if (source.dts < std::exchange(latestDts_, source.dts) && IsNamed("asf,asf_stream")) return false;

    packet.data = const_cast<uint8_t*>(source.data);
    packet.size = source.size;
    packet.pts = source.pts;
    packet.dts = source.dts;
    // A last sample that takes no time would fall outside its track's edit list.
    packet.duration = source.duration == 0 && IsNamed(kEditListed) ? 1 : source.duration;
    packet.flags = IsBesideScrap(source) && IsNamed("dvd") ? 0 : source.flags;
    packet.stream_index = source.stream_index;

    AVBSFContext* filter = filters_[source.stream_index].get();
    const bool written = filter ? WriteFiltered(*filter, packet) : Write(packet);
    av_packet_unref(&packet);
    return written;
  }

  bool WriteTrailer() override { return av_write_trailer(muxer_.get()) >= 0; }

  Floor TimeFloor() const override {
    if (muxer_->oformat->flags & AVFMT_TS_NEGATIVE) return Floor::None;
    return IsNamed("matroska") ? Floor::Pts : Floor::Dts;
  }

 private:
  bool IsNamed(const char* names) const { return av_match_name(muxer_->oformat->name, names); }

  // The DVD muxer begins a unit at a key picture, and hangs or aborts if that or the packet before is a mere scrap.
  bool IsBesideScrap(const AVPacket& packet) {
    constexpr int kSmallestPicture = 16;
    return std::min(packet.size, std::exchange(latestSizes_[packet.stream_index], packet.size)) < kSmallestPicture;
  }

  void ApplySettings() {
    muxer_->pb = context_.pb->buffer->Native();
    muxer_->pb->seekable = context_.pb->seekable ? AVIO_SEEKABLE_NORMAL : 0;
    muxer_->flush_packets = 0;
    // No random serial numbers: the same export gives the same file.
    muxer_->flags |= AVFMT_FLAG_BITEXACT;
    muxer_->packet_size = context_.packet_size;
    if (context_.max_delay) muxer_->max_delay = context_.max_delay;
    if (!IsNamed(kProgramStreams)) return;
    if (context_.preload) av_opt_set_int(muxer_->priv_data, "preload", context_.preload, 0);
    if (context_.mux_rate) av_opt_set_int(muxer_->priv_data, "muxrate", context_.mux_rate, 0);
  }

  bool AddStream(const AVStream& stream) {
    ::AVStream* native = avformat_new_stream(muxer_.get(), nullptr);
    if (!native || !DescribeStream(stream, *native) || !CopyMetadata(stream.metadata, &native->metadata)) return false;

    auto& filter = filters_.emplace_back();
    const char* name = NeededFilter(muxer_->oformat->name, *native->codecpar);
    if (!name) return true;
    AVBSFContext* made = nullptr;
    if (av_bsf_alloc(av_bsf_get_by_name(name), &made) < 0) return false;
    filter.reset(made);
    return avcodec_parameters_copy(made->par_in, native->codecpar) >= 0 && av_bsf_init(made) >= 0 &&
           avcodec_parameters_copy(native->codecpar, made->par_out) >= 0;
  }

  bool AddChapter(const AVChapter& chapter) {
    if (av_reallocp_array(&muxer_->chapters, muxer_->nb_chapters + 1, sizeof(void*)) < 0) return false;
    auto* native = static_cast<::AVChapter*>(ff::Allocated(av_mallocz(sizeof(::AVChapter))));
    muxer_->chapters[muxer_->nb_chapters++] = native;
    native->id = chapter.id;
    native->time_base = ff::ToRational(chapter.time_base);
    native->start = chapter.start;
    native->end = chapter.end;
    return CopyMetadata(chapter.metadata, &native->metadata);
  }

  // Each of these filters gives one packet for one.
  bool WriteFiltered(AVBSFContext& filter, ff::Packet& packet) {
    return av_bsf_send_packet(&filter, &packet) >= 0 && av_bsf_receive_packet(&filter, &packet) >= 0 && Write(packet);
  }

  bool Write(ff::Packet& packet) {
    return (selfInterleaving_ ? av_interleaved_write_frame : av_write_frame)(muxer_.get(), &packet) >= 0;
  }

  AVFormatContext& context_;
  const bool selfInterleaving_ = av_match_name(context_.oformat->name, kSelfInterleaving);
  ff::Owned<ff::FormatContext> muxer_;
  std::vector<ff::Owned<AVBSFContext>> filters_;  // by stream, mostly null
  ff::Owned<ff::Packet> scratch_ = ff::Own(av_packet_alloc());
  std::vector<int> latestSizes_ = std::vector<int>(context_.streams.size(), INT_MAX);
  int64_t latestDts_ = AV_NOPTS_VALUE;
};

}  // namespace

const ::AVOutputFormat* FindFFmpegMuxer(const AVOutputFormat& format) {
  const ::AVOutputFormat* muxer = av_guess_format(format.name, nullptr, nullptr);
  return muxer && !(muxer->flags & AVFMT_NOFILE) ? muxer : nullptr;
}

std::unique_ptr<Container> MakeFFmpegContainer(AVFormatContext& context) {
  return std::make_unique<FFmpegContainer>(context);
}

}  // namespace KavrinLib
