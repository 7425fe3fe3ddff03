/*
 * Draws known text into pictures, passes them to Lumtide's C functions and compares the text that
 * comes back. Render makes a picture of palette indices, and Read turns these into four-byte
 * pixels, runs the engine and copies its answer. An engine comes from tesseract_new and goes back
 * through tesseract_delete, by way of a unique_ptr. Further tests cover where language data is
 * looked for, a missing engine library, stray output, and use from several threads.
 */
#include "lumtide/lumtide.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>

#include "lumtide/rendered_text.h"
#include "support/files.h"

namespace {

using namespace Rendered;

// Ends in a line feed because each recognised line does, so the answer can be compared with the
// input as it stands.
constexpr const char* kDialogue = "I left at 10:45, as agreed.\nWhere were you?\n";

using Engine = std::unique_ptr<void, decltype(&tesseract_delete)>;

// The default executable lies in a folder that does not exist, so no language data can be found
// beside it. A failed creation gives an empty Engine, whose deleter is not called.
Engine NewEngine(const char* language = "eng", const std::string& executable = "/nowhere/host") {
  return {tesseract_new(executable.c_str(), language), tesseract_delete};
}

// The height follows from the number of pixels: 600 of them at a width of 30 make 20 rows. The
// "(null)" keeps a failed call apart from a picture without text, which gives "". The answer is
// copied, so it outlives an engine passed as a temporary.
std::string Read(const Engine& engine, const std::vector<uint32_t>& pixels, int width) {
  const char* text = tesseract_process(engine.get(), reinterpret_cast<const uint8_t*>(pixels.data()), 4, 0, 0, width,
                                       static_cast<int>(pixels.size()) / width);
  return text ? text : "(null)";
}

std::string Read(const Engine& engine, const Bitmap& bitmap) { return Read(engine, bitmap.Colours(), bitmap.width); }

TEST(Lumtide, FindsTheLettersWhateverTheColours) {
  const std::pair<const char*, Style> cases[] = {
      {"white with a black outline", {}},
      {"on transparent white", {.groundColour = AYCbCr(0, 235)}},
      {"yellow with a grey outline", {.letterColour = AYCbCr(255, 210, 16, 146), .outlineColour = AYCbCr(255, 90)}},
      {"dim red", {.letterColour = AYCbCr(255, 81, 90, 240)}},
      {"black with a white outline", {.letterColour = AYCbCr(255, 16), .outlineColour = AYCbCr(255, 235)}},
      {"no outline", {.shades = 16, .outlineColour = AYCbCr(0, 235)}},
      {"in a black box", {.groundColour = AYCbCr(255, 16)}},
      {"in a see-through box", {.shades = 2, .outlineColour = AYCbCr(100, 16), .groundColour = AYCbCr(100, 16)}},
      {"half faded", {.letterColour = AYCbCr(70, 235), .outlineColour = AYCbCr(70, 16)}},
  };
  const Engine engine = NewEngine();
  for (const auto& [name, style] : cases) EXPECT_EQ(Read(engine, Render(kDialogue, style)), kDialogue) << name;
}

TEST(Lumtide, FindsTheLettersAmongColourIndices) {
  // Here the pixels are small indices and not colours. Render's default three shades use palette
  // entries 0 to 3, so four values are enough. In the second set the ground has the highest
  // number; in the third the outline merges with the ground and the edge with the letters.
  const std::vector<uint32_t> groundOutlineEdgeLetters[] = {{0, 1, 2, 3}, {15, 7, 0, 2}, {4, 4, 9, 9}};
  const Engine engine = NewEngine();
  Bitmap bitmap = Render(kDialogue);
  for (const auto& indices : groundOutlineEdgeLetters) {
    bitmap.palette = indices;
    EXPECT_EQ(Read(engine, bitmap), kDialogue) << testing::PrintToString(indices);
  }
}

TEST(Lumtide, ReadsVeryShortCuesAndLeavesNoEmptyLine) {
  const Engine engine = NewEngine();
  EXPECT_EQ(Read(engine, Render("Hi.", {.face = kBold, .size = 24})), "Hi.\n");
  // The three blank lines in the source leave no trace in the text.
  EXPECT_EQ(Read(engine, Render("Far above\n\n\n\nand far below")), "Far above\nand far below\n");
}

TEST(Lumtide, BlankPicturesHaveNoTextAndBadOnesFail) {
  const Engine engine = NewEngine();
  // One even colour, 30 by 20 pixels, is a valid picture: the answer is an empty string and not
  // null.
  for (const uint32_t pixel : {0U, 5U, AYCbCr(0, 235)}) EXPECT_EQ(Read(engine, std::vector(600, pixel), 30), "");

  const uint8_t pixel[4] = {};
  EXPECT_EQ(tesseract_process(nullptr, pixel, 4, 0, 0, 1, 1), nullptr);
  EXPECT_EQ(tesseract_process(engine.get(), nullptr, 4, 0, 0, 1, 1), nullptr);
  // At one byte a pixel this picture would fit the four bytes exactly, so it is the pixel size
  // that is refused.
  EXPECT_EQ(tesseract_process(engine.get(), pixel, 1, 0, 0, 2, 2), nullptr);
  EXPECT_EQ(tesseract_process(engine.get(), pixel, 4, 0, 0, -1, 1), nullptr);
}

TEST(Lumtide, NeedsTheDataOfItsLanguageAndPrefersThatBesideTheExecutable) {
  for (const char* english : {"eng", "???", " "}) EXPECT_TRUE(NewEngine(english)) << english;
  EXPECT_FALSE(NewEngine("xyz"));

  const Testing::TempFolder folder;
  // An empty tessdata folder beside the executable does not get in the way of the data found
  // elsewhere. Once it holds a file for the language, that file is chosen even though it is junk,
  // and creation fails. This is how the test sees the preference.
  create_directory(folder.Path() / "tessdata");
  EXPECT_TRUE(NewEngine("eng", folder / "host"));
  Testing::WriteFile(folder / "tessdata/eng.traineddata", Testing::Bytes(100, 'x'));
  EXPECT_FALSE(NewEngine("eng", folder / "host"));
}

TEST(Lumtide, WithoutItsEngineLibraryMakesNoEngine) {
  // The copy stands alone in its folder. It must still load with RTLD_NOW, which resolves the
  // symbols it needs at once, and report the missing engine only when asked for one.
  const Testing::TempFolder folder;
  copy_file(Testing::BinDir() / "libLumtide.so", folder / "libLumtide.so");
  void* alone = dlopen((folder / "libLumtide.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(alone, nullptr) << dlerror();
  const auto create = reinterpret_cast<decltype(&tesseract_new)>(dlsym(alone, "tesseract_new"));
  const auto process = reinterpret_cast<decltype(&tesseract_process)>(dlsym(alone, "tesseract_process"));
  const auto destroy = reinterpret_cast<decltype(&tesseract_delete)>(dlsym(alone, "tesseract_delete"));
  ASSERT_TRUE(create && process && destroy);

  // The null engine then goes through the other two functions, which both have to put up with it.
  void* engine = create("/nowhere/host", "eng");
  EXPECT_EQ(engine, nullptr);
  const uint8_t pixel[4] = {};
  EXPECT_EQ(process(engine, pixel, 4, 0, 0, 1, 1), nullptr);
  destroy(engine);
  dlclose(alone);
}

TEST(Lumtide, PrintsNothingAndStartsNoThreads) {
  // Linux lists one entry in this folder for each thread of the process.
  const auto threadCount = [] { return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}); };
  const auto threadsBefore = threadCount();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();

  // Covers a language that fails, an ordinary picture, specks too small for letters, and a picture
  // of 40,000 by 1 pixels.
  NewEngine("xyz");
  const Engine engine = NewEngine();
  Read(engine, Render(kDialogue));
  Read(engine, Render(". , |", {.size = 5}));
  Read(engine, std::vector(40'000, AYCbCr(255, 235)), 40'000);  // wider than Tesseract takes

  EXPECT_EQ(testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(threadCount(), threadsBefore);
}

TEST(Lumtide, EnginesWorkOnSeveralThreadsAtOnce) {
  const Bitmap bitmap = Render(kDialogue);
  std::vector<std::future<std::string>> texts(3);
  // Each task makes an engine of its own and shares only the bitmap, which it just reads. Futures
  // from std::async wait in their destructors, so no task outlives the bitmap, which is declared
  // before them.
  for (auto& text : texts) text = std::async(std::launch::async, [&] { return Read(NewEngine(), bitmap); });
  for (auto& text : texts) EXPECT_EQ(text.get(), kDialogue);
}

}  // namespace
