#include "d2d/gl_device.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>

#include "d2d/d2d_internal.h"
#include "testing/vx_testing.h"
#include "vx_support.h"
#include "vx_window.h"
#include "vx_x11.h"

namespace vxd2d {

namespace {

// Test seams: stand-ins for what the driver answers.
std::atomic<int> g_refusals[4] = {};
std::atomic<int> g_textureSideLimit{0};
std::atomic<bool> g_askForResetNotification{true};
std::atomic<int> g_contextsMade{0};
std::atomic<int> g_contextsLive{0};

bool TakeRefusal(vxtest::GlStore store) {
  std::atomic<int>& refusals = g_refusals[static_cast<int>(store)];
  int left = refusals.load();
  while (left > 0 && !refusals.compare_exchange_weak(left, left - 1)) {
  }
  return left > 0;
}

struct ContextRequest {
  int resetNotification;
  int flags;
};

// Lost on a GPU reset, so that the driver tells of it; with robust access
// only for a driver that will not do that without; else plain.
constexpr ContextRequest kRequests[] = {
    {SDL_GL_CONTEXT_RESET_LOSE_CONTEXT, 0},
    {SDL_GL_CONTEXT_RESET_LOSE_CONTEXT, SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG},
    {SDL_GL_CONTEXT_RESET_NO_NOTIFICATION, 0},
};
constexpr const ContextRequest& kPlain = kRequests[2];

void AskFor(const ContextRequest& request) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, request.resetNotification);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, request.flags);
}

// A current 3.3 core context as asked, or null with the reason. An X error
// on the way fails the try, as the probe's did.
Device* TryDevice(HWND hwnd, SDL_Window* window, const ContextRequest& request, std::string* why) {
  AskFor(request);
  VxXErrorTrap trap;
  why->clear();
  Device* made = nullptr;
  if (SDL_GLContext context = SDL_GL_CreateContext(window)) {
    ++g_contextsMade;
    ++g_contextsLive;
    made = new Device;
    made->hwnd = hwnd;
    made->window = window;
    made->context = context;
    if (!made->MakeCurrent() || epoxy_gl_version() < 33) *why = "the driver offers an older version";
  } else {
    *why = SDL_GetError();
  }
  trap.Sync(window);
  if (trap.Caught()) *why = trap.What();
  if (why->empty()) return made;
  if (made) made->Release();
  return nullptr;
}

// Drivers that cannot tell of a reset take the request and make a context
// that never does.
bool LosesContextOnReset() {
  if (!epoxy_has_gl_extension("GL_ARB_robustness")) return false;
  GLint strategy = GL_NO_RESET_NOTIFICATION_ARB;
  glGetIntegerv(GL_RESET_NOTIFICATION_STRATEGY_ARB, &strategy);
  return strategy == GL_LOSE_CONTEXT_ON_RESET_ARB;
}

const char* GlErrorName(GLenum error) {
  switch (error) {
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    default: return "an OpenGL error";
  }
}

bool FitsTexture(const Device& device, long long w, long long h) {
  if (std::max(w, h) <= device.maxTextureSide) return true;
  char detail[96];
  std::snprintf(detail, sizeof detail, "%lld x %lld pixels, where the driver takes at most %d a side", w, h,
                int(device.maxTextureSide));
  VxReportOnce("an image is too large for the OpenGL driver", detail);
  return false;
}

}  // namespace

bool Device::MakeCurrent() {
  if (!context || VxSdlWindowOf(hwnd) != window) return false;
  return SDL_GL_MakeCurrent(window, context) == 0;
}

void Device::Release() {
  if (--refs > 0) return;
  if (context) {
    MakeCurrent();
    SDL_GL_DeleteContext(context);
    --g_contextsLive;
  }
  delete this;
}

bool Device::Lost() {
  if (lost) return true;
  GLenum status = injectedReset;
  injectedReset = GL_NO_ERROR;
  if (status == GL_NO_ERROR && notifiesReset) status = glGetGraphicsResetStatusARB();
  if (status == GL_NO_ERROR) return false;
  lost = true;
  VxReportOnce("the GPU was reset", status == GL_GUILTY_CONTEXT_RESET_ARB
                                        ? "by this program's drawing; drawing goes on in a new OpenGL context"
                                        : "drawing goes on in a new OpenGL context");
  return true;
}

HRESULT CreateDevice(HWND hwnd, Device** device) {
  *device = nullptr;
  SDL_Window* window = VxSdlWindowOf(hwnd);
  if (!window) {
    VxReportOnce("no window for the Direct2D render target", "the window handle is not live");
    return HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE);
  }
  // Every paint asks again for a target; the reason is told once.
  if (const char* why = VxNoOpenGlReason()) {
    VxReportOnce("no OpenGL 3.3 core context", why);
    return kNoHardwareDevice;
  }
  std::string why;
  Device* made = nullptr;
  for (const ContextRequest& request : kRequests) {
    const bool notify = request.resetNotification == SDL_GL_CONTEXT_RESET_LOSE_CONTEXT;
    if (notify && !g_askForResetNotification) continue;
    made = TryDevice(hwnd, window, request, &why);
    if (made) {
      made->notifiesReset = notify && LosesContextOnReset();
      break;
    }
  }
  AskFor(kPlain);  // SDL keeps what was asked last, for every context after
  if (!made) {
    VxReportOnce("no OpenGL 3.3 core context", why.c_str());
    return kNoHardwareDevice;
  }
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &made->maxTextureSide);
  if (const int limit = g_textureSideLimit; limit > 0) made->maxTextureSide = std::min(made->maxTextureSide, limit);
  *device = made;
  return S_OK;
}

void ForgetGlErrors() {
  // Bounded: a lost context may answer with an error every time.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

bool GlAllocated(vxtest::GlStore store, const char* what, ...) {
  GLenum error = glGetError();
  if (error == GL_NO_ERROR && TakeRefusal(store)) error = GL_OUT_OF_MEMORY;
  // A lost context makes nothing and says so at every call; the next
  // EndDraw has the target made again, with all it needs.
  if (error == GL_NO_ERROR || error == GL_CONTEXT_LOST) return true;
  char asked[160];
  va_list args;
  va_start(args, what);
  std::vsnprintf(asked, sizeof asked, what, args);
  va_end(args);
  const std::string detail = std::string(asked) + " (" + GlErrorName(error) + ")";
  VxReportOnce("the OpenGL driver refused an allocation", detail.c_str());
  return false;
}

GlTexture* MakeTexture(Device* device, GLenum internal, int w, int h, GLenum format, GLenum type,
                       const void* data) {
  if (!FitsTexture(*device, w, h)) return nullptr;
  ForgetGlErrors();
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, internal, std::max(w, 1), std::max(h, 1), 0, format, type,
               w > 0 && h > 0 ? data : nullptr);
  if (!GlAllocated(vxtest::GlStore::Texture, "a %d x %d texture", w, h)) {
    glDeleteTextures(1, &name);
    return nullptr;
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  device->AddRef();
  return new GlTexture{device, name, w, h};
}

HRESULT MakeTextureFromSource(Device* device, IWICBitmapSource* source, UINT w, UINT h, GlTexture** texture) {
  *texture = nullptr;
  if (!FitsTexture(*device, w, h)) return D2DERR_MAX_TEXTURE_SIZE_EXCEEDED;
  GlTexture* made = MakeTexture(device, GL_RGBA8, int(w), int(h), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
  if (!made) return E_OUTOFMEMORY;
  // About a quarter of a megabyte a band.
  const UINT rows = std::max<UINT>(1, std::min<UINT>(h, (256u << 10) / std::max<UINT>(w * 4, 1)));
  std::vector<uint8_t> band;
  try {
    band.resize(size_t(w) * 4 * rows);
  } catch (const std::bad_alloc&) {
    ReleaseGlTexture(made);
    return E_OUTOFMEMORY;
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  for (UINT y = 0; y < h; y += rows) {
    const UINT n = std::min(rows, h - y);
    const WICRect rect = {0, INT(y), INT(w), INT(n)};
    HRESULT hr = source->CopyPixels(&rect, w * 4, w * 4 * n, band.data());
    if (FAILED(hr)) {
      ReleaseGlTexture(made);
      return hr;
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, GLint(y), GLsizei(w), GLsizei(n), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                    band.data());
  }
  *texture = made;
  return S_OK;
}

bool ReadTexture(GlTexture* texture, std::vector<uint8_t>& bgra) {
  if (!texture || !texture->device->MakeCurrent()) return false;
  bgra.resize(size_t(texture->width) * texture->height * 4);
  if (bgra.empty()) return true;
  glBindTexture(GL_TEXTURE_2D, texture->name);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bgra.data());
  return true;
}

void ReleaseGlTexture(GlTexture* texture) {
  if (!texture) return;
  if (texture->device->MakeCurrent()) glDeleteTextures(1, &texture->name);
  texture->device->Release();
  delete texture;
}

}  // namespace vxd2d

namespace vxtest {

void RefuseGlAllocations(GlStore store, int count) { vxd2d::g_refusals[static_cast<int>(store)] = count; }
void LimitGlTextureSide(int side) { vxd2d::g_textureSideLimit = side; }
void AskForResetNotification(bool ask) { vxd2d::g_askForResetNotification = ask; }
int GlContextsMade() { return vxd2d::g_contextsMade; }
int GlContextsLive() { return vxd2d::g_contextsLive; }

}  // namespace vxtest
