/*
 * Binds the OCR library's functions at run time and reads text from pictures through them.
 * LoadOcrLibrary fills the one table of entry points that all engines share, and COcrEngine calls
 * through it unchecked, so loading has to succeed before Create. Each engine owns one library
 * handle from Create until its destructor.
 */
#include "subtitileenc/ocr_engine.h"

#include "lumtide/lumtide.h"
#include "varnebased/sysutils/modules.h"

namespace Quenta {
namespace {

struct OcrLanguage {
  std::string_view code;
  std::string_view engineLanguage;
};

// Both codes of a language lead to the same data: "ger" and "deu" give "deu".
constexpr OcrLanguage kOcrLanguages[] = {
    {" ", " "},         {"bul", "bul"}, {"cat", "cat"}, {"ces", "ces"}, {"cze", "ces"}, {"zho", "chi_sim"},
    {"chi", "chi_sim"}, {"dan", "dan"}, {"deu", "deu"}, {"ger", "deu"}, {"ell", "ell"}, {"eng", "eng"},
    {"fin", "fin"},     {"fra", "fra"}, {"fre", "fra"}, {"hun", "hun"}, {"ind", "ind"}, {"ita", "ita"},
    {"jpn", "jpn"},     {"kor", "kor"}, {"lav", "lav"}, {"lit", "lit"}, {"nld", "nld"}, {"dut", "nld"},
    {"nor", "nor"},     {"pol", "pol"}, {"por", "por"}, {"ron", "ron"}, {"rum", "ron"}, {"rus", "rus"},
    {"slk", "slk"},     {"slo", "slk"}, {"slv", "slv"}, {"spa", "spa"}, {"srp", "srp"}, {"swe", "swe"},
    {"tgl", "tgl"},     {"tur", "tur"}, {"ukr", "ukr"}, {"vie", "vie"}, {"", "???"},
};

struct EntryPoints {
  decltype(&tesseract_new) create = nullptr;
  decltype(&tesseract_process) process = nullptr;
  decltype(&tesseract_delete) destroy = nullptr;
};

// The pointers are null until LoadOcrLibrary sets them.
constinit EntryPoints library;

}  // namespace

bool LoadOcrLibrary() {
  VarneBased::CLibraryKeeper module(VarneBased::load_library("Lumtide.dll"));
  const auto find = [&]<typename Function>(Function*& entry, const char* name) {
    entry = reinterpret_cast<Function*>(VarneBased::get_proc_address(module.Get(), name));
    return entry != nullptr;
  };
  // The module is tested first, and the search stops at the first name that is absent.
  const bool complete = module && find(library.create, "tesseract_new") && find(library.process, "tesseract_process") &&
                        find(library.destroy, "tesseract_delete");
  // Letting go of the module keeps it loaded; otherwise the keeper would release it here and leave
  // the entry points dangling.
  if (complete) static_cast<void>(module.Detach());
  return complete;
}

std::string_view LanguageToOcrLanguage(std::string_view code) {
  for (const OcrLanguage& language : kOcrLanguages) {
    if (language.code == code) return language.engineLanguage;
  }
  return {};
}

std::unique_ptr<COcrEngine> COcrEngine::Create(std::string_view languageCode) {
  const std::string language(LanguageToOcrLanguage(languageCode));
  if (language.empty()) return nullptr;

  // The constructor is private, out of reach of std::make_unique.
  std::unique_ptr<COcrEngine> engine(new COcrEngine);
  engine->handle_ = library.create(VarneBased::get_app_file_name().c_str(), language.c_str());
  // An engine without a handle is destroyed here, and its destructor then skips the library call.
  return engine->handle_ ? std::move(engine) : nullptr;
}

COcrEngine::~COcrEngine() {
  if (handle_) library.destroy(handle_);
}

// The picture must hold width * height pixels, as its size is not checked.
std::string COcrEngine::Read(std::span<const uint32_t> picture, int width, int height) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(picture.data());
  const char* text = library.process(handle_, bytes, sizeof(uint32_t), 0, 0, width, height);
  return text ? text : "";
}

}  // namespace Quenta
