#include "support/export.h"
#include "varnebased/memory_streams.h"

namespace {

using namespace Testing;

// These go back to complete their headers, and two runs give the same bytes: none of them stores a date or a random id.
TEST(MemoryStreamExport, EqualsTheSameExportToAFile) {
  const TempFolder folder;
  const Clip clip;
  for (const std::string format : {"avi", "mp4", "mov"}) {
    const std::string profile = R"(<Profile format=")" + format + R"(">
      <Video codec="mpeg4" width="192" height="144" frameRate="25" bitrate="800"/>
      <Audio codec="aac" bitrate="128000" sampleRate="48000" channels="2"/>
    </Profile>)";
    const std::string file = folder / ("clip." + format);
    VarneBased::CMemoryStream stream;
    ASSERT_TRUE(ExportClip(profile, file, clip)) << format;
    ASSERT_TRUE(ExportClip(profile, &stream, clip)) << format;

    EXPECT_TRUE(Bytes(stream.GetMemory(), stream.GetMemory() + stream.GetSize()) == ReadFile(file)) << format;
    EXPECT_EQ(std::ssize(ReadMedia(file).Video().pictures), clip.pictures) << format;
  }
}

}  // namespace
