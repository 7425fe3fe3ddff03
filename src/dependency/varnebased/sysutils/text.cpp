#include "varnebased/sysutils/text.h"

#include "os/code_page.h"

namespace VarneBased {
namespace {

bool IsKnown(uint32_t codePage) { return codePage == kAnsiCodePage || codePage == kUtf8CodePage; }

template <typename Char>
std::unique_ptr<Char[]> ToBuffer(const std::basic_string<Char>& text) {
  auto buffer = std::make_unique<Char[]>(text.size() + 2);
  text.copy(buffer.get(), text.size());
  return buffer;
}

}  // namespace

std::unique_ptr<char[]> wide_to_multibyte(uint32_t codePage, const char16_t* text) {
  if (!text || !IsKnown(codePage)) return nullptr;
  return ToBuffer(codePage == kUtf8CodePage ? Os::EncodeUtf8(text) : Os::EncodeAnsi(text));
}

std::unique_ptr<char16_t[]> multibyte_to_wide(uint32_t codePage, const char* text) {
  if (!text || !IsKnown(codePage)) return nullptr;
  return ToBuffer(codePage == kUtf8CodePage ? Os::DecodeUtf8(text) : Os::DecodeAnsi(text));
}

std::u16string utf8_to_wstring(const char* text) { return text ? Os::DecodeUtf8(text) : u""; }
std::string wide_to_utf8(const char16_t* text) { return text ? Os::EncodeUtf8(text) : ""; }
std::string utf8_to_ansi(const char* text) { return Os::EncodeAnsi(utf8_to_wstring(text)); }
std::string ansi_to_utf8(const char* text) { return text ? Os::EncodeUtf8(Os::DecodeAnsi(text)) : ""; }

}  // namespace VarneBased
