/*
 * Passes a track's packets to the output without decoding them. The constructor hands over the
 * codec's extradata, so a feed has to be made before the pass begins writing. Take then works on a
 * clone: it strips any ADTS header, evens out audio times and queues the packet in `times_`, from
 * which WriteTimed writes whatever is ready. Finish flushes that queue and refuses video or audio
 * that gave nothing.
 */
#include <cstdlib>
#include <vector>

#include "host/command/failure.h"
#include "host/command/feed.h"
#include "host/command/packet_times.h"
#include "host/command/report.h"

namespace Host {
namespace {

bool IsText(AVCodecID codec) {
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec);
  return descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_TEXT_SUB) != 0;
}

// ADTS starts with twelve set bits: 0xFF and the upper half of the next byte.
bool IsAdts(const AVPacket& packet) { return packet.size > 2 && packet.data[0] == 0xFF && packet.data[1] >= 0xF0; }

// Takes the header off each packet of ADTS. With the first, it gives the extradata that says the same.
class AdtsStripper {
 public:
  explicit AdtsStripper(const AVCodecParameters& stream) {
    AVBSFContext* filter = nullptr;
    const int made = av_bsf_alloc(av_bsf_get_by_name("aac_adtstoasc"), &filter);
    // Owned before the checks, so a throw frees it. When the allocation itself fails, `made` ends
    // the condition before `filter` is used.
    filter_.reset(filter);
    if (made < 0 || avcodec_parameters_copy(filter->par_in, &stream) < 0 || av_bsf_init(filter) < 0) {
      throw Failure(errUnexpected, "Can't set up the conversion of ADTS");
    }
  }

  bool Strip(AVPacket& packet) {
    // Sending empties the packet and receiving fills it again, so the caller's packet is changed
    // in place.
    return av_bsf_send_packet(filter_.get(), &packet) >= 0 && av_bsf_receive_packet(filter_.get(), &packet) >= 0;
  }

 private:
  AvPtr<AVBSFContext> filter_;
};

class CopyFeed final : public Feed {
 public:
  CopyFeed(const Track& track, const Pass& pass)
      : pass_(pass), stream_(track.number), input_(*track.input), times_(*input_.codecpar, UsualDuration()) {
    const AVCodecParameters& codec = *input_.codecpar;
    // PrepareForAdts may replace this, so it has to come later.
    pass.output.SetExtraData(stream_, {codec.extradata, static_cast<size_t>(codec.extradata_size)});
    if (Is(AVMEDIA_TYPE_AUDIO)) pass.output.SetAudioCopyParams(stream_, codec.frame_size, codec.block_align);
    if (codec.codec_id == AV_CODEC_ID_AAC) PrepareForAdts();
    if (codec.codec_id == AV_CODEC_ID_VORBIS) {
      // Headers that can't be parsed leave this null, and CountSamples then uses the general
      // duration function.
      vorbis_.reset(av_vorbis_parse_init(codec.extradata, codec.extradata_size));
    }
    if (pass.first && IsText(codec.codec_id)) {
      Warn("a copied packet has no duration, so the subtitles lose their end times");
    }
  }

  void Take(const AVPacket& packet) override {
    // A clone shares the payload.
    AvPtr<AVPacket> clone = Own(av_packet_clone(&packet));
    if (adts_ && !adts_->Strip(*clone)) return pass_.source.ReportDamage("an ADTS header is broken");
    if (Is(AVMEDIA_TYPE_AUDIO)) CountSamples(*clone);
    times_.Push(std::move(clone));
    WriteTimed();
  }

  void Finish() override {
    times_.Flush();
    WriteTimed();
    if (!wrote_ && (Is(AVMEDIA_TYPE_VIDEO) || Is(AVMEDIA_TYPE_AUDIO))) throw NothingIn(input_.codecpar->codec_type);
  }

 private:
  bool Is(AVMediaType kind) const { return input_.codecpar->codec_type == kind; }

  // Runs while `times_` is being made, so `pass_` and `input_` must stay declared before it. At 25
  // frames a second it gives 10,000,000 / 25 = 400,000 ticks.
  int64_t UsualDuration() const {
    return Is(AVMEDIA_TYPE_VIDEO) ? ToTicks(1, av_inv_q(pass_.source.FrameRate(input_))) : 0;
  }

  // The container's header needs the extradata before the first packet's turn comes.
  void PrepareForAdts() {
    const AVPacket* first = pass_.timeline.Peek(input_);
    if (first == nullptr || !IsAdts(*first)) return;
    adts_ = std::make_unique<AdtsStripper>(*input_.codecpar);

    // The first packet still comes through Take, so a separate filter strips a clone here and
    // `adts_` starts fresh.
    const AvPtr<AVPacket> sample = Own(av_packet_clone(first));
    if (!AdtsStripper(*input_.codecpar).Strip(*sample)) throw Failure(errNotSupported, "Can't copy this kind of ADTS");
    size_t size = 0;
    const uint8_t* extradata = av_packet_get_side_data(sample.get(), AV_PKT_DATA_NEW_EXTRADATA, &size);
    if (extradata != nullptr) pass_.output.SetExtraData(stream_, {extradata, size});
  }

  // Times that the input rounded to milliseconds would give the packets uneven lengths in a finer container.
  void CountSamples(AVPacket& packet) {
    // `counted_` is where the last packet's samples ended. At 48 kHz, 1024 samples from 0 end at
    // 213,333 ticks; a next packet stamped 21 ms, or 210,000, is within a millisecond and gets
    // 213,333. One further off keeps its own time, and counting goes on from there.
    if (counted_ != kNoTime && (packet.pts == kNoTime || std::abs(packet.pts - counted_) <= kMillisecond)) {
      packet.pts = packet.dts = counted_;
    }
    const int samples = vorbis_ ? av_vorbis_parse_frame(vorbis_.get(), packet.data, packet.size)
                                : av_get_audio_frame_duration2(input_.codecpar, packet.size);
    const bool countable = samples > 0 && input_.codecpar->sample_rate > 0 && packet.pts != kNoTime;
    counted_ = countable ? packet.pts + ToTicks(samples, {1, input_.codecpar->sample_rate}) : kNoTime;
  }

  void WriteTimed() {
    while (AvPtr<AVPacket> timed = times_.Pop()) {
      // What an edit list hides is needed only for decoding what follows. At the end of the stream nothing does.
      if ((timed->flags & AV_PKT_FLAG_DISCARD) != 0) {
        hidden_.push_back(std::move(timed));
        continue;
      }
      // Written in their order, ahead of the packet that needs them. If no shown packet follows
      // they are dropped, and a stream with nothing else leaves `wrote_` false.
      for (const AvPtr<AVPacket>& needed : hidden_) Write(*needed);
      hidden_.clear();
      Write(*timed);
    }
  }

  void Write(const AVPacket& timed) {
    Packet packet;
    packet.payload = {timed.data, static_cast<size_t>(timed.size)};
    packet.pts = timed.pts;
    packet.dts = timed.dts;
    packet.keyFrame = (timed.flags & AV_PKT_FLAG_KEY) != 0;
    pass_.output.Write(stream_, packet);
    wrote_ = true;
  }

  // A reference, so the Pass must outlive the feed.
  const Pass& pass_;
  uint32_t stream_;
  AVStream& input_;
  PacketTimes times_;
  std::unique_ptr<AdtsStripper> adts_;
  AvPtr<AVVorbisParseContext> vorbis_;
  std::vector<AvPtr<AVPacket>> hidden_;
  int64_t counted_ = kNoTime;
  bool wrote_ = false;
};

}  // namespace

std::unique_ptr<Feed> MakeCopyFeed(const Track& track, const Pass& pass) {
  return std::make_unique<CopyFeed>(track, pass);
}

}  // namespace Host
