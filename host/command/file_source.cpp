#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/command/failure.h"
#include "host/command/picture_sequence.h"
#include "host/command/source.h"
#include "host/command/stop_signals.h"

namespace Host {
namespace {

// As much as FFmpeg's own file protocol reads at once.
constexpr int kReadSize = 32 << 10;

// What FFmpeg's own file protocol lets a file that it opened name in turn, such as the segments of a playlist: other
// local files, never the network.
constexpr const char* kProtocolsThatAFileMayOpen = "file,crypto,data";

struct IoDeleter {
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};

// "img%03d.png", or "the 50 files from img001.png to img050.png".
std::string Describe(std::span<const SourceFile> files) {
  if (files.size() == 1) return files.front().name;
  if (files.empty()) return "no file";
  return "the " + std::to_string(files.size()) + " files from " + files.front().name + " to " + files.back().name;
}

// The input as the host opened it. FFmpeg reads it through this descriptor, so what it reads is the file that was
// checked, whatever its name leads to by then. A name that is no file, but one that FFmpeg reads by name, is left to
// FFmpeg, which opens each file that it names.
class InputFile {
 public:
  InputFile(const std::filesystem::path& file, std::span<const SourceFile> previous) : name_(file.string()) {
    {
      // A FIFO keeps it here until something writes to it.
      const WakeOnStop wake;
      descriptor_ = Descriptor(open(file.c_str(), O_RDONLY | O_CLOEXEC));
    }
    if (descriptor_) {
      const std::optional<FileState> state = FileState::Of(descriptor_.Get());
      if (!state) FailToRead(errno);
      files_ = {{name_, *state}};
    } else {
      const int error = errno;
      StopIfAsked();
      if (error != ENOENT || !IsReadByName(name_)) FailToRead(error);
      files_ = FilesOfSequence(name_);
    }
    if (!previous.empty()) RefuseAChangeSince(previous);
    if (descriptor_) ReadThroughTheDescriptor();
  }

  // Null where FFmpeg reads by name.
  AVIOContext* Context() const { return io_.get(); }
  const std::vector<SourceFile>& Files() const { return files_; }

 private:
  [[noreturn]] void FailToRead(int error) const {
    throw Failure(error == ENOENT ? errNotFound : errIO, "Can't read " + name_ + ": " + std::strerror(error));
  }

  // A FIFO is the one that was read before, whose next writer gives the second pass. A file must be the same.
  void RefuseAChangeSince(std::span<const SourceFile> previous) const {
    std::string change;
    if (!std::ranges::equal(previous, files_, {}, &SourceFile::name, &SourceFile::name)) {
      change = name_ + ": it named " + Describe(previous) + ", and names " + Describe(files_) + " now";
    }
    for (size_t file = 0; change.empty() && file < files_.size(); ++file) {
      if (const std::string what = files_[file].state.ChangeSince(previous[file].state); !what.empty()) {
        change = files_[file].name + ": " + what;
      }
    }
    if (!change.empty()) {
      throw Failure(errIO,
                    "The input changed between the passes, so the second can't read what the first did: " + change);
    }
  }

  void ReadThroughTheDescriptor() {
    auto* buffer = static_cast<uint8_t*>(av_malloc(kReadSize));
    if (buffer == nullptr) throw std::bad_alloc();
    io_.reset(avio_alloc_context(buffer, kReadSize, 0, this, &InputFile::Read, nullptr, &InputFile::Seek));
    if (!io_) {
      av_free(buffer);
      throw std::bad_alloc();
    }
    // A pipe, a FIFO, a terminal or a socket has no position.
    io_->seekable = lseek(descriptor_.Get(), 0, SEEK_CUR) >= 0 ? AVIO_SEEKABLE_NORMAL : 0;
  }

  static int Read(void* opaque, uint8_t* buffer, int size) {
    const int descriptor = static_cast<InputFile*>(opaque)->descriptor_.Get();
    // A pipe or a FIFO keeps it here until its writer writes.
    const WakeOnStop wake;
    for (;;) {
      const ssize_t read = ::read(descriptor, buffer, static_cast<size_t>(size));
      if (read > 0) return static_cast<int>(read);
      if (read == 0) return AVERROR_EOF;
      if (errno != EINTR) return AVERROR(errno);
      // The interrupt callback then makes FFmpeg give up.
      if (IsStopAsked()) return AVERROR_EXIT;
    }
  }

  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto& input = *static_cast<InputFile*>(opaque);
    if ((whence & AVSEEK_SIZE) != 0) {
      const std::optional<FileState> now = FileState::Of(input.descriptor_.Get());
      if (!now) return AVERROR(errno);
      return now->fifo ? 0 : now->size;
    }
    const off_t position = lseek(input.descriptor_.Get(), static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : position;
  }

  std::string name_;
  Descriptor descriptor_;
  std::vector<SourceFile> files_;
  std::unique_ptr<AVIOContext, IoDeleter> io_;
};

class FileSource final : public Source {
 public:
  FileSource(const std::filesystem::path& file, std::span<const SourceFile> previous) : input_(file, previous) {
    AVFormatContext* format = Own(avformat_alloc_context()).release();
    format->pb = input_.Context();
    // What the demuxer says while it reads the header, such as of a damaged index, counts as what it says later does.
    format->opaque = static_cast<Source*>(this);
    // A signal wakes a read that waits for a pipe, and this makes FFmpeg give up rather than read again.
    format->interrupt_callback = {[](void*) { return IsStopAsked() ? 1 : 0; }, nullptr};
    // Beside the descriptor, the name only helps to tell the format. With the prefix, a colon in it does not make it a
    // URL. On failure it frees the context, and it leaves in the options what it did not take.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", kProtocolsThatAFileMayOpen, 0);
    int result = avformat_open_input(&format, ("file:" + file.string()).c_str(), nullptr, &options);
    av_dict_free(&options);
    format_.reset(format);
    if (result >= 0) result = avformat_find_stream_info(format, nullptr);
    if (result < 0) {
      // Closing may log too, after this source is gone.
      if (format_) format_->opaque = nullptr;
      StopIfAsked();
      throw Failure(result == AVERROR(ENOENT) ? errNotFound : errIO,
                    "Can't read " + file.string() + ": " + AvErrorText(result));
    }
  }

  // The demuxer may still read as it closes, so it goes before the file.
  ~FileSource() override {
    if (format_) format_->opaque = nullptr;
    format_.reset();
  }

  std::vector<SourceFile> Files() const override { return input_.Files(); }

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

  InputFile input_;
};

}  // namespace

std::string ReadableOnce(const std::filesystem::path& file) {
  struct stat status = {};
  if (stat(file.c_str(), &status) != 0) return "";
  if (S_ISSOCK(status.st_mode)) return "a socket";
  // A FIFO has a name in a file system, where each pass opens it again for its next writer.
  struct statfs system = {};
  if (S_ISFIFO(status.st_mode) && statfs(file.c_str(), &system) == 0 && system.f_type == PIPEFS_MAGIC) return "a pipe";
  return "";
}

std::unique_ptr<Source> OpenFile(const std::filesystem::path& file, std::span<const SourceFile> previous) {
  return std::make_unique<FileSource>(file, previous);
}

}  // namespace Host
