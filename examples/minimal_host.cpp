// Usage: minimal_host path/to/libkavrin.so OUTPUT.mp4
// Exports a four-second fade from black to white.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/frames.h"
#include "host/module.h"
#include "host/profile.h"

// Returns only when the step succeeded, so the lines after a call may use what it tested, such as
// a non-null `muxer`.
static void Check(bool succeeded) {
  if (succeeded) return;
  std::fprintf(stderr, "error %d: %s\n", GetVarneException()->GetCode(), GetVarneException()->GetMessage());
  std::exit(1);
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const Host::Module kavrin(argv[1]);
  Host::Profile profile(R"(<Profile format="mp4">
                             <Video codec="h264" width="320" height="240" frameRate="25" bitrate="500"/>
                           </Profile>)");

  const auto exporter = kavrin.CreateExporter();
  // The && stops at the first step that fails, so no later call runs before its error is printed.
  Check(exporter && exporter->SetProfile(&profile) && exporter->Open(argv[2]));
  Quenta::IEncodingMuxer* muxer = exporter->DoEncode();
  Check(muxer && muxer->BeginWriting());

  Host::Picture picture;
  picture.format = Quenta::PixelFormat::Gray8;
  picture.width = 320;
  picture.height = 240;
  for (int i = 0; i < 100; ++i) {
    // Multiplying before dividing keeps the steps fine: frame 0 gives 0, frame 50 gives 12750 / 99
    // = 128, and frame 99 gives 255.
    const std::vector<uint8_t> pixels(320 * 240, i * 255 / 99);
    picture.planes = {{.data = pixels.data(), .rowBytes = 320, .pitch = 320, .rows = 240}};
    Check(muxer->WriteVideoFrame(0, &picture));
  }
  Check(muxer->EndWriting());

  GetVarneException()->Reset();  // Close has no result of its own
  exporter->Close();
  Check(GetVarneException()->GetCode() == 0);
}
