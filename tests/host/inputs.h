// Inputs for kavrin-export, made by the ffmpeg command, and the way to run it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"

namespace Testing {

class CommandTest : public testing::Test {
 protected:
  // Where the lines of MakeSubtitledFilm are, on a canvas of 720x576.
  static constexpr int kLineLeft = 200;
  static constexpr int kLineTops[] = {440, 490};
  static constexpr int kLineWidth = 320;
  static constexpr int kLineHeight = 40;

  // Runs ffmpeg with arguments that are split at blanks, and returns the file that it wrote.
  std::string Ffmpeg(const std::string& arguments, const std::string& name) const;

  // Two seconds of a dim moving picture and silence. At one second the picture flashes and the sound beeps.
  std::string MakeFilm(const std::string& name, const std::string& options, int frameRate = 25) const;

  // MakeFilm at 720x576 in Matroska, with a second sound track and Blu-ray subtitles: "Hello there" over "Good morning"
  // from 0.4 s, replaced at 1 s by "See you" alone, which is cleared at 1.6 s.
  std::string MakeSubtitledFilm() const;

  std::string WriteProfile(const std::string& xml) const;
  static std::string Example(const std::string& name);

  static CommandResult Export(std::vector<std::string> arguments);
  // Exit code 0 and nothing on standard error.
  static testing::AssertionResult Exports(const std::string& profile, const std::string& output,
                                          const std::string& input);

  TempFolder folder_;

 private:
  Bytes RenderLine(const std::string& text) const;
};

}  // namespace Testing
