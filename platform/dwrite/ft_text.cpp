// DirectWrite's shared factory, text formats and text layout, on the faces
// and glyphs of ft_fonts.
#include <algorithm>
#include <cmath>
#include <cwchar>
#include <mutex>
#include <new>
#include <string>

#include "dwrite/ft_fonts.h"
#include "vx_com.h"
#include "vx_support.h"
#include "vx_text.h"

namespace vxdw {

namespace {

constexpr HRESULT kNoFont = VX_HR(0x88985002u);  // DWRITE_E_NOFONT
constexpr HRESULT kInsufficientBuffer = VX_HR(0x8007007Au);

class TextFormat final : public VxComObject<IDWriteTextFormat> {
 public:
  TextFormat(const WCHAR* family, DWRITE_FONT_WEIGHT weight, DWRITE_FONT_STYLE style, DWRITE_FONT_STRETCH stretch,
             float size, Font* font)
      : family_(family), weight_(weight), style_(style), stretch_(stretch), size_(size), font_(font) {}
  ~TextFormat() override { ReleaseFont(font_); }

  HRESULT STDMETHODCALLTYPE SetTextAlignment(DWRITE_TEXT_ALIGNMENT a) override {
    if (a < DWRITE_TEXT_ALIGNMENT_LEADING || a > DWRITE_TEXT_ALIGNMENT_JUSTIFIED) return E_INVALIDARG;
    alignment_ = a;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT a) override {
    if (a < DWRITE_PARAGRAPH_ALIGNMENT_NEAR || a > DWRITE_PARAGRAPH_ALIGNMENT_CENTER) return E_INVALIDARG;
    paragraph_ = a;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetWordWrapping(DWRITE_WORD_WRAPPING w) override {
    if (w != DWRITE_WORD_WRAPPING_WRAP && w != DWRITE_WORD_WRAPPING_NO_WRAP) return E_INVALIDARG;
    wrapping_ = w;
    return S_OK;
  }
  DWRITE_TEXT_ALIGNMENT STDMETHODCALLTYPE GetTextAlignment() override { return alignment_; }
  DWRITE_PARAGRAPH_ALIGNMENT STDMETHODCALLTYPE GetParagraphAlignment() override { return paragraph_; }
  DWRITE_WORD_WRAPPING STDMETHODCALLTYPE GetWordWrapping() override { return wrapping_; }
  UINT32 STDMETHODCALLTYPE GetFontFamilyNameLength() override { return static_cast<UINT32>(family_.size()); }
  HRESULT STDMETHODCALLTYPE GetFontFamilyName(WCHAR* name, UINT32 nameSize) override {
    if (!name) return E_INVALIDARG;
    if (nameSize < family_.size() + 1) {
      if (nameSize) name[0] = 0;
      return kInsufficientBuffer;
    }
    std::copy(family_.begin(), family_.end(), name);
    name[family_.size()] = 0;
    return S_OK;
  }
  DWRITE_FONT_WEIGHT STDMETHODCALLTYPE GetFontWeight() override { return weight_; }
  DWRITE_FONT_STYLE STDMETHODCALLTYPE GetFontStyle() override { return style_; }
  DWRITE_FONT_STRETCH STDMETHODCALLTYPE GetFontStretch() override { return stretch_; }
  FLOAT STDMETHODCALLTYPE GetFontSize() override { return size_; }

  Font* font() const { return font_; }

 private:
  std::wstring family_;
  DWRITE_FONT_WEIGHT weight_;
  DWRITE_FONT_STYLE style_;
  DWRITE_FONT_STRETCH stretch_;
  float size_;
  Font* font_;
  DWRITE_TEXT_ALIGNMENT alignment_ = DWRITE_TEXT_ALIGNMENT_LEADING;
  DWRITE_PARAGRAPH_ALIGNMENT paragraph_ = DWRITE_PARAGRAPH_ALIGNMENT_NEAR;
  DWRITE_WORD_WRAPPING wrapping_ = DWRITE_WORD_WRAPPING_WRAP;
};

class Factory final : public VxComObject<IDWriteFactory> {
 public:
  HRESULT STDMETHODCALLTYPE CreateTextFormat(const WCHAR* family, IDWriteFontCollection* /*collection*/,
                                             DWRITE_FONT_WEIGHT weight, DWRITE_FONT_STYLE style,
                                             DWRITE_FONT_STRETCH stretch, FLOAT size, const WCHAR* locale,
                                             IDWriteTextFormat** format) override {
    if (!format) return E_POINTER;
    *format = nullptr;
    if (!family || !(size > 0.0f) || size > 100000.0f) return E_INVALIDARG;
    if (weight < 1 || weight > 999 || style < DWRITE_FONT_STYLE_NORMAL || style > DWRITE_FONT_STYLE_ITALIC ||
        stretch < DWRITE_FONT_STRETCH_UNDEFINED || stretch > DWRITE_FONT_STRETCH_ULTRA_EXPANDED)
      return E_INVALIDARG;
    const std::string name = VxUtf32ToUtf8(family);
    std::string missing;
    Font* font = AcquireFont(FontRequest{name, weight, style, stretch, size, VxUtf32ToUtf8(locale)}, &missing);
    if (!font) {
      // Every format of the family meets the same lack: told once.
      if (!missing.empty()) VxReportOnce(("no font for " + name).c_str(), missing.c_str());
      return kNoFont;
    }
    *format = new (std::nothrow) TextFormat(family, weight, style, stretch, size, font);
    if (*format) return S_OK;
    ReleaseFont(font);
    return E_OUTOFMEMORY;
  }
};

}  // namespace

}  // namespace vxdw

HRESULT WINAPI DWriteCreateFactory(DWRITE_FACTORY_TYPE factoryType, REFIID iid, IUnknown** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  if (factoryType != DWRITE_FACTORY_TYPE_SHARED && factoryType != DWRITE_FACTORY_TYPE_ISOLATED) return E_INVALIDARG;
  auto* made = new (std::nothrow) vxdw::Factory;
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = made->QueryInterface(iid, reinterpret_cast<void**>(factory));
  made->Release();
  return hr;
}

namespace vxdw {
namespace {

bool IsSpace(WCHAR c) { return c == L' ' || c == 0x3000; }

bool IsCjk(WCHAR c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Marks a line does not begin with, and those it does not end with.
const wchar_t kNoLineStart[] =
    L"、。，．・：；？！ー）」』】〕〉》…‥ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮ,.:;?!)]}";
const wchar_t kNoLineEnd[] = L"（「『【〔〈《([{";

bool In(const wchar_t* marks, WCHAR c) { return c != 0 && std::wcschr(marks, c) != nullptr; }

bool BreakBefore(WCHAR previous, WCHAR c) {
  if (IsSpace(c)) return false;
  if (IsSpace(previous)) return true;
  if (In(kNoLineStart, c) || In(kNoLineEnd, previous)) return false;
  return IsCjk(previous) || IsCjk(c);
}

struct Line {
  UINT32 begin, end;  // the characters drawn
  UINT32 next;        // where the next line begins; past the text's length after the last
  float width;        // advance, trailing spaces left out
};

// The line from `begin`: to its newline or, where maxWidth is not negative
// and the line would run past it, to its last break that fits (between
// characters where none does, one at least on each line). Spaces at a break
// stay on the line, past its width.
Line NextLine(Font& font, const WCHAR* text, UINT32 length, UINT32 begin, float maxWidth) {
  float pen = 0.0f, inked = 0.0f;
  UINT32 lastBreak = 0;  // none: breaks fall after begin
  UINT32 i = begin;
  for (; i < length && text[i] != L'\n'; ++i) {
    const WCHAR c = text[i];
    if (c == L'\r') continue;
    const float advance = font.GlyphFor(static_cast<uint32_t>(c)).advance;
    if (i > begin && BreakBefore(text[i - 1], c)) lastBreak = i;
    if (maxWidth >= 0.0f && i > begin && !IsSpace(c) && pen + advance > maxWidth) {
      UINT32 end = lastBreak;
      if (end == 0) {
        end = i;
        while (end > begin + 1 && In(kNoLineStart, text[end])) --end;
      }
      Line line{begin, end, end, 0.0f};
      pen = 0.0f;
      for (UINT32 j = begin; j < end; ++j) {
        if (text[j] == L'\r') continue;
        pen += font.GlyphFor(static_cast<uint32_t>(text[j])).advance;
        if (!IsSpace(text[j])) line.width = pen;
      }
      while (line.next < length && (IsSpace(text[line.next]) || text[line.next] == L'\r')) ++line.next;
      if (line.next == length || text[line.next] == L'\n') ++line.next;
      return line;
    }
    pen += advance;
    if (!IsSpace(c)) inked = pen;
  }
  return Line{begin, i, i + 1, inked};
}

}  // namespace
}  // namespace vxdw

bool VxLayoutText(IDWriteTextFormat* format, const WCHAR* text, UINT32 length, const D2D1_RECT_F& layout,
                  std::vector<VxPlacedGlyph>& out) {
  auto* ours = dynamic_cast<vxdw::TextFormat*>(format);
  if (!ours) return false;
  if (!text || length == 0) return true;
  vxdw::Font& font = *ours->font();
  std::lock_guard<std::mutex> lock(vxdw::FontLock());

  // A width that is not a number fits nothing; an infinite one everything.
  const float maxWidth = ours->GetWordWrapping() == DWRITE_WORD_WRAPPING_WRAP
                             ? std::max(0.0f, layout.right - layout.left)
                             : -1.0f;
  float top = layout.top;
  const DWRITE_PARAGRAPH_ALIGNMENT paragraph = ours->GetParagraphAlignment();
  if (paragraph != DWRITE_PARAGRAPH_ALIGNMENT_NEAR) {
    UINT32 lines = 0;
    for (UINT32 at = 0; at <= length; at = vxdw::NextLine(font, text, length, at, maxWidth).next) ++lines;
    const float total = lines * font.lineHeight;
    top = paragraph == DWRITE_PARAGRAPH_ALIGNMENT_FAR ? layout.bottom - total
                                                      : 0.5f * (layout.top + layout.bottom - total);
  }
  const DWRITE_TEXT_ALIGNMENT alignment = ours->GetTextAlignment();
  UINT32 index = 0;
  for (UINT32 at = 0; at <= length; ++index) {
    const vxdw::Line line = vxdw::NextLine(font, text, length, at, maxWidth);
    float pen = layout.left;
    if (alignment == DWRITE_TEXT_ALIGNMENT_CENTER) pen = 0.5f * (layout.left + layout.right - line.width);
    else if (alignment == DWRITE_TEXT_ALIGNMENT_TRAILING) pen = layout.right - line.width;
    // Glyphs sit on whole pixels: their rasters are drawn one to one.
    const float baseline = std::round(top + index * font.lineHeight + font.ascender);
    for (UINT32 i = line.begin; i < line.end; ++i) {
      if (text[i] == L'\r') continue;
      const VxGlyph& g = font.GlyphFor(static_cast<uint32_t>(text[i]));
      if (g.box.width > 0) out.push_back(VxPlacedGlyph{std::round(pen), baseline, &g});
      pen += g.advance;
    }
    at = line.next;
  }
  return true;
}
