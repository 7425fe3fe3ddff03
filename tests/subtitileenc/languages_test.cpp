/*
 * Pins how language names, codes and the OCR engine's own codes map to one another, including what
 * unknown input gives.
 */
#include "subtitileenc/languages.h"

#include <gtest/gtest.h>

#include "subtitileenc/ocr_engine.h"

namespace {

using namespace Quenta;

TEST(Languages, NamesCodesAndEngineLanguages) {
  const struct {
    const char* name;
    const char* code;
    const char* engine;
  } cases[] = {
      {"English", "eng", "eng"}, {"French", "fre", "fra"},      {"Deutsch", "ger", "deu"},
      {"Greek", "ell", "ell"},   {"Chinese", "chi", "chi_sim"}, {"Not Specified", " ", " "},
      {"Kinyarwanda", "rw", ""}, {"undetermined", "und", ""},   {"english", "english", ""},
  };
  // An unknown name such as english serves as its own code and has no engine language.
  for (const auto& [name, code, engine] : cases) {
    EXPECT_EQ(LanguageNameToCode(name), code);
    EXPECT_EQ(LanguageCodeToName(code), name);
    EXPECT_EQ(LanguageToOcrLanguage(code), engine);
  }
  // A second code for French, outside the table because the name leads back to fre.
  EXPECT_EQ(LanguageCodeToName("fra"), "French");
}

TEST(Languages, TheEmptyCodeHasANameThatDoesNotLeadBack) {
  EXPECT_EQ(LanguageCodeToName(""), "???");
  EXPECT_EQ(LanguageNameToCode("???"), "???");
  EXPECT_EQ(LanguageToOcrLanguage(""), "???");
}

}  // namespace
