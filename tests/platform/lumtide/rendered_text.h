// Dialogue drawn the way subtitle authoring tools draw it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Rendered {

constexpr uint32_t AYCbCr(uint32_t alpha, uint32_t y, uint32_t cb = 128, uint32_t cr = 128) {
  return alpha << 24 | y << 16 | cb << 8 | cr;
}

inline constexpr const char* kSans = "DejaVuSans";
inline constexpr const char* kBold = "DejaVuSans-Bold";
inline constexpr const char* kSerif = "DejaVuSerif";

struct Style {
  const char* face = kSans;
  int size = 30;    // pixels to the em
  int outline = 2;  // pixels
  int shades = 3;   // from the outline's colour to the letters': 3 as on a DVD, up to 16 as on a Blu-ray disc
  uint32_t letterColour = AYCbCr(255, 235);
  uint32_t outlineColour = AYCbCr(255, 16);
  uint32_t groundColour = AYCbCr(0, 16);
};

// Index 0 is the ground, 1 the outline and `shades` the letters.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> indices;
  std::vector<uint32_t> palette;  // 256 entries

  std::vector<uint32_t> Colours() const;
};

// Centred lines of ASCII with LF between them, cropped to the outline.
Bitmap Render(std::string_view text, const Style& style = {});

// The characters to insert, delete or replace to get from one text to the other.
size_t EditDistance(std::string_view a, std::string_view b);

}  // namespace Rendered
