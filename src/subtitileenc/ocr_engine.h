// The OCR library, which is loaded at run time and may be absent.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace Quenta {

// Once, while the module loads. True when the library is there, and then it stays for good.
bool LoadOcrLibrary();

// The engine's name for the language with this code. Empty for one that is not recognised.
std::string_view LanguageToOcrLanguage(std::string_view code);

// Only after LoadOcrLibrary has succeeded.
class COcrEngine {
 public:
  // Null when the language is not one that is recognised, or when its data is not installed.
  static std::unique_ptr<COcrEngine> Create(std::string_view languageCode);

  COcrEngine(const COcrEngine&) = delete;
  COcrEngine& operator=(const COcrEngine&) = delete;
  ~COcrEngine();

  std::string Read(std::span<const uint32_t> picture, int width, int height);

 private:
  COcrEngine() = default;

  void* handle_ = nullptr;
};

}  // namespace Quenta
