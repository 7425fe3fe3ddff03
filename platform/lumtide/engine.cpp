#include "engine.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "page.h"

// Weak, so that they are those of whichever OpenMP run time Tesseract was built with, and null when it has none.
extern "C" [[gnu::weak]] int omp_get_max_active_levels();
extern "C" [[gnu::weak]] void omp_set_max_active_levels(int levels);

namespace Lumtide {
namespace {

// Keeps Tesseract's parallel loops on the calling thread. They name their own thread counts, so only forbidding
// parallel regions altogether stops them. The setting is the thread's, and the host gets its own back.
class CSerialScope {
 public:
  CSerialScope() : levels_(Exchange(0)) {}
  CSerialScope(const CSerialScope&) = delete;
  CSerialScope& operator=(const CSerialScope&) = delete;
  ~CSerialScope() { Exchange(levels_); }

 private:
  static int Exchange(int levels) {
    if (!omp_get_max_active_levels || !omp_set_max_active_levels) return 0;
    const int previous = omp_get_max_active_levels();
    omp_set_max_active_levels(levels);
    return previous;
  }

  int levels_;
};

std::string WithoutEmptyLines(const char* text) {
  std::istringstream lines(text);
  std::string result;
  for (std::string line; std::getline(lines, line);) {
    if (line.find_first_not_of(' ') != std::string::npos) result += line + '\n';
  }
  return result;
}

class CEngine {
 public:
  bool Open(const std::filesystem::path& executable, std::string language) {
    if (language == "???" || language == " ") language = "eng";
    const std::filesystem::path ownData = executable.parent_path() / "tessdata";
    std::error_code ignored;
    const bool hasOwnData = executable.is_absolute() && exists(ownData / (language + ".traineddata"), ignored);

    // Starting an engine touches what all of them share.
    static std::mutex starting;
    const std::lock_guard lock(starting);
    static std::once_flag silenced;
    std::call_once(silenced, [&] {
      setMsgSeverity(L_SEVERITY_NONE);
      api_.SetVariable("debug_file", "/dev/null");
    });
    if (api_.Init(hasOwnData ? ownData.c_str() : nullptr, language.c_str(), tesseract::OEM_LSTM_ONLY) != 0)
      return false;
    api_.SetVariable("tessedit_do_invert", "0");  // the page is always dark on light
    return true;
  }

  const char* Read(const Subtitle& subtitle) {
    const GreyImage page = MakePage(subtitle);
    if (page.pixels.empty()) return "";

    text_ = Recognise(page, tesseract::PSM_SINGLE_BLOCK);
    // The search for lines can overlook a cue as short as "Hi.".
    if (text_.empty()) text_ = Recognise(page, tesseract::PSM_SINGLE_LINE);
    // Without serifs the two look the same, and dialogue has no use for the bar.
    std::replace(text_.begin(), text_.end(), '|', 'I');
    return text_.c_str();
  }

 private:
  std::string Recognise(const GreyImage& page, tesseract::PageSegMode mode) {
    const CSerialScope serial;
    api_.SetPageSegMode(mode);
    api_.SetImage(page.pixels.data(), page.width, page.height, 1, page.width);
    const std::unique_ptr<char[]> text(api_.GetUTF8Text());
    return text ? WithoutEmptyLines(text.get()) : "";
  }

  tesseract::TessBaseAPI api_;
  std::string text_;
};

}  // namespace
}  // namespace Lumtide

void* lumtide_engine_new(const char* executablePath, const char* language) try {
  if (!executablePath || !language) return nullptr;
  auto engine = std::make_unique<Lumtide::CEngine>();
  return engine->Open(executablePath, language) ? engine.release() : nullptr;
} catch (...) {
  return nullptr;
}

const char* lumtide_engine_process(void* engine, const uint8_t* picture, int32_t bytesPerPixel, int32_t left,
                                   int32_t top, int32_t width, int32_t height) try {
  if (!engine || !picture || bytesPerPixel != 4 || left != 0 || top != 0 || width <= 0 || height <= 0) return nullptr;
  Lumtide::Subtitle subtitle(width, height);
  std::memcpy(subtitle.pixels.data(), picture, subtitle.pixels.size() * bytesPerPixel);
  return static_cast<Lumtide::CEngine*>(engine)->Read(subtitle);
} catch (...) {
  return nullptr;
}

void lumtide_engine_delete(void* engine) { delete static_cast<Lumtide::CEngine*>(engine); }
