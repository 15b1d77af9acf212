// Contract between text formats (platform/dwrite, FreeType) and text drawing
// (platform/d2d): DirectWrite lays text out into positioned glyphs, Direct2D
// asks for the rasters of those it will show and composites them.
#pragma once
#include <d2d1.h>
#include <dwrite.h>

#include <cstdint>
#include <vector>

// One glyph of one face at one size. It lives as long as a text format of
// that face and size does: a drawing that keeps glyphs keeps their format.
struct VxGlyph;

// Where a glyph's raster lies, in whole pixels from the glyph's origin on
// the baseline, y down. Empty (0 x 0) for a glyph with no ink.
struct VxGlyphBox {
  int left, top, width, height;
};

// A glyph's whole raster, coverage 0..255, kept with its glyph.
struct VxGlyphBitmap {
  uint64_t id;  // unique in the process, never reused
  VxGlyphBox box;
  const uint8_t* coverage;  // box.width * box.height bytes, rows top to bottom
};

struct VxPlacedGlyph {
  float x;  // the glyph's origin, on whole target pixels
  float y;
  const VxGlyph* glyph;
};

// Lays text out as DrawText does: lines split at '\n' and, under
// DWRITE_WORD_WRAPPING_WRAP, wherever a line would run past the layout
// rectangle's width (after a space, or between Chinese or Japanese
// characters; between any two characters where a line has no such break);
// each line aligned across that width by the format's alignment, the first
// line's top at the rectangle's top, no clipping, line height from the
// font's metrics. Glyphs with no ink are left out. Rasterises nothing.
// Appends to out (which the caller reuses: no allocation once warm).
// Returns false when format is not one of ours.
bool VxLayoutText(IDWriteTextFormat* format, const WCHAR* text, UINT32 length, const D2D1_RECT_F& layout,
                  std::vector<VxPlacedGlyph>& out);

VxGlyphBox VxGlyphBounds(const VxGlyph* glyph);

// Glyphs whose raster is larger than this on a side are never kept whole:
// they are drawn from parts (VxRenderGlyphPart).
constexpr int kVxKeptGlyphSide = 512;

// The glyph's whole raster, made on first use. Null for a glyph with no
// ink, one past kVxKeptGlyphSide, or one that could not be rasterised.
const VxGlyphBitmap* VxGlyphRaster(const VxGlyph* glyph);

// Rasterises the pixels [left, left + width) x [top, top + height) of the
// glyph drawn `scale` (at most 1) times its size, in pixels from its origin
// as VxGlyphBox counts them, into coverage (width * height bytes). At scale
// 1 they are exactly those of the whole raster. False when it cannot be done.
bool VxRenderGlyphPart(const VxGlyph* glyph, float scale, int left, int top, int width, int height,
                       uint8_t* coverage);
