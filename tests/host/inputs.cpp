/*
 * Builds small films with the ffmpeg command and runs kavrin-export on them. For subtitles,
 * RenderLine turns text into gray pixels, PutDisplaySet packs them into timed sets, and
 * MakeSubtitledFilm hands the resulting file to MakeFilm as one more input. Everything is written
 * to folder_ under fixed names, so a repeated call overwrites the earlier result.
 */
#include "inputs.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace Testing {
namespace {

// Neither index is 0, because a zero byte in the pixel data starts an escape sequence, while any
// other byte is one pixel.
constexpr uint8_t kClear = 1;
constexpr uint8_t kWhite = 2;

// Appends each value as size bytes, highest first, and drops the bits above them: 720 in 2 bytes
// becomes 02 D0.
void Put(Bytes& bytes, int size, std::initializer_list<size_t> values) {
  for (const size_t value : values) {
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
  }
}

struct Line {
  size_t x, y, width, height;
  Bytes pixels;
};

// ffmpeg converts between bitmap subtitles but draws none, so the first of them are written here, as a .sup file.
void PutDisplaySet(Bytes& file, size_t ms, const std::vector<Line>& lines) {
  const auto putSegment = [&](uint8_t type, const Bytes& body) {
    Put(file, 1, {'P', 'G'});
    // Times count 90 ticks per millisecond, so 400 ms is stored as 36000.
    Put(file, 4, {ms * 90, 0});
    Put(file, 1, {type});
    Put(file, 2, {body.size()});
    file.insert(file.end(), body.begin(), body.end());
  };

  Bytes composition;
  Put(composition, 2, {720, 576});
  Put(composition, 1, {0x10, 0, 0, 0x80, 0, 0, lines.size()});
  for (size_t id = 0; id < lines.size(); ++id) Put(composition, 2, {id, 0, lines[id].x, lines[id].y});
  putSegment(0x16, composition);
  putSegment(0x14, {0, 0, kClear, 16, 128, 128, 0, kWhite, 235, 128, 128, 255});

  for (size_t id = 0; id < lines.size(); ++id) {
    const Line& line = lines[id];
    Bytes object;
    Put(object, 2, {id, 0xC0});
    // Counts 4 bytes for width and height, then the pixels and a 2-byte end for each row: 4 + 322
    // * 40 = 12884 for a 320x40 line.
    Put(object, 3, {4 + (line.width + 2) * line.height});
    Put(object, 2, {line.width, line.height});
    for (size_t i = 0; i < line.pixels.size(); ++i) {
      object.push_back(line.pixels[i] > 127 ? kWhite : kClear);
      if ((i + 1) % line.width == 0) Put(object, 2, {0});
    }
    putSegment(0x15, object);
  }
  putSegment(0x80, {});
}

}  // namespace

std::string CommandTest::Ffmpeg(const std::string& arguments, const std::string& name) const {
  // Quotes do not protect blanks here, so no path or filter in arguments may contain one. The
  // output path is added afterwards as a single word.
  std::istringstream words("ffmpeg -v error -y " + arguments);
  std::vector<std::string> command(std::istream_iterator<std::string>(words), {});
  command.push_back(folder_ / name);
  const CommandResult result = RunCommand(command);
  if (result.exitCode != 0) throw std::runtime_error("ffmpeg " + arguments + ": " + result.err);
  return folder_ / name;
}

std::string CommandTest::MakeFilm(const std::string& name, const std::string& options, int frameRate) const {
  const std::string rate = std::to_string(frameRate);
  // At 25 frames a second only the picture at 1.00 s turns white, since the next comes at 1.04 s.
  return Ffmpeg("-f lavfi -i testsrc2=s=192x144:d=2:r=" + rate +
                    ",lutyuv=y=16+val/4,drawbox=c=white:t=fill:enable='between(t,1,1.039)'"
                    " -f lavfi -i aevalsrc='0.8*sin(2000*PI*t)*between(t,1,1.04)':s=48000:c=stereo:d=2 " +
                    options,
                name);
}

Bytes CommandTest::RenderLine(const std::string& text) const {
  // The text goes through a file because Ffmpeg would split it at blanks. The temporary stream
  // closes with this statement, so the text is written before ffmpeg reads it.
  std::ofstream(folder_ / "line.txt") << text;
  return ReadFile(Ffmpeg("-f lavfi -i color=black:s=" + std::to_string(kLineWidth) + "x" + std::to_string(kLineHeight) +
                             ",drawtext=font=DejaVuSans:fontsize=30:fontcolor=white:x=4:y=4:textfile=" +
                             folder_ / "line.txt" + " -frames:v 1 -pix_fmt gray -f rawvideo",
                         "line.gray"));
}

std::string CommandTest::MakeSubtitledFilm() const {
  const auto line = [&](int row, const std::string& text) {
    return Line{kLineLeft, static_cast<size_t>(kLineTops[row]), kLineWidth, kLineHeight, RenderLine(text)};
  };
  Bytes subtitles;
  PutDisplaySet(subtitles, 400, {line(0, "Hello there"), line(1, "Good morning")});
  PutDisplaySet(subtitles, 1000, {line(1, "See you")});
  PutDisplaySet(subtitles, 1600, {});
  WriteFile(folder_ / "lines.sup", subtitles);
  // MakeFilm supplies inputs 0 and 1, which makes the .sup file input 2. Without -copyts ffmpeg
  // would shift its first cue from 0.4 s to zero.
  return MakeFilm("subtitled.mkv", "-i " + folder_ / "lines.sup" +
                                       " -copyts -map 0 -map 1 -map 1 -map 2 -s 720x576 -c:v libx264 -preset ultrafast"
                                       " -c:a flac -c:s copy");
}

std::string CommandTest::WriteProfile(const std::string& xml) const {
  std::ofstream(folder_ / "profile.xml") << xml;
  return folder_ / "profile.xml";
}

std::string CommandTest::Example(const std::string& name) { return KAVRIN_EXAMPLES_DIR "/" + name + ".xml"; }

CommandResult CommandTest::Export(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), BinDir() / "kavrin-export");
  return RunCommand(arguments);
}

testing::AssertionResult CommandTest::Exports(const std::string& profile, const std::string& output,
                                              const std::string& input) {
  const CommandResult result = Export({profile, output, "--input", input, "--threads", "2"});
  if (result.exitCode == 0 && result.err.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "exit code " << result.exitCode << ": " << result.err;
}

}  // namespace Testing
