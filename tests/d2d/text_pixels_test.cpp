// Text through the OpenGL target (SDL offscreen, Mesa llvmpipe), read back
// and held against the text layer's own rasters: every glyph that shows is
// drawn, whatever the glyph atlas already holds, however many distinct
// glyphs a frame draws and however large they are; and what does not show
// is not rasterised.
#include <d2d1.h>
#include <dwrite.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "vx_testing.h"
#include "vx_text.h"

namespace {

constexpr int kSide = 1000;
constexpr wchar_t kFirstIdeograph = 0x4E00;

LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Distinct ideographs, `perLine` to a line.
std::wstring Ideographs(int first, int count, int perLine) {
  std::wstring text;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && i % perLine == 0) text += L'\n';
    text += static_cast<wchar_t>(kFirstIdeograph + first + i);
  }
  return text;
}

class TextPixelsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = L"vx_d2d_text_pixels";
    RegisterClassExW(&wc);
  }
  void SetUp() override {
    ASSERT_EQ(D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, &factory_), S_OK);
    ASSERT_EQ(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                  reinterpret_cast<IUnknown**>(&dwrite_)),
              S_OK);
  }
  void TearDown() override {
    for (IDWriteTextFormat* f : formats_) f->Release();
    DropTarget();
    dwrite_->Release();
    factory_->Release();
  }

  // A kSide x kSide target on a window whose client area is `client`
  // square: the picture's own size is drawn straight to the window (and
  // drawn again for the read-back), another is drawn offscreen and scaled.
  void MakeTarget(int client = kSide) {
    DropTarget();
    hwnd_ = CreateWindowExW(0, L"vx_d2d_text_pixels", L"text", WS_SYSMENU, 0, 0,
                            client + 2 * GetSystemMetrics(SM_CXDLGFRAME),
                            client + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME), nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
    ASSERT_EQ(factory_->CreateHwndRenderTarget(D2D1::RenderTargetProperties(),
                                               D2D1::HwndRenderTargetProperties(hwnd_, D2D1::SizeU(kSide, kSide)),
                                               &target_),
              S_OK);
    ASSERT_EQ(target_->CreateSolidColorBrush(D2D1::ColorF(1, 1, 1, 1), &white_), S_OK);
  }
  void DropTarget() {
    if (white_) white_->Release();
    if (target_) target_->Release();
    if (hwnd_) DestroyWindow(hwnd_);
    white_ = nullptr;
    target_ = nullptr;
    hwnd_ = nullptr;
  }

  IDWriteTextFormat* Format(float size) {
    IDWriteTextFormat* f = nullptr;
    EXPECT_EQ(dwrite_->CreateTextFormat(L"メイリオ", nullptr, DWRITE_FONT_WEIGHT_BLACK, DWRITE_FONT_STYLE_NORMAL,
                                        DWRITE_FONT_STRETCH_EXTRA_EXPANDED, size, L"", &f),
              S_OK);
    if (f) formats_.push_back(f);
    return f;
  }

  // One frame of white text on black; its EndDraw.
  HRESULT DrawTexts(const std::vector<std::pair<std::wstring, IDWriteTextFormat*>>& texts, D2D1_RECT_F layout) {
    target_->BeginDraw();
    target_->Clear(D2D1::ColorF(0, 0, 0, 1));
    for (const auto& t : texts)
      target_->DrawText(t.first.c_str(), static_cast<UINT32>(t.first.size()), t.second, layout, white_);
    return target_->EndDraw();
  }
  HRESULT DrawOne(const std::wstring& text, IDWriteTextFormat* format, D2D1_RECT_F layout) {
    return DrawTexts({{text, format}}, layout);
  }

  // The last frame's red channel.
  std::vector<uint8_t> Red() {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    EXPECT_TRUE(vxtest::ReadWindowPixels(hwnd_, rgba, &w, &h));
    EXPECT_EQ(w, kSide);
    EXPECT_EQ(h, kSide);
    std::vector<uint8_t> red(static_cast<size_t>(kSide) * kSide);
    for (size_t i = 0; i < red.size() && i * 4 < rgba.size(); ++i) red[i] = rgba[i * 4];
    return red;
  }
  static int Lit(const std::vector<uint8_t>& red) {
    return static_cast<int>(std::count_if(red.begin(), red.end(), [](uint8_t v) { return v > 128; }));
  }

  HWND hwnd_ = nullptr;
  ID2D1Factory* factory_ = nullptr;
  IDWriteFactory* dwrite_ = nullptr;
  ID2D1HwndRenderTarget* target_ = nullptr;
  ID2D1SolidColorBrush* white_ = nullptr;
  std::vector<IDWriteTextFormat*> formats_;
};

// Pixels that differ from the reference by more than one level.
int Differing(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  int n = 0;
  for (size_t i = 0; i < got.size(); ++i) n += std::abs(got[i] - want[i]) > 1;
  return n;
}

uint64_t Rasterised() { return vxtest::TextLayerHeld().pixelsRasterised; }

TEST_F(TextPixelsTest, WhatShowsIsDrawnWhateverTheAtlasHolds) {
  MakeTarget();
  IDWriteTextFormat* tall = Format(900.0f);
  IDWriteTextFormat* body = Format(56.0f);
  IDWriteTextFormat* roll = Format(32.0f);
  roll->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_FAR);
  const D2D1_RECT_F top = D2D1::RectF(50, 0, kSide, 10);

  ASSERT_EQ(DrawOne(L"田", tall, top), S_OK);
  const std::vector<uint8_t> fresh = Red();
  ASSERT_GT(Lit(fresh), 200000);
  // An atlas that took 1,000 glyphs still finds room for a tall one.
  for (int k = 0; k < 10; ++k) ASSERT_EQ(DrawOne(Ideographs(k * 100, 100, 16), body, top), S_OK);
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_EQ(DrawOne(L"田", tall, top), S_OK);
    EXPECT_EQ(Red(), fresh);
  }

  // A roll of 6,400 distinct glyphs whose last lines show draws exactly
  // what those lines alone draw, and rasterises only what shows.
  std::wstring all = Ideographs(2000, 400 * 16, 16), tail = Ideographs(2000 + 370 * 16, 30 * 16, 16);
  const D2D1_RECT_F bottom = D2D1::RectF(0, 980, kSide, 990);
  const uint64_t before = Rasterised();
  ASSERT_EQ(DrawOne(all, roll, bottom), S_OK);
  EXPECT_LT(Rasterised() - before, 2ull * kSide * kSide);
  const std::vector<uint8_t> rolled = Red();
  ASSERT_EQ(DrawOne(tail, roll, bottom), S_OK);
  EXPECT_GT(Lit(rolled), 100000);
  EXPECT_EQ(rolled, Red());

  // Glyphs past any texture's side draw what shows of them, as the text
  // layer rasterises it, at a cost the picture bounds.
  struct Huge {
    float size, x, y;
  } huges[] = {{3000.0f, -800.0f, -600.0f}, {30000.0f, -14500.0f, -12500.0f}, {30000.0f, -2000.0f, -2000.0f}};
  for (const Huge& h : huges) {
    SCOPED_TRACE(h.size);
    IDWriteTextFormat* format = Format(h.size);
    const D2D1_RECT_F at = D2D1::RectF(h.x, h.y, kSide, 10);
    std::vector<VxPlacedGlyph> placed;
    ASSERT_TRUE(VxLayoutText(format, L"田", 1, at, placed));
    ASSERT_EQ(placed.size(), 1u);
    const uint64_t start = Rasterised();
    ASSERT_EQ(DrawOne(L"田", format, at), S_OK);
    EXPECT_LT(Rasterised() - start, 2ull * kSide * kSide);
    std::vector<uint8_t> want(static_cast<size_t>(kSide) * kSide);
    ASSERT_TRUE(VxRenderGlyphPart(placed[0].glyph, 1.0f, static_cast<int>(-placed[0].x),
                                  static_cast<int>(-placed[0].y), kSide, kSide, want.data()));
    const std::vector<uint8_t> got = Red();
    EXPECT_EQ(Differing(got, want), 0);
    if (h.y < -10000.0f) {
      EXPECT_GT(Lit(got), 100000);  // the middle stroke
    }
  }

  // Shown at a tenth of its size, a large glyph is rasterised at the scale
  // it shows at, and looks as the glyph a tenth its size does.
  IDWriteTextFormat* large = Format(3000.0f);
  IDWriteTextFormat* tenth = Format(300.0f);
  ASSERT_EQ(DrawOne(L"田", tenth, D2D1::RectF(100, 100, kSide, 110)), S_OK);
  const int small = Lit(Red());
  const uint64_t start = Rasterised();
  target_->BeginDraw();
  target_->Clear(D2D1::ColorF(0, 0, 0, 1));
  const D2D1_MATRIX_3X2_F tenthSize{0.1f, 0, 0, 0.1f, 0, 0}, identity{1, 0, 0, 1, 0, 0};
  target_->SetTransform(&tenthSize);
  target_->DrawText(L"田", 1, large, D2D1::RectF(1000, 1000, 10 * kSide, 1100), white_);
  target_->SetTransform(&identity);
  ASSERT_EQ(target_->EndDraw(), S_OK);
  EXPECT_LT(Rasterised() - start, 400ull * 400);
  EXPECT_NEAR(Lit(Red()), small, small / 10);
}

// Layers of distinct glyphs over one another: more than the atlas holds at
// once, every one of them on the picture. The atlas starts over within the
// frame; the picture is the text layer's rasters composited in order,
// whether the frame went to the window (and is drawn again for the
// read-back) or was drawn offscreen.
TEST_F(TextPixelsTest, AFrameOfMoreGlyphsThanTheAtlasHoldsDrawsThemAll) {
  IDWriteTextFormat* format = Format(32.0f);
  const D2D1_RECT_F layout = D2D1::RectF(0, 0, kSide, 10);
  constexpr int kLayers = 8, kPerLayer = 31 * 21;
  std::vector<std::pair<std::wstring, IDWriteTextFormat*>> layers;
  for (int l = 0; l < kLayers; ++l) layers.emplace_back(Ideographs(3000 + l * kPerLayer, kPerLayer, 31), format);

  // White over black, premultiplied: each glyph's coverage c over what is there.
  std::vector<float> composite(static_cast<size_t>(kSide) * kSide, 0.0f);
  for (const auto& layer : layers) {
    std::vector<VxPlacedGlyph> placed;
    ASSERT_TRUE(VxLayoutText(format, layer.first.c_str(), static_cast<UINT32>(layer.first.size()), layout, placed));
    for (const VxPlacedGlyph& g : placed) {
      const VxGlyphBitmap* raster = VxGlyphRaster(g.glyph);
      ASSERT_NE(raster, nullptr);
      const VxGlyphBox& b = raster->box;
      for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
          const int px = static_cast<int>(g.x) + b.left + x, py = static_cast<int>(g.y) + b.top + y;
          if (px < 0 || py < 0 || px >= kSide || py >= kSide) continue;
          float& d = composite[static_cast<size_t>(py) * kSide + px];
          const float c = raster->coverage[y * b.width + x] / 255.0f;
          d = std::round((c + d * (1.0f - c)) * 255.0f) / 255.0f;
        }
    }
  }
  std::vector<uint8_t> want(composite.size());
  for (size_t i = 0; i < want.size(); ++i) want[i] = static_cast<uint8_t>(std::lround(composite[i] * 255.0f));

  for (const int client : {kSide, 700}) {
    SCOPED_TRACE(client);
    MakeTarget(client);
    // The first layer already in the atlas: the frame starts with glyphs it
    // did not place, which its later generations overwrite.
    ASSERT_EQ(DrawTexts({layers[0]}, layout), S_OK);
    for (int frame = 0; frame < 2; ++frame) {
      ASSERT_EQ(DrawTexts(layers, layout), S_OK);
      const std::vector<uint8_t> got = Red();
      EXPECT_GT(Lit(got), 300000);
      EXPECT_EQ(Differing(got, want), 0) << "frame " << frame;
    }
  }
}

// A glyph the rasteriser fails leaves the frame incomplete, and EndDraw says
// so; the next frame draws it.
TEST_F(TextPixelsTest, AGlyphThatCannotBeRasterisedFailsTheFrameAndTheNextDrawsIt) {
  MakeTarget();
  for (const float size : {40.0f, 2000.0f}) {  // kept whole, and drawn from parts
    SCOPED_TRACE(size);
    IDWriteTextFormat* format = Format(size);
    const D2D1_RECT_F at = D2D1::RectF(0, 0, kSide, 10);
    vxtest::RefuseGlyphRasters(1);
    EXPECT_EQ(DrawOne(L"全滅", format, at), E_FAIL);
    const int partial = Lit(Red());
    vxtest::RefuseGlyphRasters(0);
    ASSERT_EQ(DrawOne(L"全滅", format, at), S_OK);
    EXPECT_GT(Lit(Red()), partial);
  }
}

}  // namespace
