#include "host/command/failure.h"
#include "host/command/source.h"
#include "host/command/stop_signals.h"

namespace Host {
namespace {

class FileSource final : public Source {
 public:
  explicit FileSource(const std::filesystem::path& file) {
    AVFormatContext* format = Own(avformat_alloc_context()).release();
    // What the demuxer says while it reads the header, such as of a damaged index, counts as what it says later does.
    format->opaque = static_cast<Source*>(this);
    // A signal wakes a read that waits for a pipe, or an opening that waits for a FIFO's writer, and this makes it
    // give up rather than wait again.
    format->interrupt_callback = {[](void*) { return IsStopAsked() ? 1 : 0; }, nullptr};
    // With the prefix, a colon in the name does not make it a URL. On failure it frees the context.
    int result = avformat_open_input(&format, ("file:" + file.string()).c_str(), nullptr, nullptr);
    format_.reset(format);
    identity_ = FileIdentity::Named(file);
    if (result >= 0) result = avformat_find_stream_info(format, nullptr);
    if (result < 0) {
      // Closing may log too, after this source is gone.
      if (format_) format_->opaque = nullptr;
      StopIfAsked();
      throw Failure(result == AVERROR(ENOENT) ? errNotFound : errIO,
                    "Can't read " + file.string() + ": " + AvErrorText(result));
    }
  }

  ~FileSource() override { format_->opaque = nullptr; }

  std::optional<FileIdentity> Identity() const override { return identity_; }

  bool Read(AVPacket& packet) override {
    const int result = av_read_frame(format_.get(), &packet);
    if (result < 0) CheckEnd(result);
    return result >= 0;
  }

  AVStream* Find(AVMediaType kind, int ordinal) override {
    const bool announcesStreams = (format_->ctx_flags & AVFMTCTX_NOHEADER) == 0;
    if (kind == AVMEDIA_TYPE_SUBTITLE && !announcesStreams && Source::Find(kind, ordinal) == nullptr) {
      SearchForSubtitles(ordinal);
    }
    return Source::Find(kind, ordinal);
  }

 private:
  // A program stream shows that it has subtitles only when the first line is spoken.
  void SearchForSubtitles(int ordinal) {
    const AvPtr<AVPacket> packet = Own(av_packet_alloc());
    while (Source::Find(AVMEDIA_TYPE_SUBTITLE, ordinal) == nullptr && Read(*packet)) av_packet_unref(packet.get());
    const int result = av_seek_frame(format_.get(), -1, 0, AVSEEK_FLAG_BYTE);
    if (result < 0) throw Failure(errIO, "Can't search the input for subtitles: " + AvErrorText(result));
  }

  void CheckEnd(int result) {
    // Cut short by a stop, which is no damage.
    StopIfAsked();
    if (result != AVERROR_EOF) ReportDamage(AvErrorText(result));
    if (format_->pb == nullptr) return;
    if (format_->pb->error < 0) ReportDamage(AvErrorText(format_->pb->error));

    const int64_t fileSize = avio_size(format_->pb);
    for (AVStream* stream : Streams()) {
      const AVIndexEntry* last = avformat_index_get_entry(stream, avformat_index_get_entries_count(stream) - 1);
      if (stream->discard != AVDISCARD_ALL && last != nullptr && fileSize > 0 && last->pos + last->size > fileSize) {
        ReportDamage("the file is shorter than its index says");
      }
    }
  }

  std::optional<FileIdentity> identity_;
};

}  // namespace

std::unique_ptr<Source> OpenFile(const std::filesystem::path& file) { return std::make_unique<FileSource>(file); }

}  // namespace Host
