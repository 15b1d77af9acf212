// The window render target on OpenGL 3.3 core. Drawing calls become
// instances in the frame stream (gl_stream); EndDraw regroups the stream by
// program and texture wherever painter's order allows (gl_batch), and the
// target's canvas (gl_canvas) uploads it once and draws each group with the
// program compiled for its one shape kind (gl_shaders).
#include <SDL.h>
#include <epoxy/gl.h>

#include <map>
#include <new>
#include <vector>

#include "d2d/d2d_internal.h"
#include "d2d/gl_batch.h"
#include "d2d/gl_canvas.h"
#include "d2d/gl_device.h"
#include "d2d/gl_stream.h"
#include "d2d/glyph_atlas.h"
#include "vx_window.h"
#include "testing/vx_testing.h"

namespace vxd2d {
namespace {

class GlTarget;
std::map<HWND, GlTarget*>& TargetsByWindow() {
  static std::map<HWND, GlTarget*> targets;
  return targets;
}

class GlTarget final : public TargetBase, private TextureLookup {
 public:
  GlTarget(ID2D1Factory* factory, HWND hwnd, UINT w, UINT h) : TargetBase(factory, hwnd, w, h), stream_(&atlas_) {}

  ~GlTarget() override {
    auto& targets = TargetsByWindow();
    auto it = targets.find(hwnd_);
    if (it != targets.end() && it->second == this) targets.erase(it);
    stream_.ReleaseHeld();
    if (device_) {
      if (device_->MakeCurrent()) canvas_.Destroy();
      device_->Release();
    }
  }

  HRESULT Init() {
    HRESULT hr = CreateDevice(hwnd_, &device_);
    if (FAILED(hr)) return hr;
    SDL_GL_SetSwapInterval(1);  // a refusal only means no vsync
    hr = canvas_.Make(width_, height_);
    if (FAILED(hr)) return hr;
    stream_.Reserve();
    batcher_.Reserve();
    TargetsByWindow()[hwnd_] = this;
    return S_OK;
  }

  bool InjectReset(GLenum status) {
    if (!device_) return false;
    device_->injectedReset = status;
    return true;
  }

  // The picture of the last EndDraw: there is none to give while a frame is open.
  bool ReadPixels(std::vector<uint8_t>& rgba, int* width, int* height) {
    if (InFrame() || !device_->MakeCurrent() || !canvas_.SizeOffscreen()) return false;
    if (replayable_) {
      // The last frame went straight to the window, whose buffer is gone
      // after the swap: draw it again offscreen, from the same stream.
      canvas_.Render(true, batcher_.draws(), atlas_, true, *this);
      replayable_ = false;
    }
    canvas_.Read(rgba);
    if (width) *width = static_cast<int>(width_);
    if (height) *height = static_cast<int>(height_);
    return true;
  }

 protected:
  bool Aliased() const { return antialias_ == D2D1_ANTIALIAS_MODE_ALIASED; }

  void OnBegin() override {
    stream_.Begin(transform_, width_, height_);
    replayable_ = false;
  }
  void OnTransform() override { stream_.SetTransform(transform_); }
  void OnClear(const D2D1_COLOR_F& color) override { stream_.Clear(color); }
  void OnLine(D2D1_POINT_2F p0, D2D1_POINT_2F p1, ID2D1Brush* brush, float width,
              ID2D1StrokeStyle* stroke) override {
    stream_.Line(p0, p1, brush, width, stroke, Aliased());
  }
  void OnRect(const D2D1_RECT_F& r, ID2D1Brush* brush, float width, ID2D1StrokeStyle*, bool fill) override {
    stream_.Rect(r, brush, width, fill, Aliased());
  }
  void OnRounded(const D2D1_ROUNDED_RECT& rr, ID2D1Brush* brush, float width, ID2D1StrokeStyle*) override {
    stream_.Rounded(rr, brush, width, Aliased());
  }
  void OnEllipse(const D2D1_ELLIPSE& e, ID2D1Brush* brush, float width, ID2D1StrokeStyle*, bool fill) override {
    stream_.Ellipse(e, brush, width, fill, Aliased());
  }
  void OnBitmap(Bitmap* bitmap, const D2D1_RECT_F& dest, float opacity, D2D1_BITMAP_INTERPOLATION_MODE mode,
                const D2D1_RECT_F* source) override {
    stream_.Bitmap(bitmap, dest, opacity, mode, source, Aliased());
  }
  void OnText(const WCHAR* text, UINT32 length, IDWriteTextFormat* format, const D2D1_RECT_F& layout,
              ID2D1Brush* brush) override {
    stream_.Text(text, length, format, layout, brush, Aliased());
  }

  // The bitmap's pixels go straight into its texture, band by band; the
  // bitmap keeps no copy of them.
  HRESULT MakeBitmap(IWICBitmapSource* source, const D2D1_BITMAP_PROPERTIES* properties,
                     ID2D1Bitmap** bitmap) override {
    if (!bitmap) return E_POINTER;
    *bitmap = nullptr;
    BitmapSourceInfo info;
    HRESULT hr = CheckBitmapSource(source, properties, &info);
    if (FAILED(hr)) return hr;
    GlTexture* texture = nullptr;
    if (info.width > 0 && info.height > 0) {
      if (!device_->MakeCurrent()) return D2DERR_RECREATE_TARGET;
      hr = MakeTextureFromSource(device_, source, info.width, info.height, &texture);
      if (FAILED(hr)) return hr;
    }
    auto* made = new (std::nothrow) Bitmap(factory_.get(), info.width, info.height, {}, info.dpiX, info.dpiY);
    if (!made) {
      ReleaseGlTexture(texture);
      return E_OUTOFMEMORY;
    }
    made->glTexture = texture;
    *bitmap = made;
    return S_OK;
  }

  // What the frame used stays held until the next frame begins: a read-back
  // may draw the frame again.
  HRESULT OnEnd() override {
    replayable_ = false;
    return Execute();
  }

 private:
  // Once the driver has refused a texture, the frame leaves out what needs
  // a new one, and EndDraw says so; the next frame asks again.
  GlTexture* TextureFor(ID2D1Resource* owner) override {
    if (auto* bitmap = OurObject<Bitmap>(owner)) {
      if (bitmap->glTexture && bitmap->glTexture->device == device_) return bitmap->glTexture;
      if (refused_) return nullptr;
      // Another target's bitmap moves to this one, its pixels read back
      // from its texture unless it keeps a copy; that texture goes only
      // once the new one is made.
      std::vector<uint8_t> moved;
      const uint8_t* pixels = bitmap->pixels().data();
      if (bitmap->pixels().empty()) {
        if (!ReadTexture(bitmap->glTexture, moved)) return nullptr;
        pixels = moved.data();
      }
      if (!device_->MakeCurrent()) return nullptr;
      GlTexture* t = MakeTexture(device_, GL_RGBA8, bitmap->width(), bitmap->height(), GL_BGRA,
                                 GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
      Replace(&bitmap->glTexture, t);
      return t;
    }
    if (auto* stops = OurObject<GradientStops>(owner)) {
      if (stops->glTexture && stops->glTexture->device == device_) return stops->glTexture;
      if (refused_ || !device_->MakeCurrent()) return nullptr;
      GlTexture* t = MakeTexture(device_, GL_RGBA32F, GradientStops::kRampSize, 1, GL_RGBA, GL_FLOAT, stops->ramp());
      Replace(&stops->glTexture, t);
      return t;
    }
    return nullptr;
  }

  // A refused texture keeps the one held, and with it the pixels.
  void Replace(GlTexture** held, GlTexture* made) {
    if (!made) {
      refused_ = true;
      return;
    }
    ReleaseGlTexture(*held);  // on its own device
    *held = made;
    device_->MakeCurrent();
  }

  HRESULT Execute() {
    if (!device_->MakeCurrent() || device_->Lost()) return D2DERR_RECREATE_TARGET;
    refused_ = false;
    batcher_.Build(stream_.segments(), stream_.instances(), stream_.owners(), width_, height_);

    if (!canvas_.Upload(batcher_.ordered())) return E_OUTOFMEMORY;

    // Where the window's drawable is the picture's size the frame goes
    // straight to it: copying a picture through the software rasteriser
    // costs as much as drawing a busy frame. Otherwise it is drawn offscreen
    // and scaled to fit.
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(device_->window, &dw, &dh);
    const bool direct = dw == static_cast<int>(width_) && dh == static_cast<int>(height_);
    if (!direct && !canvas_.SizeOffscreen()) return E_OUTOFMEMORY;
    canvas_.Render(!direct, batcher_.draws(), atlas_, false, *this);
    if (!direct) canvas_.Blit(dw, dh);
    // At swap interval 1, SDL's Wayland swap waits for the compositor's
    // frame callback in a loop that never ends once the connection has
    // failed with events still queued (a failure during the wait itself
    // only lasts until the wait's timeout).
    VxEndIfDisplayLost(device_->window);
    SDL_GL_SwapWindow(device_->window);
    canvas_.EndFrame();
    replayable_ = direct;
    if (device_->Lost()) return D2DERR_RECREATE_TARGET;
    if (refused_) return E_OUTOFMEMORY;
    return stream_.failure();
  }

  Device* device_ = nullptr;
  GlyphAtlas atlas_;
  FrameStream stream_;
  Batcher batcher_;
  GlCanvas canvas_;
  bool replayable_ = false;  // the last frame drew to the window, and the draws can draw it again
  bool refused_ = false;     // the driver refused a texture this frame needed
};

}  // namespace

HRESULT CreateGlTarget(ID2D1Factory* factory, HWND hwnd, UINT width, UINT height, ID2D1HwndRenderTarget** target) {
  auto* made = new (std::nothrow) GlTarget(factory, hwnd, width, height);
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = made->Init();
  if (FAILED(hr)) {
    made->Release();
    return hr;
  }
  *target = made;
  return S_OK;
}

}  // namespace vxd2d

namespace vxtest {

bool ReadWindowPixels(HWND hwnd, std::vector<uint8_t>& rgba, int* width, int* height) {
  auto& targets = vxd2d::TargetsByWindow();
  auto it = targets.find(hwnd);
  return it != targets.end() && it->second->ReadPixels(rgba, width, height);
}

bool ReportGpuReset(ID2D1RenderTarget* target) {
  auto* ours = dynamic_cast<vxd2d::GlTarget*>(target);
  return ours && ours->InjectReset(GL_UNKNOWN_CONTEXT_RESET_ARB);
}

}  // namespace vxtest
