// DirectWrite on fontconfig and FreeType: face fallback, format state and layout.
#include <d2d1.h>
#include <dwrite.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "vx_testing.h"
#include "vx_text.h"

namespace {

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                  reinterpret_cast<IUnknown**>(&factory_)),
              S_OK);
  }
  void TearDown() override {
    for (IDWriteTextFormat* f : formats_) f->Release();
    factory_->Release();
  }
  IDWriteTextFormat* Format(const wchar_t* family, DWRITE_FONT_WEIGHT weight, DWRITE_FONT_STRETCH stretch,
                            float size) {
    IDWriteTextFormat* f = nullptr;
    EXPECT_EQ(factory_->CreateTextFormat(family, nullptr, weight, DWRITE_FONT_STYLE_NORMAL, stretch, size, L"", &f),
              S_OK);
    if (f) formats_.push_back(f);
    return f;
  }

  struct Box {
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
  };
  static Box Bounds(const std::vector<VxPlacedGlyph>& glyphs) {
    Box b;
    for (const VxPlacedGlyph& g : glyphs) {
      const VxGlyphBox box = VxGlyphBounds(g.glyph);
      b.left = std::min(b.left, g.x + box.left);
      b.top = std::min(b.top, g.y + box.top);
      b.right = std::max(b.right, g.x + box.left + box.width);
      b.bottom = std::max(b.bottom, g.y + box.top + box.height);
    }
    return b;
  }

  IDWriteFactory* factory_ = nullptr;
  std::vector<IDWriteTextFormat*> formats_;
};

TEST_F(TextTest, FormatKeepsItsSettingsAndName) {
  IDWriteTextFormat* f = Format(L"メイリオ", DWRITE_FONT_WEIGHT_BLACK, DWRITE_FONT_STRETCH_EXTRA_EXPANDED, 56.0f);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetFontWeight(), DWRITE_FONT_WEIGHT_BLACK);
  EXPECT_EQ(f->GetFontStretch(), DWRITE_FONT_STRETCH_EXTRA_EXPANDED);
  EXPECT_EQ(f->GetFontSize(), 56.0f);
  EXPECT_EQ(f->GetTextAlignment(), DWRITE_TEXT_ALIGNMENT_LEADING);
  EXPECT_EQ(f->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER), S_OK);
  EXPECT_EQ(f->SetTextAlignment(static_cast<DWRITE_TEXT_ALIGNMENT>(9)), E_INVALIDARG);
  EXPECT_EQ(f->GetTextAlignment(), DWRITE_TEXT_ALIGNMENT_CENTER);
  ASSERT_EQ(f->GetFontFamilyNameLength(), 4u);
  WCHAR name[5];
  EXPECT_EQ(f->GetFontFamilyName(name, 5), S_OK);
  EXPECT_EQ(std::wstring(name), L"メイリオ");
  EXPECT_TRUE(FAILED(f->GetFontFamilyName(name, 4)));

  IDWriteTextFormat* bad = reinterpret_cast<IDWriteTextFormat*>(1);
  EXPECT_EQ(factory_->CreateTextFormat(L"x", nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                       DWRITE_FONT_STRETCH_NORMAL, 0.0f, L"", &bad),
            E_INVALIDARG);
  EXPECT_EQ(bad, nullptr);
}

TEST_F(TextTest, MissingFamilyFallsBackToAJapaneseFace) {
  // Neither family is installed here; both must still render kana and kanji,
  // which the not-defined glyph (shared by all unmapped characters) would not.
  for (const wchar_t* family : {L"メイリオ", L"No Such Family 12345"}) {
    IDWriteTextFormat* f = Format(family, DWRITE_FONT_WEIGHT_BOLD, DWRITE_FONT_STRETCH_NORMAL, 16.0f);
    ASSERT_NE(f, nullptr);
    std::vector<VxPlacedGlyph> glyphs;
    const wchar_t text[] = L"あ敵\U0010FFFD";
    ASSERT_TRUE(VxLayoutText(f, text, 3, D2D1::RectF(0, 0, 300, 20), glyphs));
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_NE(glyphs[0].glyph, glyphs[2].glyph);
    EXPECT_NE(glyphs[1].glyph, glyphs[2].glyph);
    EXPECT_NE(glyphs[0].glyph, glyphs[1].glyph);
    const VxGlyphBitmap* raster = VxGlyphRaster(glyphs[0].glyph);
    ASSERT_NE(raster, nullptr);
    int lit = 0;
    for (int i = 0; i < raster->box.width * raster->box.height; ++i) lit += raster->coverage[i] > 128;
    EXPECT_GT(lit, 10);
  }
}

TEST_F(TextTest, LinesAreAlignedAcrossTheRectangleAndStackedDownFromItsTop) {
  IDWriteTextFormat* f = Format(L"メイリオ", DWRITE_FONT_WEIGHT_BLACK, DWRITE_FONT_STRETCH_EXTRA_EXPANDED, 56.0f);
  ASSERT_NE(f, nullptr);
  const D2D1_RECT_F rect = D2D1::RectF(0, 280, 600, 300);
  const std::wstring text = L"ミストラーク\nのV-KITE ZA-157が\n敵対抗勢力圏内突破！";
  const DWRITE_TEXT_ALIGNMENT alignments[] = {DWRITE_TEXT_ALIGNMENT_LEADING, DWRITE_TEXT_ALIGNMENT_CENTER,
                                              DWRITE_TEXT_ALIGNMENT_TRAILING};
  float firstLeft[3][3];  // [alignment][line]: where the line's first glyph lands
  std::vector<VxPlacedGlyph> glyphs;
  for (int a = 0; a < 3; ++a) {
    SCOPED_TRACE(a);
    f->SetTextAlignment(alignments[a]);
    glyphs.clear();
    ASSERT_TRUE(VxLayoutText(f, text.c_str(), static_cast<UINT32>(text.size()), rect, glyphs));
    // Split the glyphs by line: the layout emits them in text order.
    std::vector<std::vector<VxPlacedGlyph>> lines(1);
    size_t next = 0;
    for (wchar_t ch : text) {
      if (ch == L'\n') {
        lines.emplace_back();
        continue;
      }
      if (ch == L' ') continue;  // a space has no raster
      ASSERT_LT(next, glyphs.size());
      lines.back().push_back(glyphs[next++]);
    }
    EXPECT_EQ(next, glyphs.size());
    ASSERT_EQ(lines.size(), 3u);
    float previousTop = -1e9f;
    for (int l = 0; l < 3; ++l) {
      Box b = Bounds(lines[l]);
      EXPECT_GT(b.top, previousTop + 40.0f);  // each line lower by about a line height
      previousTop = b.top;
      EXPECT_GE(b.left, 0.0f);
      EXPECT_LE(b.right, 600.0f);
      firstLeft[a][l] = lines[l][0].x + VxGlyphBounds(lines[l][0].glyph).left;
    }
    Box all = Bounds(glyphs);
    EXPECT_GE(all.top, 280.0f);  // the first line starts at the rectangle's top
    EXPECT_LT(all.top, 280.0f + 20.0f);
    EXPECT_GT(all.bottom, 300.0f + 56.0f * 2);  // and the text runs on below it, unclipped
    EXPECT_LT(all.bottom, 280.0f + 56.0f * 1.6f * 3);
  }
  for (int l = 0; l < 3; ++l) {
    SCOPED_TRACE(l);
    // Leading starts at the left edge; centring moves a line by half of what trailing does.
    EXPECT_LT(firstLeft[0][l], 8.0f);
    float slack = firstLeft[2][l] - firstLeft[0][l];
    EXPECT_GT(slack, 0.0f);
    EXPECT_NEAR(firstLeft[1][l] - firstLeft[0][l], slack / 2, 1.0f);
  }
  // The longest line is the first to need all 600 pixels: leading and trailing differ most there.
  EXPECT_LT(firstLeft[2][2] - firstLeft[0][2], firstLeft[2][0] - firstLeft[0][0]);
}

TEST_F(TextTest, GlyphsAreCachedAndWarmLayoutAllocatesNothing) {
  IDWriteTextFormat* f = Format(L"メイリオ", DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STRETCH_NORMAL, 24.0f);
  ASSERT_NE(f, nullptr);
  const wchar_t* text = L"企画・制作\nGAME CLEAR";
  std::vector<VxPlacedGlyph> first, again;
  again.reserve(64);
  ASSERT_TRUE(VxLayoutText(f, text, static_cast<UINT32>(wcslen(text)), D2D1::RectF(0, 0, 600, 20), first));
  uint64_t before = support::AllocationsSoFar();
  ASSERT_TRUE(VxLayoutText(f, text, static_cast<UINT32>(wcslen(text)), D2D1::RectF(0, 0, 600, 20), again));
  EXPECT_EQ(support::AllocationsSoFar() - before, 0u);
  ASSERT_EQ(first.size(), again.size());
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].glyph, again[i].glyph);
  // Another format with the same face and size shares the cache.
  IDWriteTextFormat* same = Format(L"メイリオ", DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STRETCH_NORMAL, 24.0f);
  again.clear();
  ASSERT_TRUE(VxLayoutText(same, text, 1, D2D1::RectF(0, 0, 600, 20), again));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].glyph, first[0].glyph);
  // A format that is not ours is refused.
  EXPECT_FALSE(VxLayoutText(nullptr, text, 1, D2D1::RectF(0, 0, 1, 1), again));
}

// Under WRAP a line that would run past the rectangle breaks after a space
// or between Japanese characters, though not before a closing mark; a word
// wider than the rectangle breaks where it must. NO_WRAP keeps each line whole.
TEST_F(TextTest, WrappingBreaksLinesToTheRectangle) {
  IDWriteTextFormat* f = Format(L"メイリオ", DWRITE_FONT_WEIGHT_BLACK, DWRITE_FONT_STRETCH_EXTRA_EXPANDED, 56.0f);
  ASSERT_NE(f, nullptr);
  struct Case {
    const wchar_t* text;
    float width;
    DWRITE_WORD_WRAPPING wrapping;
    std::vector<std::wstring> lines;  // without their spaces; empty: only the count is checked
    int lineCount;
  } cases[] = {
      {L"GAME CLEAR OVER ALL GAME CLEAR OVER ALL", 300, DWRITE_WORD_WRAPPING_WRAP,
       {L"GAME", L"CLEAR", L"OVERALL", L"GAME", L"CLEAR", L"OVERALL"}, 6},
      {L"GAME CLEAR OVER ALL GAME CLEAR OVER ALL", 300, DWRITE_WORD_WRAPPING_NO_WRAP, {}, 1},
      {L"敵帝国軍戦闘機を全滅！", 5 * 56 + 20, DWRITE_WORD_WRAPPING_WRAP, {L"敵帝国軍戦", L"闘機を全", L"滅！"}, 3},
      {L"GAMECLEAR", 100, DWRITE_WORD_WRAPPING_WRAP, {}, 5},
      {L"ミストラーク\nのV-KITE ZA-157が\n敵対抗勢力圏内突破！", 600, DWRITE_WORD_WRAPPING_WRAP,
       {L"ミストラーク", L"のV-KITEZA-157が", L"敵対抗勢力圏内突破！"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " " << c.wrapping);
    f->SetWordWrapping(c.wrapping);
    std::vector<VxPlacedGlyph> glyphs;
    const std::wstring text = c.text;
    ASSERT_TRUE(VxLayoutText(f, text.c_str(), static_cast<UINT32>(text.size()), D2D1::RectF(0, 0, c.width, 10),
                             glyphs));
    // Lines by their baselines; glyphs (spaces have none) named by their characters, in order.
    std::vector<float> baselines;
    std::vector<std::wstring> lines;
    std::wstring inked;
    for (wchar_t ch : text)
      if (ch != L' ' && ch != L'\n') inked += ch;
    ASSERT_EQ(glyphs.size(), inked.size());
    for (size_t i = 0; i < glyphs.size(); ++i) {
      if (baselines.empty() || glyphs[i].y != baselines.back()) {
        baselines.push_back(glyphs[i].y);
        lines.emplace_back();
      }
      lines.back() += inked[i];
    }
    EXPECT_EQ(static_cast<int>(lines.size()), c.lineCount);
    if (!c.lines.empty()) {
      EXPECT_EQ(lines, c.lines);
    }
    const Box b = Bounds(glyphs);
    if (c.wrapping == DWRITE_WORD_WRAPPING_WRAP) {
      EXPECT_LE(b.right, c.width + 8.0f);  // ink may pass the advance by its side bearing
    } else {
      EXPECT_GT(b.right, 2 * c.width);
    }
  }
  f->SetWordWrapping(DWRITE_WORD_WRAPPING_WRAP);
}

// Formats at many sizes, each used and released: one face per font file,
// and what a size held goes with its last format. A part of a glyph is
// exactly the pixels of its whole raster.
TEST_F(TextTest, ReleasedFormatsGiveBackTheirSizesAndGlyphs) {
  IDWriteTextFormat* kept = Format(L"メイリオ", DWRITE_FONT_WEIGHT_BOLD, DWRITE_FONT_STRETCH_NORMAL, 20.0f);
  ASSERT_NE(kept, nullptr);
  const wchar_t text[] = L"企画・制作 GAME";
  std::vector<VxPlacedGlyph> glyphs;
  ASSERT_TRUE(VxLayoutText(kept, text, 10, D2D1::RectF(0, 0, 600, 20), glyphs));
  for (const VxPlacedGlyph& g : glyphs) ASSERT_NE(VxGlyphRaster(g.glyph), nullptr);
  const vxtest::TextHeld base = vxtest::TextLayerHeld();
  for (int i = 1; i <= 300; ++i) {
    IDWriteTextFormat* f = nullptr;
    ASSERT_EQ(factory_->CreateTextFormat(L"メイリオ", nullptr, DWRITE_FONT_WEIGHT_BOLD, DWRITE_FONT_STYLE_NORMAL,
                                         DWRITE_FONT_STRETCH_NORMAL, 20.0f + i / 64.0f, L"", &f),
              S_OK);
    glyphs.clear();
    ASSERT_TRUE(VxLayoutText(f, text, 10, D2D1::RectF(0, 0, 600, 20), glyphs));
    for (const VxPlacedGlyph& g : glyphs) ASSERT_NE(VxGlyphRaster(g.glyph), nullptr);
    const vxtest::TextHeld held = vxtest::TextLayerHeld();
    EXPECT_EQ(held.faces, base.faces);
    EXPECT_EQ(held.sizes, base.sizes + 1);
    f->Release();
  }
  const vxtest::TextHeld after = vxtest::TextLayerHeld();
  EXPECT_EQ(after.faces, base.faces);
  EXPECT_EQ(after.sizes, base.sizes);
  EXPECT_EQ(after.glyphs, base.glyphs);
  EXPECT_EQ(after.rasterBytes, base.rasterBytes);

  // The kept format still draws from its own glyphs; parts of them, in
  // blocks that overlap the raster's edges, are its pixels exactly.
  glyphs.clear();
  ASSERT_TRUE(VxLayoutText(kept, text, 10, D2D1::RectF(0, 0, 600, 20), glyphs));
  for (const VxPlacedGlyph& g : glyphs) {
    const VxGlyphBitmap* whole = VxGlyphRaster(g.glyph);
    ASSERT_NE(whole, nullptr);
    const VxGlyphBox& b = whole->box;
    for (int top = b.top - 2; top < b.top + b.height; top += 5) {
      for (int left = b.left - 3; left < b.left + b.width; left += 7) {
        uint8_t part[5 * 7];
        ASSERT_TRUE(VxRenderGlyphPart(g.glyph, 1.0f, left, top, 7, 5, part));
        for (int y = 0; y < 5; ++y)
          for (int x = 0; x < 7; ++x) {
            const int wx = left + x - b.left, wy = top + y - b.top;
            const bool inside = wx >= 0 && wy >= 0 && wx < b.width && wy < b.height;
            ASSERT_EQ(part[y * 7 + x], inside ? whole->coverage[wy * b.width + wx] : 0) << wx << "," << wy;
          }
      }
    }
  }
}

}  // namespace
