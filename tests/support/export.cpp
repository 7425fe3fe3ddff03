/*
 * Runs whole exports of a generated clip, or of packets read from a file, in the order Open, muxer
 * set-up, BeginWriting, frames, EndWriting, Close. The public methods open the output, pick a
 * muxer by the kind of profile, and hand it to a template that runs the passes or copies the
 * packets. Small Write overloads hide how the muxer interfaces differ, so the templates need no
 * cases. The first failure ends the export and comes back with the module's last error in it.
 */
#include "support/export.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace Testing {
namespace {

using namespace Quenta;
using testing::AssertionResult;
using testing::AssertionSuccess;

// Reads the error record when it is called, so it must run straight after the step that failed,
// before another call into the module can change the record.
AssertionResult Failed(const char* call) { return testing::AssertionFailure() << call << " gave " << LastError(); }

std::vector<uint32_t> StreamsOfKind(const OutputInfo& info, MediaType kind) {
  std::vector<uint32_t> streams;
  for (uint32_t i = 0; i < info.streamCount; ++i) {
    if (info.streams[i].kind == kind) streams.push_back(i);
  }
  return streams;
}

bool Write(IEncodingMuxer& muxer, uint32_t stream, Picture& picture) {
  return muxer.WriteVideoFrame(stream, picture.Get());
}
bool Write(IEncodingMuxer& muxer, uint32_t stream, AudioBlock& block) { return muxer.WriteAudio(stream, block.Get()); }
// The second argument tells the multi-stream muxer whether the frame is already compressed: false
// for the clip's pictures and sound, true for copied packets.
bool Write(IMultiMuxer2& muxer, uint32_t stream, Picture& picture) {
  return muxer.WriteFrame(stream, false, MediaType::Video, picture.Get());
}
bool Write(IMultiMuxer2& muxer, uint32_t stream, AudioBlock& block) {
  return muxer.WriteFrame(stream, false, MediaType::Audio, block.Get());
}
bool Write(IMultiMuxer2& muxer, uint32_t stream, MediaType kind, ICompressedFrame& packet) {
  return muxer.WriteFrame(stream, true, kind, &packet);
}
bool Write(INoEncodingMuxer& muxer, uint32_t stream, MediaType, ICompressedFrame& packet) {
  return muxer.WriteCompressedFrame(stream, &packet);
}

// Merges pictures and sound by time: a picture goes out once the sound written has reached its
// start, and when the sound has ended the remaining pictures follow. At 25 pictures a second,
// 48000 Hz and blocks of 1024, picture 1 is due at sample 1920, so picture 0 comes first, then the
// blocks at 0 and 1024, then picture 1 at sample 2048.
template <typename Muxer>
AssertionResult WriteFrames(Muxer& muxer, const Clip& clip, const std::vector<uint32_t>& video,
                            const std::vector<uint32_t>& audio) {
  const Sound sound = audio.empty() ? Sound() : clip.MakeSound();
  const int pictures = video.empty() ? 0 : clip.pictures;
  for (int number = 0, sample = 0; number < pictures || sample < sound.Count();) {
    if (number < pictures && (sample == sound.Count() || number / clip.frameRate * sound.sampleRate <= sample)) {
      Picture picture = clip.PictureAt(number++);
      for (const uint32_t stream : video) {
        if (!Write(muxer, stream, picture)) return Failed("Writing a picture");
      }
    } else {
      AudioBlock block(sound, sample, std::min(clip.blockSize, sound.Count() - sample), clip.sampleFormat);
      sample += block->sampleCount;
      for (const uint32_t stream : audio) {
        if (!Write(muxer, stream, block)) return Failed("Writing audio");
      }
    }
  }
  return AssertionSuccess();
}

// Without `finish` the last pass is left running.
template <typename Muxer>
AssertionResult EncodePasses(Exporter& exporter, Muxer* muxer, const Clip& clip, const EncodeOptions& options,
                             bool finish = true) {
  // The early returns skip Close, which would reset the error record that the caller is to see.
  if (!muxer) return Failed("Taking the muxer");
  if (!muxer->SetEncodingPass(options.passes)) return Failed("SetEncodingPass");
  if (!muxer->SetEncodingThreads(options.threads)) return Failed("SetEncodingThreads");
  for (uint32_t pass = 0; pass < options.passes; ++pass) {
    if (!muxer->BeginWriting()) return Failed("BeginWriting");
    if (AssertionResult written = exporter.WriteClip(*muxer, clip); !written) return written;
    // With two passes and no finish, pass 0 still gets its EndWriting, and pass 1 returns here
    // with neither EndWriting nor Close.
    if (!finish && pass + 1 == options.passes) return AssertionSuccess();
    if (!muxer->EndWriting()) return Failed("EndWriting");
  }
  return exporter.Close();
}

struct QueuedPacket {
  uint32_t stream;
  Host::Packet frame;
};

// Every packet of the file in decoding order, with a dts for those at the start of a stream that have none.
std::vector<QueuedPacket> PacketsInTimeOrder(const MediaFile& source) {
  std::vector<QueuedPacket> queue;
  for (uint32_t stream = 0; stream < source.streams.size(); ++stream) {
    const size_t first = queue.size();
    for (const StoredPacket& packet : source.streams[stream].packets) queue.push_back({stream, packet.Frame()});
    // Goes backwards so that each dts filled in serves the packet before it: with a duration of 40
    // and dts of none, none, 0, the stream ends up with -80, -40, 0. A last packet without a dts
    // keeps none.
    for (size_t next = queue.size(); next-- > first + 1;) {
      const int64_t nextDts = queue[next].frame.dts;
      int64_t& dts = queue[next - 1].frame.dts;
      if (dts == kNoTime && nextDts != kNoTime) dts = nextDts - source.streams[stream].packets[0].duration;
    }
  }
  // Compares dts across streams as they stand, so they need a common time unit. The sort is
  // stable: where dts are equal, packets of a stream stay in stored order and the lower stream
  // comes first.
  std::stable_sort(queue.begin(), queue.end(), [](const auto& a, const auto& b) { return a.frame.dts < b.frame.dts; });
  return queue;
}

// With a count, only so many packets are written, and the pass is left running.
template <typename Muxer>
AssertionResult CopyPackets(Exporter& exporter, Muxer* muxer, const MediaFile& source,
                            std::optional<size_t> count = std::nullopt) {
  if (!muxer) return Failed("Taking the muxer");
  for (uint32_t stream = 0; stream < source.streams.size(); ++stream) {
    if (!DescribeCopy(*muxer, stream, source.streams[stream])) return Failed("Describing a stream");
  }
  if (!muxer->BeginWriting()) return Failed("BeginWriting");
  std::vector<QueuedPacket> packets = PacketsInTimeOrder(source);
  // The min keeps a count beyond the end from growing the list with empty packets. A count of 0
  // still begins the pass, but writes nothing.
  if (count) packets.resize(std::min(*count, packets.size()));
  for (auto& [stream, frame] : packets) {
    if (!Write(*muxer, stream, source.streams[stream].kind, frame)) return Failed("Writing a packet");
  }
  if (count) return AssertionSuccess();
  if (!muxer->EndWriting()) return Failed("EndWriting");
  return exporter.Close();
}

// Where the name in a profile is not FFmpeg's.
std::string ProfileCodecName(const std::string& codec) {
  const Tags renamed = {{"flv1", "flv"},       {"msmpeg4v3", "msmpeg4"}, {"vp8", "libvpx"},
                        {"vp9", "libvpx-vp9"}, {"opus", "libopus"},      {"hevc", "libx265"}};
  return renamed.contains(codec) ? renamed.at(codec) : codec;
}

}  // namespace

const Host::Module& Kavrin() {
  // Held by a pointer that is never deleted, so the module's destructor does not run at exit, when
  // other static objects may still need it.
  static const auto* const module = new Host::Module(BinDir() / "libkavrin.so");
  return *module;
}

Host::Module LoadKavrinIn(const TempFolder& folder, const std::vector<std::filesystem::path>& companions) {
  std::vector<std::filesystem::path> files = {"libkavrin.so", "libostrel.so"};
  files.insert(files.end(), companions.begin(), companions.end());
  // An absolute companion path replaces BinDir in the join, and the target keeps only the file
  // name, so all files land side by side. One that is already there is left as it is, so a second
  // call with the same folder does not fail.
  for (const auto& file : files) {
    copy_file(BinDir() / file, folder.Path() / file.filename(), std::filesystem::copy_options::skip_existing);
  }
  return Host::Module(folder.Path() / "libkavrin.so");
}

Exporter::Exporter(std::string_view profileXml, const Host::Module& module) : exporter_(module.CreateExporter()) {
  if (!exporter_) throw std::runtime_error(Failed("CreateExporter").message());
  SetProfile(profileXml);
}

Exporter::~Exporter() {
  if (!exporter_) return;
  // Copied before the exporter goes, since releasing it can write a new error, and then put back.
  // A code of 0 means there was none, so the record is emptied instead.
  const Error kept = LastError();
  exporter_.reset();
  kept.code ? GetVarneException()->Set(kept.code, kept.message.c_str(), 0, "") : ResetError();
}

void Exporter::SetProfile(std::string_view xml) {
  // The profile object lives only for this call. multiStream_ changes only once the exporter has
  // accepted the profile, so that later exports ask for the muxer that fits it.
  Host::Profile profile(xml);
  if (!exporter_->SetProfile(&profile)) throw std::runtime_error(Failed("SetProfile").message());
  multiStream_ = profile.IsMultiStream();
}

AssertionResult Exporter::Open(const Output& output) {
  const auto* file = std::get_if<std::string>(&output);
  const bool opened =
      file ? exporter_->Open(file->c_str()) : exporter_->OpenStream(std::get<VarneBased::IVarneStream*>(output));
  return opened ? AssertionSuccess() : Failed("Open");
}

AssertionResult Exporter::Close() {
  // The exporter's Close is judged by the error record alone, so an error left from earlier must
  // go first, or a good close would count as failed.
  ResetError();
  exporter_->Close();
  return LastError().code ? Failed("Close") : AssertionSuccess();
}

AssertionResult Exporter::WriteClip(IEncodingMuxer& muxer, const Clip& clip) {
  const OutputInfo& info = *exporter_->GetOutputInfo();
  std::vector<uint32_t> audio = StreamsOfKind(info, MediaType::Audio);
  if (!multiStream_ && audio.size() > 1) audio.pop_back();  // the exporter itself feeds an Apple TV profile's second
  return WriteFrames(muxer, clip, StreamsOfKind(info, MediaType::Video), audio);
}

AssertionResult Exporter::WriteClip(IMultiMuxer2& muxer, const Clip& clip) {
  const OutputInfo& info = *exporter_->GetOutputInfo();
  return WriteFrames(muxer, clip, StreamsOfKind(info, MediaType::Video), StreamsOfKind(info, MediaType::Audio));
}

AssertionResult Exporter::Encode(const Output& output, const Clip& clip, const EncodeOptions& options) {
  if (AssertionResult opened = Open(output); !opened) return opened;
  return multiStream_ ? EncodePasses(*this, exporter_->DoMultiEncode(), clip, options)
                      : EncodePasses(*this, exporter_->DoEncode(), clip, options);
}

// With a single-stream profile the packets go through DoMux, not DoEncode. The multi-stream muxer
// takes both raw and compressed frames, so it serves here as it does in Encode.
AssertionResult Exporter::Copy(const Output& output, const MediaFile& source) {
  if (AssertionResult opened = Open(output); !opened) return opened;
  return multiStream_ ? CopyPackets(*this, exporter_->DoMultiEncode(), source)
                      : CopyPackets(*this, exporter_->DoMux(), source);
}

AssertionResult Exporter::EncodeUnended(const Output& output, const Clip& clip) {
  if (AssertionResult opened = Open(output); !opened) return opened;
  return multiStream_ ? EncodePasses(*this, exporter_->DoMultiEncode(), clip, {}, false)
                      : EncodePasses(*this, exporter_->DoEncode(), clip, {}, false);
}

AssertionResult Exporter::CopyUnended(const Output& output, const MediaFile& source, size_t count) {
  if (AssertionResult opened = Open(output); !opened) return opened;
  return multiStream_ ? CopyPackets(*this, exporter_->DoMultiEncode(), source, count)
                      : CopyPackets(*this, exporter_->DoMux(), source, count);
}

std::string CopyProfile(const std::string& format, const MediaFile& source, ProfileMode mode) {
  // Both forms are built side by side, and the mode picks one at the end. Copy writes under the
  // source's stream indexes, so the elements must keep the order of its streams.
  std::ostringstream single;
  std::ostringstream multi;
  for (const Stream& stream : source.streams) {
    const std::string codec = ProfileCodecName(stream.codec);
    if (stream.kind == MediaType::Video) {
      single << "<Video codec='" << codec << "' width='" << stream.width << "' height='" << stream.height
             << "' frameRate='" << stream.frameRate << "'/>";
      multi << "<VideoParam Remux='1' VideoCodecName='" << codec << "' Width='" << stream.width << "' Height='"
            << stream.height << "' FrameRate='" << stream.frameRate << "'/>";
    } else if (stream.kind == MediaType::Audio) {
      single << "<Audio codec='" << codec << "' sampleRate='" << stream.sound.sampleRate << "' channels='"
             << stream.sound.channels << "' bitrate='" << stream.bitRate << "'/>";
      multi << "<AudioParam Remux='1' AudioCodecName='" << codec << "' Samplerate='" << stream.sound.sampleRate
            << "' Channel='" << stream.sound.channels << "' AudioBitrate='" << stream.bitRate << "'/>";
    } else {
      throw std::invalid_argument("CopyProfile describes video and audio only");
    }
  }
  const std::string streams = mode == ProfileMode::SingleStream
                                  ? single.str() + "<Ext remux='1'/>"
                                  : "<Ext MultiStream='1'><StreamParams>" + multi.str() + "</StreamParams></Ext>";
  return "<Profile name='Copy' format='" + format + "'>" + streams + "</Profile>";
}

}  // namespace Testing
