#include "host/command/export.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/command/codec_log.h"
#include "host/command/failure.h"
#include "host/command/feed.h"
#include "host/command/file_identity.h"
#include "host/command/origin.h"
#include "host/command/program_files.h"
#include "host/command/report.h"

namespace Host {

Failure NothingIn(AVMediaType kind) {
  return kind == AVMEDIA_TYPE_VIDEO ? Failure(errEmptySource, "The input's video has no pictures")
                                    : Failure(errEmptySource, "The input's audio has no samples");
}

namespace {

// A second pass gives the files that the first pass read.
std::unique_ptr<Source> OpenSource(const Options& options, std::span<const SourceFile> previous = {}) {
  return options.input.empty() ? GenerateClip() : OpenFile(options.input, previous);
}

// A stream that gives nothing fails the export as its feed would, but before the pass first writes, which in the last
// pass would make the output.
void RefuseAStreamThatGivesNothing(Timeline& timeline, const Source& source) {
  for (const AVStream* stream : timeline.Unfed()) {
    const std::string kind = av_get_media_type_string(stream->codecpar->codec_type);
    if (!source.HasPassedItsPackets(*stream)) throw NothingIn(stream->codecpar->codec_type);
    Failure failure(errEmptySource, "The input's " + kind +
                                        " can't be read: its index comes after it, and the input, a pipe, can't go "
                                        "back to it");
    failure.note = source.Damage();
    throw failure;
  }
}

std::filesystem::path ProgramFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

std::unique_ptr<Feed> MakeFeed(const Track& track, const Pass& pass) {
  if (track.copied) return MakeCopyFeed(track, pass);
  switch (track.input->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO: return MakeVideoFeed(track, pass);
    case AVMEDIA_TYPE_AUDIO: return MakeAudioFeed(track, pass);
    default: return MakeSubtitleFeed(track, pass);
  }
}

void FeedPass(int number, const Options& options, Source& source, const std::vector<Track>& tracks, Output& output,
              FirstFailure& failure) {
  const std::vector<AVStream*> inputs = InputsOf(tracks);
  Timeline timeline(source, inputs, ChooseOrigin(source, tracks, output));

  const Pass pass{source, timeline, output, ProgramFolder(), number == 1, inputs, failure};
  std::vector<std::unique_ptr<Feed>> feeds;
  feeds.reserve(tracks.size());
  for (const Track& track : tracks) feeds.push_back(MakeFeed(track, pass));

  RefuseAStreamThatGivesNothing(timeline, source);
  Progress progress(number, options.passes, source.Duration());
  output.BeginPass();
  while (const AvPtr<AVPacket> packet = timeline.Next()) {
    for (const Track& track : tracks) {
      if (track.input->index == packet->stream_index) feeds[track.number]->Take(*packet);
    }
    failure.ThrowIfAny();
    progress.Reach(packet->dts);
  }
  for (std::unique_ptr<Feed>& feed : feeds) {
    feed->Finish();
    feed.reset();
  }
  output.EndPass();
}

// The feeds and their threads have ended by the time that a failure gets here, and the one that leaves is the first.
void RunPass(int number, const Options& options, Source& source, const std::vector<Track>& tracks, Output& output) {
  FirstFailure failure;
  try {
    FeedPass(number, options, source, tracks, output, failure);
  } catch (...) {
    failure.Keep(std::current_exception());
    failure.ThrowIfAny();
  }
}

// The output itself is checked with the command's arguments. The files beside it are known once the profile and the
// input have been read, which writes nothing.
void RefuseToWriteOver(const std::filesystem::path& file, const std::string& role, Profile& profile,
                       std::span<const Track> tracks, const Options& options) {
  if (const auto side = SideFileThatIs(profile, options.output, tracks.size(), file)) {
    // The module spells the language after the stream number as its own table does, which the host cannot see.
    throw Failure(errBadParam, "Refusing to write over the " + role + ": the export may write " + side->string() +
                                   " beside the output");
  }
}

// What the export must not write over, whatever its name: the input and the profile as they were read, and the files of
// the program, which the module is among once it has loaded.
struct Protected {
  std::vector<FileIdentity> input;
  std::optional<FileIdentity> profile;
  std::filesystem::path programFolder = ProgramFolder();

  std::string RefusalOf(const FileIdentity& file) const {
    if (std::ranges::find(input, file) != input.end()) return "OUTPUT: refusing to write over the input";
    if (file == profile) return "OUTPUT: refusing to write over the profile";
    if (const auto own = ProgramFileThatIs(file, programFolder)) {
      return "OUTPUT: refusing to write over " + own->string() + ", a file of the program";
    }
    return "";
  }

  Destination Of(const Options& options) const {
    return {options.output, options.outputDescriptor,
            [copy = *this](const FileIdentity& file) { return copy.RefusalOf(file); }};
  }
};

struct ProfileFile {
  std::string text;
  std::optional<FileIdentity> identity;
};

ProfileFile ReadProfile(const std::filesystem::path& file) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(std::fopen(file.c_str(), "rb"), std::fclose);
  ProfileFile read;
  char block[4096];
  // A folder opens, and fails to read.
  while (stream && !std::ferror(stream.get()) && !std::feof(stream.get())) {
    read.text.append(block, std::fread(block, 1, sizeof block, stream.get()));
  }
  if (stream && !std::ferror(stream.get())) {
    read.identity = FileIdentity::Of(fileno(stream.get()));
    return read;
  }
  const int error = errno;
  throw Failure(error == ENOENT ? errNotFound : errIO,
                "Can't read the profile " + file.string() + ": " + std::strerror(error));
}

// The module's message says what kind of name it did not know; the host adds which one it was.
Output OpenOutput(const Module& module, Profile& profile, std::span<const Track> tracks, const Options& options,
                  Destination destination) {
  try {
    return Output(module, profile, std::move(destination), options.passes, options.threads);
  } catch (Failure& failure) {
    const std::string_view message = failure.what();
    std::string name;
    if (message == "Unknown output file format") {
      name = "the unknown output file format is \"" + std::string(profile.GetFormatParam()->GetFormatName()) + "\"";
    }
    if (message == "Unknown codec") name = DescribeUnknownCodec(tracks);
    if (!name.empty()) failure.note = name + (failure.note.empty() ? "" : "\n" + failure.note);
    throw;
  }
}

}  // namespace

void Export(const Options& options) {
  ReadCodecLog();
  const ProfileFile profileFile = ReadProfile(options.profile);
  Profile profile(profileFile.text);
  profile.CheckSettings();
  if (IsSrt(profile) && options.outputDescriptor) {
    throw BadUsage("OUTPUT: an SRT export names its files after its output, so it can't go to " +
                   options.output.string());
  }
  const Module module(ProgramFolder() / "libkavrin.so");
  Protected protection{.profile = profileFile.identity};
  RefuseAsItStands(protection.Of(options));
  std::unique_ptr<Source> source = OpenSource(options);
  for (const SourceFile& file : source->Files()) protection.input.push_back(file.state.identity);
  std::vector<Track> tracks = MatchTracks(profile, *source);
  RefuseToWriteOver(options.input, "input", profile, tracks, options);
  RefuseToWriteOver(options.profile, "profile", profile, tracks, options);

  Destination destination = protection.Of(options);
  // Damage that the input has shown by the first write fails the export all the same, so the old output is kept. Only
  // the last pass writes, and the source is the one that it reads.
  destination.throwKnownFailure = [&source] { source->FailIfDamaged(); };
  Output output = OpenOutput(module, profile, tracks, options, std::move(destination));
  for (int pass = 1; pass <= options.passes; ++pass) {
    // Each pass must see the same frames, which opening afresh promises and seeking does not.
    if (pass > 1) {
      source = OpenSource(options, source->Files());
      tracks = MatchTracks(profile, *source);
    }
    RunPass(pass, options, *source, tracks, output);
    // The second pass reads the same file, and would meet the damage only after it had made the output.
    if (pass < options.passes) source->FailIfDamaged();
  }

  const std::string statistics = DescribeStreams(tracks, output);
  output.Close();
  ShowStatistics(statistics, options.output);
  source->FailIfDamaged();
}

}  // namespace Host
