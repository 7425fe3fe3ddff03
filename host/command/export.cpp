#include "host/command/export.h"

#include "host/command/failure.h"
#include "host/command/feed.h"
#include "host/command/origin.h"
#include "host/command/report.h"

namespace Host {

Failure NothingIn(AVMediaType kind) {
  return kind == AVMEDIA_TYPE_VIDEO ? Failure(errEmptySource, "The input's video has no pictures")
                                    : Failure(errEmptySource, "The input's audio has no samples");
}

namespace {

std::unique_ptr<Source> OpenSource(const Options& options) {
  return options.input.empty() ? GenerateClip() : OpenFile(options.input);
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
    throw Failure(errBadParam, "Refusing to write over the " + role + ": the export writes " + side->string() +
                                   " beside the output");
  }
}

// The module's message says what kind of name it did not know; the host adds which one it was.
Output OpenOutput(const Module& module, Profile& profile, std::span<const Track> tracks, const Options& options) {
  try {
    return Output(module, profile, options.output, options.passes, options.threads);
  } catch (Failure& failure) {
    const std::string_view message = failure.what();
    if (message == "Unknown output file format") {
      failure.note =
          "the unknown output file format is \"" + std::string(profile.GetFormatParam()->GetFormatName()) + "\"";
    }
    if (message == "Unknown codec") failure.note = DescribeUnknownCodec(tracks);
    throw;
  }
}

}  // namespace

void Export(const Options& options) {
  Profile profile = Profile::FromFile(options.profile);
  profile.CheckSettings();
  const Module module(ProgramFolder() / "libkavrin.so");
  std::unique_ptr<Source> source = OpenSource(options);
  std::vector<Track> tracks = MatchTracks(profile, *source);
  RefuseToWriteOver(options.input, "input", profile, tracks, options);
  RefuseToWriteOver(options.profile, "profile", profile, tracks, options);

  Output output = OpenOutput(module, profile, tracks, options);
  for (int pass = 1; pass <= options.passes; ++pass) {
    // Each pass must see the same frames, which opening afresh promises and seeking does not.
    if (pass > 1) {
      source = OpenSource(options);
      tracks = MatchTracks(profile, *source);
    }
    RunPass(pass, options, *source, tracks, output);
  }

  const std::string statistics = DescribeStreams(tracks, output);
  output.Close();
  ShowStatistics(statistics, options.output);
  source->FailIfDamaged();
}

}  // namespace Host
