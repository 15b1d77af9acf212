// Faces, sizes and glyphs on FreeType, shared by the text formats: one face
// per font file, one size per format size, each glyph kept with its size.
// A size, with its glyphs, goes when the last format using it is released,
// and a face with its last size.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "vx_text.h"

namespace vxdw {
struct Font;
}

struct VxGlyph {
  vxdw::Font* font = nullptr;
  FT_UInt index = 0;
  float advance = 0.0f;  // pixels
  VxGlyphBox box{0, 0, 0, 0};
  VxGlyphBitmap bitmap{0, {0, 0, 0, 0}, nullptr};
  std::vector<uint8_t> pixels;
};

namespace vxdw {

struct Face;

// One face at one pixel size.
struct Font {
  Face* face;
  FT_Size size;
  long size64;
  bool embolden;
  float ascender;  // pixels above the baseline
  float lineHeight;
  int users;  // text formats
  std::unordered_map<uint32_t, FT_UInt> indices;  // code point -> glyph index
  std::unordered_map<FT_UInt, VxGlyph> glyphs;    // node-based: addresses stay put

  // Loads the glyph's metrics on first use; its raster waits until asked for.
  // Under FontLock().
  const VxGlyph& GlyphFor(uint32_t codePoint);
};

// Guards every face, size and glyph.
std::mutex& FontLock();

struct FontRequest {
  std::string family;  // UTF-8
  int weight;          // DWRITE_FONT_WEIGHT
  int style;           // DWRITE_FONT_STYLE
  int stretch;         // DWRITE_FONT_STRETCH
  float size;          // pixels
  std::string locale;  // empty: Japanese
};

// The installed face closest to the request, at its size, with one more
// user. A family that is not installed falls back, through fontconfig's own
// weak sans-serif default, to a face covering the locale's language. Null,
// with *missing saying what was missing, when there is no face to be had.
Font* AcquireFont(const FontRequest& request, std::string* missing);
// One user fewer; the last one takes the size, and its glyphs, with it.
void ReleaseFont(Font* font);

}  // namespace vxdw
