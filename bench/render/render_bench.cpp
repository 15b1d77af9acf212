// One heavy synthetic frame drawn through our Direct2D layer (real OpenGL
// target) and the same primitives through cairo's image backend, timed in the
// same run: median milliseconds per frame after warm-up, and their ratio.
// Ours runs on the context the game gets (lost on a GPU reset where the
// driver offers that) and on a plain one, in turns.
#include <cairo.h>
#include <d2d1.h>
#include <dwrite.h>
#include <epoxy/gl.h>
#include <wincodec.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "app/glow.h"
#include "vx_com.h"
#include "tests/support/memory_source.h"
#include "vx_testing.h"

namespace {

constexpr int kW = 600, kH = 720, kWarmUp = 5, kFrames = 30;

uint32_t g_state = 1;
int Rand() {  // the game's generator: deterministic scenes
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 0x7FFF);
}
float RandF(float lo, float hi) { return lo + (hi - lo) * (Rand() / 32767.0f); }

struct Image {
  int w, h;
  std::vector<uint8_t> bgra;  // premultiplied
};

Image MakeImage(int w, int h, int seed) {
  Image img{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &img.bgra[(static_cast<size_t>(y) * w + x) * 4];
      uint8_t a = ((x / 7 + y / 5 + seed) % 3 == 0) ? 0 : 255;
      p[0] = static_cast<uint8_t>((x * 3 + seed) & 0xFF) * a / 255;
      p[1] = static_cast<uint8_t>((y * 5 + seed) & 0xFF) * a / 255;
      p[2] = static_cast<uint8_t>((x ^ y) & 0xFF) * a / 255;
      p[3] = a;
    }
  return img;
}

struct Line {
  float x0, y0, x1, y1;
  uint32_t rgb;
};
struct Sprite {
  float x, y;
  int cell;
};
struct Scene {
  std::vector<Line> lines;
  std::vector<Sprite> sprites;
  std::vector<D2D1_POINT_2F> big;
  float scrollA = 300, scrollB = 500;
};

Scene MakeScene() {
  Scene s;
  const uint32_t colours[] = {0x0FFF00, 0xFF4040, 0x40A0FF};
  for (int i = 0; i < 5000; ++i) {
    float x = RandF(0, kW), y = RandF(0, kH), len = RandF(8, 40), angle = RandF(0, 6.2831853f);
    s.lines.push_back({x, y, x + len * std::cos(angle), y + len * std::sin(angle), colours[i % 3]});
  }
  for (int i = 0; i < 3000; ++i) s.sprites.push_back({RandF(-8, kW - 8), RandF(-8, kH - 8), Rand() % 256});
  for (int i = 0; i < 20; ++i) s.big.push_back(D2D1::Point2F(RandF(-200, kW - 200), RandF(-400, kH - 400)));
  return s;
}

const wchar_t kText[] = L"敵帝国軍戦闘機\nVIDO4ZOROZUを\n全滅した！";

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Median wall milliseconds per frame; *cpuMs gets the mean processor time
// per frame over all threads, which a busy machine disturbs less.
double TimeFrames(const std::function<void()>& frame, double* cpuMs) {
  for (int i = 0; i < kWarmUp; ++i) frame();
  std::vector<double> ms;
  const double cpu0 = CpuMs();
  for (int i = 0; i < kFrames; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    frame();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  *cpuMs = (CpuMs() - cpu0) / kFrames;
  return Median(ms);
}

LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int main() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("GALLIUM_DRIVER", "llvmpipe", 0);
  setenv("MESA_GL_VERSION_OVERRIDE", "3.3", 0);
  setenv("MESA_GLSL_VERSION_OVERRIDE", "330", 0);

  Scene scene = MakeScene();
  // VX_BENCH_PARTS: a subset of the scene, for finding where the time goes
  // (1 layers, 2 large sprites, 4 glow lines, 8 small sprites, 16 text).
  const int parts = getenv("VX_BENCH_PARTS") ? atoi(getenv("VX_BENCH_PARTS")) : 31;
  if (!(parts & 2)) scene.big.clear();
  if (!(parts & 4)) scene.lines.resize(scene.lines.empty() ? 0 : 1);
  if (!(parts & 8)) scene.sprites.clear();
  const Image sheet = MakeImage(256, 256, 1), bigImage = MakeImage(400, 800, 2), background = MakeImage(600, 3072, 3);

  // ---- ours ----
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = L"vx_bench_render";
  RegisterClassExW(&wc);
  // Framed so that the client area is the picture's size, as the game's window is.
  HWND hwnd = CreateWindowExW(0, L"vx_bench_render", L"bench", WS_SYSMENU | WS_MINIMIZEBOX, 0, 0,
                              kW + 2 * GetSystemMetrics(SM_CXDLGFRAME),
                              kH + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME), nullptr,
                              nullptr, nullptr, nullptr);
  ID2D1Factory* factory = nullptr;
  if (!hwnd || FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, &factory))) {
    std::fprintf(stderr, "bench_render: no window\n");
    return 1;
  }
  ID2D1HwndRenderTarget* target = nullptr;
  ID2D1SolidColorBrush* brush = nullptr;
  ID2D1Bitmap *sheetBitmap = nullptr, *bigBitmap = nullptr, *bgBitmap = nullptr;
  auto release = [](auto*& p) {
    if (p) p->Release();
    p = nullptr;
  };
  auto makeTarget = [&](bool resetNotification) {
    vxtest::AskForResetNotification(resetNotification);
    const HRESULT hr = factory->CreateHwndRenderTarget(
        D2D1::RenderTargetProperties(), D2D1::HwndRenderTargetProperties(hwnd, D2D1::SizeU(kW, kH)), &target);
    vxtest::AskForResetNotification(true);
    if (FAILED(hr)) return false;
    target->CreateSolidColorBrush(D2D1::ColorF(0, 0, 0, 1), &brush);
    for (auto [img, out] : {std::pair{&sheet, &sheetBitmap}, {&bigImage, &bigBitmap}, {&background, &bgBitmap}}) {
      auto* source = new support::MemorySource(img->w, img->h, img->bgra);
      target->CreateBitmapFromWicBitmap(source, out);
      source->Release();
    }
    return true;
  };
  auto releaseTarget = [&] {
    release(sheetBitmap);
    release(bigBitmap);
    release(bgBitmap);
    release(brush);
    release(target);
  };
  ID2D1StrokeStyle* round = nullptr;
  factory->CreateStrokeStyle(D2D1::StrokeStyleProperties(D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND), nullptr, 0,
                             &round);
  IDWriteFactory* dwrite = nullptr;
  IDWriteTextFormat* format = nullptr;
  DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory), reinterpret_cast<IUnknown**>(&dwrite));
  if (!dwrite || FAILED(dwrite->CreateTextFormat(L"メイリオ", nullptr, DWRITE_FONT_WEIGHT_BLACK,
                                                  DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_EXTRA_EXPANDED, 56.0f,
                                                  L"", &format))) {
    std::fprintf(stderr, "bench_render: no text format\n");
    return 1;
  }
  format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);

  auto oursFrame = [&] {
    target->BeginDraw();
    target->Clear(D2D1::ColorF(0, 0, 0, 1));
    const float lay[2][2] = {{0, scene.scrollA}, {1536, scene.scrollB}};
    for (const auto& l : lay)
      if (parts & 1) target->DrawBitmap(bgBitmap, D2D1::RectF(0, l[1] - 768, 600, l[1] + 768), 1.0f,
                         D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, D2D1::RectF(0, l[0], 600, l[0] + 1536));
    for (const auto& p : scene.big)
      target->DrawBitmap(bigBitmap, D2D1::RectF(p.x, p.y, p.x + 400, p.y + 800));
    size_t s = 0;
    for (size_t i = 0; i < scene.lines.size(); ++i) {
      const Line& l = scene.lines[i];
      D2D1::ColorF c(l.rgb);
      const D2D1_POINT_2F a = D2D1::Point2F(l.x0, l.y0), b = D2D1::Point2F(l.x1, l.y1);
      for (const GlowPass& p : kGlowPasses) {
        brush->SetColor(D2D1::ColorF(c.r * p.colorScale, c.g * p.colorScale, c.b * p.colorScale, p.alpha));
        target->DrawLine(a, b, brush, p.width, round);
      }
      for (; s < scene.sprites.size() && s * scene.lines.size() <= i * scene.sprites.size(); ++s) {
        const Sprite& sp = scene.sprites[s];
        float u = (sp.cell % 16) * 16.0f, v = (sp.cell / 16) * 16.0f;
        target->DrawBitmap(sheetBitmap, D2D1::RectF(sp.x, sp.y, sp.x + 16, sp.y + 16), 1.0f,
                           D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, D2D1::RectF(u, v, u + 16, v + 16));
      }
    }
    brush->SetColor(D2D1::ColorF(0xFFFF00));
    if (parts & 16) target->DrawText(kText, static_cast<UINT32>(wcslen(kText)), format, D2D1::RectF(0, 280, 600, 300), brush);
    target->EndDraw();
    glFinish();  // the frame counts once the renderer has finished it
  };
  // In turns, each first in every other, the better median of each kept:
  // the two differ by the context alone.
  double oursMs = 1e9, oursCpu = 0, plainMs = 1e9, plainCpu = 0, cairoCpu = 0;
  GLint strategy = 0;
  std::string renderer;
  for (int turn = 0; turn < 4; ++turn) {
    for (const bool notify : {turn % 2 == 0, turn % 2 != 0}) {
      if (!makeTarget(notify)) {
        std::fprintf(stderr, "bench_render: no OpenGL render target\n");
        return 1;
      }
      double cpu = 0;
      const double ms = TimeFrames(oursFrame, &cpu);
      double& best = notify ? oursMs : plainMs;
      if (ms < best) {
        best = ms;
        (notify ? oursCpu : plainCpu) = cpu;
      }
      if (notify) {
        if (epoxy_has_gl_extension("GL_ARB_robustness")) glGetIntegerv(GL_RESET_NOTIFICATION_STRATEGY_ARB, &strategy);
        renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
      }
      releaseTarget();
    }
  }

  // ---- cairo, the same primitives ----
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_t* cr = cairo_create(surface);
  auto wrap = [](const Image& img) {
    return cairo_image_surface_create_for_data(const_cast<uint8_t*>(img.bgra.data()), CAIRO_FORMAT_ARGB32, img.w,
                                               img.h, img.w * 4);
  };
  cairo_surface_t *cSheet = wrap(sheet), *cBig = wrap(bigImage), *cBg = wrap(background);
  cairo_select_font_face(cr, "Noto Sans CJK JP", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 56);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  auto image = [&](cairo_surface_t* src, double sx, double sy, double sw, double sh, double dx, double dy) {
    cairo_save(cr);
    cairo_rectangle(cr, dx, dy, sw, sh);
    cairo_clip(cr);
    cairo_set_source_surface(cr, src, dx - sx, dy - sy);
    cairo_paint(cr);
    cairo_restore(cr);
  };
  auto cairoFrame = [&] {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    if (parts & 1) {
      image(cBg, 0, 0, 600, 1536, 0, scene.scrollA - 768);
      image(cBg, 0, 1536, 600, 1536, 0, scene.scrollB - 768);
    }
    for (const auto& p : scene.big) image(cBig, 0, 0, 400, 800, p.x, p.y);
    size_t s = 0;
    for (size_t i = 0; i < scene.lines.size(); ++i) {
      const Line& l = scene.lines[i];
      D2D1::ColorF c(l.rgb);
      for (const GlowPass& p : kGlowPasses) {
        cairo_set_source_rgba(cr, std::min(1.0f, c.r * p.colorScale), std::min(1.0f, c.g * p.colorScale),
                              std::min(1.0f, c.b * p.colorScale), p.alpha);
        cairo_set_line_width(cr, p.width);
        cairo_move_to(cr, l.x0, l.y0);
        cairo_line_to(cr, l.x1, l.y1);
        cairo_stroke(cr);
      }
      for (; s < scene.sprites.size() && s * scene.lines.size() <= i * scene.sprites.size(); ++s) {
        const Sprite& sp = scene.sprites[s];
        image(cSheet, (sp.cell % 16) * 16.0, (sp.cell / 16) * 16.0, 16, 16, sp.x, sp.y);
      }
    }
    cairo_set_source_rgb(cr, 1, 1, 0);
    const char* lines[] = {"敵帝国軍戦闘機", "VIDO4ZOROZUを", "全滅した！"};
    for (int i = 0; i < 3 && (parts & 16); ++i) {
      cairo_text_extents_t e;
      cairo_text_extents(cr, lines[i], &e);
      cairo_move_to(cr, (kW - e.x_advance) / 2, 280 + 60 + i * 81);
      cairo_show_text(cr, lines[i]);
    }
    cairo_surface_flush(surface);
  };
  const double cairoMs = TimeFrames(cairoFrame, &cairoCpu);

  std::printf("bench_render: 5000 glow lines (15000 strokes), 3000 16x16 sprites, 20 400x800 sprites,\n");
  std::printf("              two 600x1536 layers, one 3-line 56 px text; 600x720; median of %d frames\n", kFrames);
  std::printf("ours (OpenGL 3.3, %s): %.2f ms/frame (processor %.1f ms/frame, all threads)\n", renderer.c_str(),
              oursMs, oursCpu);
  std::printf("  on a GPU reset its context %s\n", strategy == GL_LOSE_CONTEXT_ON_RESET_ARB
                                                       ? "is lost, and the driver says so"
                                                       : "is not told (the driver offers no notification)");
  std::printf("ours on a plain context: %.2f ms/frame (processor %.1f ms/frame)\n", plainMs, plainCpu);
  std::printf("ratio ours/plain:     %.3fx\n", oursMs / plainMs);
  std::printf("cairo image surface:  %.2f ms/frame (processor %.1f ms/frame)\n", cairoMs, cairoCpu);
  std::printf("ratio cairo/ours:     %.2fx\n", cairoMs / oursMs);

  cairo_surface_destroy(cSheet);
  cairo_surface_destroy(cBig);
  cairo_surface_destroy(cBg);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  format->Release();
  dwrite->Release();
  round->Release();
  factory->Release();
  DestroyWindow(hwnd);
  return 0;
}
