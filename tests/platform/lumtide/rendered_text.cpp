/*
 * Draws lines of text with FreeType and turns them into a picture of palette indices. Render sends
 * each line through a Typesetter, which gathers the coverage of the letters and of their outline
 * in two sparse layers. The layers are then merged into indices and cropped, and only the palette
 * brings in the style's colours, so they have no influence on the shapes. EditDistance stands
 * apart and compares two strings.
 */
#include "lumtide/rendered_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <sstream>
#include <stdexcept>

namespace Rendered {
namespace {

void Check(FT_Error error) {
  if (error) throw std::runtime_error("FreeType error " + std::to_string(error));
}

// Coverage from 0 to 255, by row and column.
using Layer = std::map<std::pair<int, int>, int>;

// Collects text around x = 0, so about half of the columns are negative, as are rows above the
// first baseline. Layers keyed by place allow that without knowing the size beforehand.
class Typesetter {
 public:
  explicit Typesetter(const Style& style) {
    Check(FT_Init_FreeType(&library_));
    Check(FT_New_Face(library_, (std::string(FONT_DIR "/") + style.face + ".ttf").c_str(), 0, &face_));
    Check(FT_Set_Pixel_Sizes(face_, 0, style.size));
    Check(FT_Stroker_New(library_, &stroker_));
    // FreeType takes the radius in 64ths of a pixel: an outline of 2 is 128.
    FT_Stroker_Set(stroker_, style.outline * 64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
  }

  ~Typesetter() {
    FT_Stroker_Done(stroker_);
    // Takes the face with it, so the face needs no call of its own. The stroker has to go first,
    // while the library still exists.
    FT_Done_FreeType(library_);
  }

  void DrawCentred(std::string_view line, int baseline) {
    int x = 0;
    // Adds up the advances as a negative number and halves it: 10 and 12 pixels give -22, so the
    // line starts at -11.
    for (const char c : line) x -= Load(c);
    x /= 2;
    for (const char c : line) {
      // The glyph has to be loaded again, because Draw takes whatever Load last left in the face.
      const int advance = Load(c);
      Draw(letters, x, baseline, false);
      Draw(outline, x, baseline, true);
      x += advance;
    }
  }

  Layer letters;
  Layer outline;

 private:
  // The advance, in pixels.
  int Load(char c) {
    // Embedded bitmaps are ruled out since only an outline can be stroked. Adding 32 rounds the
    // advance, given in 64ths, to the nearest pixel: 608 is 9.5 and becomes 10.
    Check(FT_Load_Char(face_, c, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT));
    return static_cast<int>((face_->glyph->advance.x + 32) / 64);
  }

  void Draw(Layer& layer, int x, int baseline, bool stroked) {
    FT_Glyph glyph = nullptr;
    Check(FT_Get_Glyph(face_->glyph, &glyph));
    // Takes the outer border only, so the shape covers the letter as well as the rim around it.
    // FreeType frees the old glyph here and in the next call, which leaves one to free at the end.
    if (stroked) Check(FT_Glyph_StrokeBorder(&glyph, stroker_, false, true));
    Check(FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, true));
    const FT_BitmapGlyphRec& drawn = *reinterpret_cast<FT_BitmapGlyph>(glyph);
    for (int row = 0; row < static_cast<int>(drawn.bitmap.rows); ++row) {
      for (int column = 0; column < static_cast<int>(drawn.bitmap.width); ++column) {
        // FreeType measures top upwards from the baseline, while rows count downwards. Where
        // neighbouring glyphs overlap, the greater coverage stays, so the empty corner of one box
        // does not erase another letter.
        int& coverage = layer[{baseline - drawn.top + row, x + drawn.left + column}];
        coverage = std::max<int>(coverage, drawn.bitmap.buffer[row * drawn.bitmap.pitch + column]);
      }
    }
    FT_Done_Glyph(glyph);
  }

  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  FT_Stroker stroker_ = nullptr;
};

uint32_t Mix(uint32_t from, uint32_t to, double share) {
  uint32_t mixed = 0;
  // Blends each of the four bytes by itself. Halfway from 16 to 235 is 125.5, which rounds to 126.
  for (int shift = 0; shift < 32; shift += 8) {
    mixed |= std::lround((from >> shift & 0xFF) * (1 - share) + (to >> shift & 0xFF) * share) << shift;
  }
  return mixed;
}

}  // namespace

std::vector<uint32_t> Bitmap::Colours() const {
  std::vector<uint32_t> colours;
  for (const uint8_t index : indices) colours.push_back(palette[index]);
  return colours;
}

Bitmap Render(std::string_view text, const Style& style) {
  Typesetter typesetter(style);
  std::istringstream lines{std::string(text)};
  int baseline = 0;
  // Baselines lie 1.25 times the size apart, rounded down: 37 pixels for size 30. An empty line
  // draws nothing but still takes its space.
  for (std::string line; std::getline(lines, line); baseline += style.size * 5 / 4) {
    typesetter.DrawCentred(line, baseline);
  }

  Layer indices;
  for (const auto& [place, coverage] : typesetter.outline) {
    // The outline is all or nothing, cut at half coverage. It must be entered before the letters,
    // which overwrite it.
    if (coverage >= 128) indices[place] = 1;
  }
  for (const auto& [place, coverage] : typesetter.letters) {
    // Rounds coverage to a shade. With three shades, 63 gives 0 and leaves the outline showing, 64
    // to 191 give 1, and 192 upwards give 2, stored as index 3.
    const int shade = (coverage * (style.shades - 1) + 127) / 255;
    if (shade > 0) indices[place] = 1 + shade;
  }

  // The map is sorted by row and then column, so its ends give the top and bottom, but the columns
  // need a search. The text must leave at least one pixel, or there is nothing to point at.
  const auto [leftmost, rightmost] = std::minmax_element(
      indices.begin(), indices.end(), [](const auto& a, const auto& b) { return a.first.second < b.first.second; });
  const int left = leftmost->first.second;
  const int top = indices.begin()->first.first;
  Bitmap bitmap{.width = rightmost->first.second - left + 1, .height = indices.rbegin()->first.first - top + 1};
  bitmap.indices.resize(bitmap.width * bitmap.height);
  for (const auto& [place, index] : indices) {
    bitmap.indices[(place.first - top) * bitmap.width + place.second - left] = index;
  }

  bitmap.palette.assign(256, style.groundColour);
  // Entry 1 is the pure outline colour and entry `shades` the pure letter colour, so at least two
  // shades are needed for the division. The remaining entries keep the ground colour.
  for (int shade = 0; shade < style.shades; ++shade) {
    bitmap.palette[1 + shade] = Mix(style.outlineColour, style.letterColour, shade / (style.shades - 1.0));
  }
  return bitmap;
}

size_t EditDistance(std::string_view a, std::string_view b) {
  // One row of the usual table: row[i] is the distance from the part of a read so far to the first
  // i characters of b. The value about to be overwritten is kept in diagonal for the next column.
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), 0);
  for (const char c : a) {
    size_t diagonal = row[0]++;
    for (size_t i = 1; i < row.size(); ++i) {
      const size_t replaced = diagonal + (c != b[i - 1]);
      diagonal = row[i];
      row[i] = std::min({replaced, row[i] + 1, row[i - 1] + 1});
    }
  }
  return row.back();
}

}  // namespace Rendered
