// What a window render target draws with on its OpenGL context: the
// programs, the vertex array and buffer, the offscreen picture, the glyph
// atlas's texture and a white texel; and the passes that draw a batched
// frame into the window or the offscreen picture, scale the one onto the
// other and read the picture back. Every call wants the context current.
#pragma once
#include <d2d1.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "d2d/gl_batch.h"
#include "d2d/gl_device.h"
#include "d2d/gl_shaders.h"
#include "d2d/glyph_atlas.h"

namespace vxd2d {

// The texture a draw samples for its owner (a bitmap or a gradient's
// stops); null leaves the draw out.
class TextureLookup {
 public:
  virtual GlTexture* TextureFor(ID2D1Resource* owner) = 0;

 protected:
  ~TextureLookup() = default;
};

class GlCanvas {
 public:
  GlCanvas() = default;
  GlCanvas(const GlCanvas&) = delete;
  GlCanvas& operator=(const GlCanvas&) = delete;

  // Makes everything for a width x height picture and draws every program
  // once. E_OUTOFMEMORY where the driver refuses an allocation.
  HRESULT Make(UINT width, UINT height);
  void Destroy();

  // Waits for the last frame's drawing, then uploads this frame's
  // instances. False where the driver refuses the buffer.
  bool Upload(const std::vector<Instance>& ordered);
  // The offscreen picture at full size, black until drawn; false where the
  // driver refuses it.
  bool SizeOffscreen();
  // Draws the frame into the offscreen picture, or the window's drawable,
  // each generation of the glyph atlas uploaded before its draws; `again`
  // for a frame drawn before, whose later generations overwrote the earlier.
  void Render(bool offscreen, const std::vector<Draw>& draws, GlyphAtlas& atlas, bool again,
              TextureLookup& textures);
  // The offscreen picture scaled to fit a dw x dh drawable, aspect kept, bars black.
  void Blit(int dw, int dh);
  // After the swap: the next Upload waits for this frame.
  void EndFrame();
  // The offscreen picture as RGBA8, top row first.
  void Read(std::vector<uint8_t>& rgba);

 private:
  const Program* ProgramFor(int mask);
  HRESULT WarmUp();
  void DrawInstances(size_t first, size_t count);

  UINT width_ = 0, height_ = 0;
  std::unordered_map<int, Program> programs_;
  GLuint vao_ = 0, vbo_ = 0, fbo_ = 0, color_ = 0, atlasTexture_ = 0, white_ = 0;
  size_t vboCapacity_ = 0;
  bool offscreenSized_ = false;
  GLsync lastFrame_ = nullptr;
};

}  // namespace vxd2d
