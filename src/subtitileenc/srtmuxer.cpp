/*
 * Writes the cues of each stream to a SubRip file of its own. srt_write_header opens the files and
 * keeps them in the context's private data, where srt_write_packet finds them by stream index and
 * srt_write_trailer closes them. A write failure stays with its file, so it stops later cues there
 * and is raised again by the trailer.
 */
#include "subtitileenc/srtmuxer.h"

#include <algorithm>
#include <cinttypes>

#include "subtitileenc/languages.h"
#include "subtitileenc/srtenc.h"
#include "varnebased/exception.h"
#include "varnebased/res_keeper.h"
#include "varnebased/sysutils/paths.h"
#include "varnebased/sysutils/strings.h"
#include "varnebased/varne_base_streams.h"

namespace Quenta {
namespace {

using KavrinLib::AVFormatContext;
using KavrinLib::AVPacket;

constexpr std::string_view kLineEnd = "\r\n";

// 3723004 ms gives "01:02:03,004". Negative times become zero, and hours run on past 99.
std::string FormatSrtTime(int64_t ms) {
  ms = std::max<int64_t>(ms, 0);
  const int64_t seconds = ms / 1000;
  return VarneBased::format_string("%02" PRId64 ":%02" PRId64 ":%02" PRId64 ",%03" PRId64, seconds / 3600,
                                   seconds / 60 % 60, seconds % 60, ms % 1000);
}

std::string FormatSrtTimeRange(const AVPacket& packet) {
  int64_t end = 0;
  // If the end would overflow, the cue gets no length. Otherwise a start of 1000 and a duration of
  // 2500 end at 3500.
  if (__builtin_add_overflow(packet.dts, packet.convergence_duration, &end)) end = packet.dts;
  return FormatSrtTime(packet.dts) + " --> " + FormatSrtTime(end);
}

// The view points into the packet and stops at the first NUL, if there is one.
std::string_view TextOf(const AVPacket& packet) {
  if (packet.size <= 0) return {};
  const std::string_view bytes(reinterpret_cast<const char*>(packet.data), packet.size);
  return bytes.substr(0, bytes.find('\0'));
}

// One stream's file. The first failure sticks, because a file with a cue missing is not complete.
class SrtOutputFile {
 public:
  explicit SrtOutputFile(const std::string& name) : file_(new VarneBased::CFileStream(name, VarneBased::fmCreate)) {}

  void WriteCue(const AVPacket& packet) {
    RaiseFailure();
    std::string cue;
    // Line ends owed by the previous cue are written only now, so the last cue gets none added.
    for (int i = 0; i < owedLineEnds_; ++i) cue += kLineEnd;
    cue.append(std::to_string(++cueCount_)).append(kLineEnd);
    cue.append(FormatSrtTimeRange(packet)).append(kLineEnd);
    cue.append(TextOf(packet));

    // Only a blank line keeps the next cue from being read as more of this one's text.
    const std::string_view ending = std::string_view(cue).substr(cue.find_last_not_of(kLineEnd));
    // Text "Hi" owes two line ends and "Hi\r\n" one. Empty text also owes one, since the time
    // line's own end counts. Below zero, the loop above adds nothing.
    owedLineEnds_ = 2 - static_cast<int>(std::count(ending.begin(), ending.end(), '\n'));

    if (Require(file_.Get()).Write(cue.data(), cue.size()) < 0) failure_.Assign(GetVarneException());
    RaiseFailure();
  }

  // A second call does nothing, and an earlier write failure is kept over the outcome of closing.
  void Close() {
    if (!file_) return;
    file_.Reset();
    if (failure_.GetCode() == 0) failure_.Assign(GetVarneException());  // releasing leaves its outcome there
  }

  void RaiseFailure() const {
    if (failure_.GetCode() != 0) throw CBaseException(failure_);
  }

 private:
  VarneBased::CStreamKeeper file_;
  int64_t cueCount_ = 0;
  int owedLineEnds_ = 0;
  CErrorRecord failure_;
};

struct SrtMuxerContext : KavrinLib::PrivateData {
  // A deque grows at its end without moving the files that are already open.
  std::deque<SrtOutputFile> files;  // by stream
};

std::deque<SrtOutputFile>& FilesOf(AVFormatContext& context) {
  return static_cast<SrtMuxerContext&>(Require(context.priv_data.get())).files;
}

// A language that the table lacks is a profile's own text, which must not lead to another folder or file.
std::string LanguageInFileName(std::string_view code) {
  std::string name = LanguageCodeToName(code);
  // Taking the byte as unsigned keeps the parts of UTF-8 letters, which may be negative as char,
  // from counting as control characters. "a/b:c" becomes "a_b_c".
  const auto isUnsafe = [](unsigned char c) { return c < ' ' || c == 0x7F || c == '/' || c == '\\' || c == ':'; };
  std::replace_if(name.begin(), name.end(), isUnsafe, '_');
  return name;
}

int srt_write_header(AVFormatContext& context) {
  return Boundary(-1, [&] {
    const std::string& output = context.filename;
    if (output.empty()) Raise(errBadParam, "SRT files need an output file name");
    const std::string base = output.substr(0, output.size() - VarneBased::extract_file_ext(output).size());

    auto state = std::make_unique<SrtMuxerContext>();
    for (KavrinLib::AVStream& stream : context.streams) {
      const char* given = KavrinLib::dict_get(stream.metadata, "language");
      const char* language = given ? given : "eng";
      // FormatSrtTime takes packet times as they come, so they have to be in milliseconds.
      KavrinLib::set_pts_info(stream, KavrinLib::kMilliseconds);
      // The encoder makes its engine at the first event, so the language must be set by then.
      SetOcrLanguage(stream.codec, language);
      state->files.emplace_back(base + '_' + std::to_string(stream.index + 1) + '_' + LanguageInFileName(language) +
                                ".srt");
    }
    // Handed over only when every file is open; after an error the local state is destroyed
    // instead.
    context.priv_data = std::move(state);
    return 0;
  });
}

int srt_write_packet(AVFormatContext& context, const AVPacket& packet) {
  return Boundary(-1, [&] {
    // An index without a file makes at() throw rather than reach past the end.
    if (!packet.IsFiller()) FilesOf(context).at(packet.stream_index).WriteCue(packet);
    return 0;
  });
}

int srt_write_trailer(AVFormatContext& context) {
  return Boundary(-1, [&] {
    if (context.pb) KavrinLib::io_flush(*context.pb);
    for (SrtOutputFile& file : FilesOf(context)) file.Close();
    // A second loop, so that a failure in one file does not leave the later ones open.
    for (const SrtOutputFile& file : FilesOf(context)) file.RaiseFailure();
    return 0;
  });
}

}  // namespace

constinit const KavrinLib::AVOutputFormat kSrtFormat{
    .name = "srt_varne",
    .long_name = "srt_varne file format",
    .mime_type = "subtitle/x-srt_varne",
    .extensions = "srt_varne",
    .write_header = srt_write_header,
    .write_packet = srt_write_packet,
    .write_trailer = srt_write_trailer,
    .flags = KavrinLib::AVFMT_GLOBALHEADER | KavrinLib::AVFMT_VARIABLE_FPS | KavrinLib::AVFMT_EMPTY_CUES |
             KavrinLib::AVFMT_AS_GIVEN,
};

}  // namespace Quenta
