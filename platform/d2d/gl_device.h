// The OpenGL side of one window: its context, shared by the render target
// and every texture made for it, and the textures themselves.
#pragma once
#include <SDL.h>
#include <epoxy/gl.h>
#include <wincodec.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "testing/vx_testing.h"

namespace vxd2d {

// One OpenGL context on one SDL window; it lives until the last of its
// users (the target, the textures) is released.
struct Device {
  HWND hwnd = nullptr;
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool notifiesReset = false;  // the driver loses the context on a GPU reset and says so
  bool lost = false;
  GLenum injectedReset = GL_NO_ERROR;  // test seam: what the next status check finds
  GLint maxTextureSide = 0;
  int refs = 1;

  // False when the window is gone: nothing may be made current on it.
  bool MakeCurrent();
  void AddRef() { ++refs; }
  void Release();
  // Whether a GPU reset took the context; it stays lost once seen, as the
  // driver tells of a reset only until it has recovered. Current only.
  bool Lost();
};

// Makes a 3.3 core context on the window and makes it current: one that is
// lost on a GPU reset where the driver offers that, else a plain one. On
// failure the reason has been written to stderr and *device is null.
HRESULT CreateDevice(HWND hwnd, Device** device);

// The driver may refuse any allocation with GL_OUT_OF_MEMORY, and says so
// only when asked: forget what earlier calls left, make the allocation, then
// check. The first refusal in the process is written to stderr, saying
// what was asked (a printf format).
void ForgetGlErrors();
bool GlAllocated(vxtest::GlStore store, const char* what, ...) __attribute__((format(printf, 2, 3)));

struct GlTexture {
  Device* device;
  GLuint name;
  int width, height;
};

// A linear-filtered, edge-clamped texture on the device, which must be
// current; data may be null (contents undefined). Null where the driver
// refuses it.
GlTexture* MakeTexture(Device* device, GLenum internal, int w, int h, GLenum format, GLenum type,
                       const void* data);

// A texture of a premultiplied BGRA source's w x h pixels, read from it in
// bands of rows, each uploaded at once: nothing but the texture ever holds
// the whole image. The device must be current. Fails as the source fails,
// with D2DERR_MAX_TEXTURE_SIZE_EXCEEDED past the driver's largest texture,
// and with E_OUTOFMEMORY where the driver refuses it.
HRESULT MakeTextureFromSource(Device* device, IWICBitmapSource* source, UINT w, UINT h, GlTexture** texture);

}  // namespace vxd2d
