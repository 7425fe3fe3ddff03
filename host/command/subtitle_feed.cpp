// The exporter wants each event with its duration. Blu-ray and DVB tell only when a subtitle appears, so such an event
// is held until the next one replaces or clears it.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string_view>
#include <utility>

#include "host/command/decoder.h"
#include "host/command/failure.h"
#include "host/command/report.h"
#include "host/command/subtitle_bitmap.h"

namespace Host {
namespace {

constexpr int64_t kOpenEnded = INT64_MAX;

std::string SizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// The picture size that the exporter takes every subtitle to be drawn for. Empty when the template does not say.
std::string TemplateCanvas(const std::filesystem::path& file) {
  std::ifstream lines(file);
  int width = 0;
  int height = 0;
  for (std::string line; std::getline(lines, line);) {
    if (std::sscanf(line.c_str(), "size: %dx%d", &width, &height) == 2) return SizeText(width, height);
  }
  return {};
}

class SubtitleFeed final : public Feed {
 public:
  SubtitleFeed(const Track& track, const Pass& pass)
      : pass_(pass),
        stream_(track.number),
        encoder_(pass.output.Stream(track.number).encoderName),
        decoder_(OpenDecoder(*track.input, 1)),
        canvasChecked_(!pass.first || encoder_ == "text") {
    if ((decoder_->codec_descriptor->props & AV_CODEC_PROP_BITMAP_SUB) == 0) {
      throw Failure(errNotSupported, "Subtitles that are text already can be copied, but not encoded");
    }
  }

  void Take(const AVPacket& packet) override {
    AVSubtitle subtitle{};
    const AvPtr<AVSubtitle> contents(&subtitle);
    int decoded = 0;
    const int result = avcodec_decode_subtitle2(decoder_.get(), &subtitle, &decoded, const_cast<AVPacket*>(&packet));
    if (result < 0) ReportDecodingError(pass_.source, *decoder_, result);
    if (result < 0 || decoded == 0) return;
    if (subtitle.pts == kNoTime) return pass_.source.ReportDamage("a subtitle has no time");

    const int64_t time = ToTicks(subtitle.pts, {1, AV_TIME_BASE});
    const int64_t start = time + subtitle.start_display_time * kMillisecond;
    WriteHeld(start);
    held_.emplace(Cue{start, EndOf(subtitle, time, packet), SubtitleBitmap(subtitle)});
    // What DVB gives as an end is only a time-out.
    if (held_->end != kOpenEnded && !IsDvb()) WriteHeld(held_->end);
  }

  void Finish() override {
    if (!held_) return;
    const int64_t filmEnd = pass_.source.Duration();
    constexpr int64_t kTimeToRead = 4 * kSecond;
    WriteHeld(filmEnd > held_->start ? filmEnd : held_->start + kTimeToRead);
  }

 private:
  struct Cue {
    int64_t start;
    int64_t end;
    SubtitleBitmap bitmap;
  };

  bool IsDvb() const { return decoder_->codec_id == AV_CODEC_ID_DVB_SUBTITLE; }

  int64_t EndOf(const AVSubtitle& subtitle, int64_t time, const AVPacket& packet) const {
    // A subpicture counts in steps of 11 ms; the container's duration is exact.
    if (decoder_->codec_id == AV_CODEC_ID_DVD_SUBTITLE && packet.duration > 0) return time + packet.duration;
    const uint32_t end = subtitle.end_display_time;
    return end == 0 || end == UINT32_MAX ? kOpenEnded : time + end * kMillisecond;
  }

  void WriteHeld(int64_t latestEnd) {
    if (!held_) return;
    const auto toMs = [](int64_t time) { return std::clamp<int64_t>(av_rescale(time, 1, kMillisecond), 0, INT32_MAX); };
    const int64_t start = toMs(held_->start);
    const int64_t end = toMs(std::min(held_->end, latestEnd));
    const SubtitleBitmap& bitmap = held_->bitmap;
    if (end > start && !bitmap.indices.empty()) {
      CheckCanvas();
      SubtitleEvent event;
      event.timeMs = static_cast<int32_t>(start);
      event.durationMs = static_cast<uint32_t>(end - start);
      // DVB picks its pixel depth by the count. To text recognition, only 256 means a palette of colours.
      event.AddBitmap(bitmap.x, bitmap.y, bitmap.width, bitmap.height, bitmap.indices.data(), bitmap.palette.data(),
                      encoder_ == "dvbsub" ? bitmap.colorCount : static_cast<int>(bitmap.palette.size()));
      pass_.output.Write(stream_, event);
    }
    held_.reset();
  }

  void CheckCanvas() {
    if (std::exchange(canvasChecked_, true)) return;
    const std::string canvas = InputCanvas();
    const std::string expected = TemplateCanvas(pass_.programFolder / "subpicture.bits");
    if (canvas.empty() || expected.empty() || canvas == expected) return;
    Warn("the subtitles are drawn for " + canvas + " but subpicture.bits says " + expected +
         ", so they will be out of place");
  }

  std::string InputCanvas() const {
    if (decoder_->width > 0) return SizeText(decoder_->width, decoder_->height);
    if (IsDvb()) return "720x576";
    const AVStream* video = pass_.source.Find(AVMEDIA_TYPE_VIDEO, 0);
    return video != nullptr ? SizeText(video->codecpar->width, video->codecpar->height) : "";
  }

  const Pass& pass_;
  uint32_t stream_;
  std::string_view encoder_;
  AvPtr<AVCodecContext> decoder_;
  bool canvasChecked_;
  std::optional<Cue> held_;
};

}  // namespace

std::unique_ptr<Feed> MakeSubtitleFeed(const Track& track, const Pass& pass) {
  return std::make_unique<SubtitleFeed>(track, pass);
}

}  // namespace Host
