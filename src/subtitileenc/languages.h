// Language names, as profiles spell them, and the ISO 639-2 codes that containers carry.
#pragma once

#include <string>
#include <string_view>

namespace Quenta {

// A language with two codes gets the bibliographic one ("French" gives "fre"). An unknown name stands for itself.
std::string LanguageNameToCode(std::string_view name);

// An unknown code stands for itself.
std::string LanguageCodeToName(std::string_view code);

}  // namespace Quenta
