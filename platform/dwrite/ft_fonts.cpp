// Face matching on fontconfig; faces, sizes, metrics and rasters on FreeType.
#include "dwrite/ft_fonts.h"

#include <fontconfig/fontconfig.h>
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <tuple>
#include <utility>

#include "testing/vx_testing.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vxdw {

// One font file's face, shared by all its sizes.
struct Face {
  FT_Face face = nullptr;
  std::pair<std::string, int> key;  // file, index in it
  int sizes = 0;
};

namespace {

using FontKey = std::tuple<std::string, int, long, bool>;  // file, index, 26.6 pixel size, emboldened

struct Library {
  FT_Library ft = nullptr;
  bool ready = false;
  std::map<std::pair<std::string, int>, std::unique_ptr<Face>> faces;
  std::map<FontKey, std::unique_ptr<Font>> fonts;
  uint64_t nextGlyphId = 1;
  uint64_t pixelsRasterised = 0;
  int refusals = 0;  // rasters the tests have refused ahead

  Library() {
#if defined(__SANITIZE_ADDRESS__)
    // fontconfig leaks a pattern of its own while it parses its configuration;
    // only what FcInit allocates goes unchecked, not what we later ask of it.
    __lsan_disable();
#endif
    const bool configured = FcInit();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    ready = configured && FT_Init_FreeType(&ft) == 0;
  }
};

// Under FontLock().
Library& Lib() {
  static Library* lib = new Library;  // lives to the end, as formats may
  return *lib;
}

int FcWidthOf(int stretch) {
  switch (stretch) {
    case DWRITE_FONT_STRETCH_ULTRA_CONDENSED: return FC_WIDTH_ULTRACONDENSED;
    case DWRITE_FONT_STRETCH_EXTRA_CONDENSED: return FC_WIDTH_EXTRACONDENSED;
    case DWRITE_FONT_STRETCH_CONDENSED: return FC_WIDTH_CONDENSED;
    case DWRITE_FONT_STRETCH_SEMI_CONDENSED: return FC_WIDTH_SEMICONDENSED;
    case DWRITE_FONT_STRETCH_SEMI_EXPANDED: return FC_WIDTH_SEMIEXPANDED;
    case DWRITE_FONT_STRETCH_EXPANDED: return FC_WIDTH_EXPANDED;
    case DWRITE_FONT_STRETCH_EXTRA_EXPANDED: return FC_WIDTH_EXTRAEXPANDED;
    case DWRITE_FONT_STRETCH_ULTRA_EXPANDED: return FC_WIDTH_ULTRAEXPANDED;
    default: return FC_WIDTH_NORMAL;
  }
}

// Loads the glyph's outline into its face's slot, at its font's size,
// emboldened where the font is. False where there is no outline to draw.
bool LoadOutline(const Font& font, FT_UInt index) {
  FT_Face face = font.face->face;
  if (FT_Activate_Size(font.size) != 0 ||
      FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    return false;
  }
  if (font.embolden) FT_GlyphSlot_Embolden(face->glyph);
  return true;
}

// Under FontLock(). Zeroes coverage first: the rasteriser only adds what it covers.
bool RenderPart(const VxGlyph& glyph, float scale, int left, int top, int width, int height, uint8_t* coverage) {
  std::memset(coverage, 0, static_cast<size_t>(width) * height);
  Library& lib = Lib();
  if (lib.refusals > 0) {
    --lib.refusals;
    return false;
  }
  if (!LoadOutline(*glyph.font, glyph.index)) return false;
  FT_Outline* outline = &glyph.font->face->face->glyph->outline;
  if (scale != 1.0f) {
    const FT_Fixed s = static_cast<FT_Fixed>(std::lround(scale * 65536.0f));
    FT_Matrix m{s, 0, 0, s};
    FT_Outline_Transform(outline, &m);
  }
  // The part's bottom-left corner to the bitmap's origin (FreeType's y is up).
  FT_Outline_Translate(outline, -static_cast<FT_Pos>(left) * 64, (static_cast<FT_Pos>(top) + height) * 64);
  FT_Bitmap bitmap;
  FT_Bitmap_Init(&bitmap);
  bitmap.width = static_cast<unsigned>(width);
  bitmap.rows = static_cast<unsigned>(height);
  bitmap.pitch = width;
  bitmap.buffer = coverage;
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  bitmap.num_grays = 256;
  lib.pixelsRasterised += static_cast<uint64_t>(width) * height;
  return FT_Outline_Get_Bitmap(lib.ft, outline, &bitmap) == 0;
}

}  // namespace

std::mutex& FontLock() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

const VxGlyph& Font::GlyphFor(uint32_t codePoint) {
  auto known = indices.find(codePoint);
  FT_UInt index;
  if (known != indices.end()) {
    index = known->second;
  } else {
    index = FT_Get_Char_Index(face->face, codePoint);
    indices.emplace(codePoint, index);
  }
  auto cached = glyphs.find(index);
  if (cached != glyphs.end()) return cached->second;
  VxGlyph& g = glyphs[index];
  g.font = this;
  g.index = index;
  g.bitmap = VxGlyphBitmap{Lib().nextGlyphId++, {0, 0, 0, 0}, nullptr};
  if (!LoadOutline(*this, index)) return g;
  const FT_GlyphSlot slot = face->face->glyph;
  g.advance = static_cast<float>(slot->linearHoriAdvance) / 65536.0f;
  // Emboldening widens each glyph by about a 24th of the em.
  if (embolden) g.advance += static_cast<float>(slot->face->size->metrics.x_ppem) / 24.0f;
  // The raster covers the outline's control box, out to whole pixels.
  FT_BBox cbox;
  FT_Outline_Get_CBox(&slot->outline, &cbox);
  const FT_Pos left = cbox.xMin >> 6, right = (cbox.xMax + 63) >> 6;
  const FT_Pos top = (cbox.yMax + 63) >> 6, bottom = cbox.yMin >> 6;
  if (right > left && top > bottom && right - left < INT32_MAX && top - bottom < INT32_MAX) {
    g.box = VxGlyphBox{static_cast<int>(left), static_cast<int>(-top), static_cast<int>(right - left),
                       static_cast<int>(top - bottom)};
  }
  g.bitmap.box = g.box;
  return g;
}

Font* AcquireFont(const FontRequest& request, std::string* missing) {
  std::lock_guard<std::mutex> lock(FontLock());
  Library& lib = Lib();
  if (!lib.ready) {
    *missing = "fontconfig or FreeType did not start";
    return nullptr;
  }
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return nullptr;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.family.c_str()));
  FcPatternAddString(pattern, FC_LANG,
                     reinterpret_cast<const FcChar8*>(request.locale.empty() ? "ja" : request.locale.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(request.weight));
  FcPatternAddInteger(pattern, FC_SLANT,
                      request.style == DWRITE_FONT_STYLE_ITALIC    ? FC_SLANT_ITALIC
                      : request.style == DWRITE_FONT_STYLE_OBLIQUE ? FC_SLANT_OBLIQUE
                                                                   : FC_SLANT_ROMAN);
  FcPatternAddInteger(pattern, FC_WIDTH, FcWidthOf(request.stretch));
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  // fontconfig falls back to any face it has; none means none is installed.
  const char* kNoneInstalled =
      "no font found, neither this family nor any other (install a CJK font such as fonts-noto-cjk)";
  if (!match) {
    *missing = kNoneInstalled;
    return nullptr;
  }
  FcChar8* file = nullptr;
  int index = 0, faceWeight = FC_WEIGHT_REGULAR;
  std::string path;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) path = reinterpret_cast<char*>(file);
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  FcPatternGetInteger(match, FC_WEIGHT, 0, &faceWeight);
  FcPatternDestroy(match);
  if (path.empty()) {
    *missing = kNoneInstalled;
    return nullptr;
  }

  // A bold request met by a regular face is emboldened, as DirectWrite simulates.
  const bool embolden = request.weight >= DWRITE_FONT_WEIGHT_SEMI_BOLD && faceWeight < FC_WEIGHT_DEMIBOLD;
  const long size64 = std::lround(request.size * 64.0f);
  const FontKey key{path, index, size64, embolden};
  if (auto found = lib.fonts.find(key); found != lib.fonts.end()) {
    ++found->second->users;
    return found->second.get();
  }

  std::unique_ptr<Face>& face = lib.faces[{path, index}];
  if (!face) {
    face = std::make_unique<Face>();
    face->key = {path, index};
    if (FT_New_Face(lib.ft, path.c_str(), index, &face->face) != 0) {
      lib.faces.erase({path, index});
      *missing = "FreeType cannot use " + path;
      return nullptr;
    }
  }
  FT_Size size = nullptr;
  if (FT_New_Size(face->face, &size) != 0 || FT_Activate_Size(size) != 0 ||
      FT_Set_Char_Size(face->face, 0, size64, 72, 72) != 0) {
    if (size) FT_Done_Size(size);
    if (face->sizes == 0) {
      FT_Done_Face(face->face);
      lib.faces.erase({path, index});
    }
    *missing = "FreeType cannot use " + path;
    return nullptr;
  }
  ++face->sizes;
  auto font = std::make_unique<Font>();
  font->face = face.get();
  font->size = size;
  font->size64 = size64;
  font->embolden = embolden;
  font->users = 1;
  FT_Face ft = face->face;
  const float scale = request.size / static_cast<float>(ft->units_per_EM ? ft->units_per_EM : 1000);
  font->ascender = ft->ascender * scale;
  // FreeType's height is ascender - descender + line gap.
  font->lineHeight = ft->height * scale;
  if (font->lineHeight <= 0.0f) font->lineHeight = (ft->ascender - ft->descender) * scale;
  Font* raw = font.get();
  lib.fonts.emplace(key, std::move(font));
  return raw;
}

void ReleaseFont(Font* font) {
  if (!font) return;
  std::lock_guard<std::mutex> lock(FontLock());
  if (--font->users > 0) return;
  Library& lib = Lib();
  Face* face = font->face;
  FT_Done_Size(font->size);
  lib.fonts.erase(FontKey{face->key.first, face->key.second, font->size64, font->embolden});
  if (--face->sizes == 0) {
    FT_Done_Face(face->face);
    lib.faces.erase(face->key);
  }
}

}  // namespace vxdw

VxGlyphBox VxGlyphBounds(const VxGlyph* glyph) { return glyph ? glyph->box : VxGlyphBox{0, 0, 0, 0}; }

const VxGlyphBitmap* VxGlyphRaster(const VxGlyph* glyph) {
  if (!glyph) return nullptr;
  std::lock_guard<std::mutex> lock(vxdw::FontLock());
  auto& g = const_cast<VxGlyph&>(*glyph);
  const VxGlyphBox& b = g.box;
  // A raster that fails is tried again at the next draw.
  if (!g.bitmap.coverage && b.width > 0 && b.width <= kVxKeptGlyphSide && b.height <= kVxKeptGlyphSide) {
    try {
      g.pixels.resize(static_cast<size_t>(b.width) * b.height);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    if (vxdw::RenderPart(g, 1.0f, b.left, b.top, b.width, b.height, g.pixels.data())) {
      g.bitmap.coverage = g.pixels.data();
    } else {
      std::vector<uint8_t>().swap(g.pixels);
    }
  }
  return g.bitmap.coverage ? &g.bitmap : nullptr;
}

bool VxRenderGlyphPart(const VxGlyph* glyph, float scale, int left, int top, int width, int height,
                       uint8_t* coverage) {
  if (!glyph || !(scale > 0.0f && scale <= 1.0f) || width <= 0 || height <= 0) return false;
  std::lock_guard<std::mutex> lock(vxdw::FontLock());
  return vxdw::RenderPart(*glyph, scale, left, top, width, height, coverage);
}

namespace vxtest {

void RefuseGlyphRasters(int count) {
  std::lock_guard<std::mutex> lock(vxdw::FontLock());
  vxdw::Lib().refusals = count;
}

TextHeld TextLayerHeld() {
  std::lock_guard<std::mutex> lock(vxdw::FontLock());
  const vxdw::Library& lib = vxdw::Lib();
  TextHeld held{static_cast<int>(lib.faces.size()), static_cast<int>(lib.fonts.size()), 0, 0, lib.pixelsRasterised};
  for (const auto& font : lib.fonts) {
    held.glyphs += font.second->glyphs.size();
    for (const auto& g : font.second->glyphs) held.rasterBytes += g.second.pixels.size();
  }
  return held;
}

}  // namespace vxtest
