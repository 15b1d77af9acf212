#include "d2d/gl_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "d2d/d2d_internal.h"
#include "vx_support.h"
#include "vx_window.h"

namespace vxd2d {

HRESULT GlCanvas::Make(UINT width, UINT height) {
  width_ = width;
  height_ = height;
  // The offscreen picture starts at one pixel: a window of the picture's
  // size is drawn straight into, and needs it only for a read-back.
  ForgetGlErrors();
  glGenTextures(1, &color_);
  glBindTexture(GL_TEXTURE_2D, color_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glGenTextures(1, &atlasTexture_);
  glBindTexture(GL_TEXTURE_2D, atlasTexture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, GlyphAtlas::kSide, GlyphAtlas::kSide, 0, GL_RED, GL_UNSIGNED_BYTE,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (!GlAllocated(vxtest::GlStore::GlyphAtlas, "the %d x %d glyph atlas", GlyphAtlas::kSide, GlyphAtlas::kSide)) {
    return E_OUTOFMEMORY;
  }

  glGenFramebuffers(1, &fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    VxReportOnce("OpenGL framebuffer incomplete", "cannot render into an RGBA8 texture");
    return kNoHardwareDevice;
  }
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);

  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenBuffers(1, &vbo_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  for (GLuint i = 0; i < 4; ++i) {
    glEnableVertexAttribArray(i);
    glVertexAttribDivisor(i, 1);
  }
  return WarmUp();
}

void GlCanvas::Destroy() {
  if (lastFrame_) glDeleteSync(lastFrame_);
  lastFrame_ = nullptr;
  for (auto& p : programs_) glDeleteProgram(p.second.id);
  programs_.clear();
  glDeleteVertexArrays(1, &vao_);
  glDeleteBuffers(1, &vbo_);
  glDeleteFramebuffers(1, &fbo_);
  GLuint textures[3] = {color_, atlasTexture_, white_};
  glDeleteTextures(3, textures);
  vao_ = vbo_ = fbo_ = color_ = atlasTexture_ = white_ = 0;
}

const Program* GlCanvas::ProgramFor(int mask) {
  auto found = programs_.find(mask);
  if (found != programs_.end()) return found->second.id ? &found->second : nullptr;
  Program& prog = programs_[mask];  // a failure stays cached as id 0
  return BuildProgram(mask, &prog) ? &prog : nullptr;
}

// Compiles the program of every shape with plain paint and runs each once
// on an instance outside the picture: the driver builds its code for a
// program at its first draw, and a frame that waits for that stutters.
HRESULT GlCanvas::WarmUp() {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, std::max<UINT>(width_, 1), std::max<UINT>(height_, 1));
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, atlasTexture_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, white_);
  Instance far{};
  Set(far.g0, -1e4f, -1e4f, 1.0f, 1.0f);
  Set(far.g1, 0.0f, 0.0f, 1.0f, 1.0f);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  ForgetGlErrors();
  glBufferData(GL_ARRAY_BUFFER, sizeof far, &far, GL_STREAM_DRAW);
  if (!GlAllocated(vxtest::GlStore::VertexBuffer, "a vertex buffer of %zu bytes", sizeof far)) {
    return E_OUTOFMEMORY;
  }
  for (int shape = 0; shape <= kShapeCount; ++shape) {
    const int kind = shape < kShapeCount ? shape : kSprite | kNearest;
    const Program* program = ProgramFor(MaskOf(kind));
    if (!program) return kNoHardwareDevice;
    far.kind = static_cast<float>(kind);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof far, &far);
    glUniform2f(program->size, static_cast<float>(std::max<UINT>(width_, 1)),
                static_cast<float>(std::max<UINT>(height_, 1)));
    glUniform3f(program->row0, 1, 0, 0);
    glUniform3f(program->row1, 0, 1, 0);
    glUniform1f(program->scale, 1);
    glUniform1f(program->unit, 1);
    DrawInstances(0, 1);
  }
  glFinish();
  return S_OK;
}

bool GlCanvas::Upload(const std::vector<Instance>& ordered) {
  // At most one frame in flight: this one was recorded and ordered while
  // the rasteriser finished the last one.
  if (lastFrame_) {
    glClientWaitSync(lastFrame_, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000);  // a timeout only costs pacing
    glDeleteSync(lastFrame_);
    lastFrame_ = nullptr;
  }
  glBindVertexArray(vao_);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, atlasTexture_);
  glActiveTexture(GL_TEXTURE0);

  // One upload for the frame: the buffer is orphaned, then refilled.
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  size_t bytes = ordered.size() * sizeof(Instance);
  if (bytes > vboCapacity_) vboCapacity_ = std::max<size_t>(bytes * 2, 1 << 20);
  ForgetGlErrors();
  glBufferData(GL_ARRAY_BUFFER, vboCapacity_, nullptr, GL_STREAM_DRAW);
  if (!GlAllocated(vxtest::GlStore::VertexBuffer, "a vertex buffer of %zu bytes", vboCapacity_)) {
    vboCapacity_ = 0;
    return false;
  }
  if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, ordered.data());
  return true;
}

bool GlCanvas::SizeOffscreen() {
  if (offscreenSized_) return true;
  glBindTexture(GL_TEXTURE_2D, color_);
  ForgetGlErrors();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, std::max<UINT>(width_, 1), std::max<UINT>(height_, 1), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, nullptr);
  if (!GlAllocated(vxtest::GlStore::OffscreenPicture, "a %u x %u offscreen picture", width_, height_)) return false;
  offscreenSized_ = true;
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  return true;
}

void GlCanvas::Render(bool offscreen, const std::vector<Draw>& draws, GlyphAtlas& atlas, bool again,
                      TextureLookup& textures) {
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);  // the attribute pointers are set from it
  glBindFramebuffer(GL_FRAMEBUFFER, offscreen ? fbo_ : 0);
  glViewport(0, 0, width_, height_);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  const Program* current = nullptr;
  const D2D1_MATRIX_3X2_F* applied = nullptr;
  int uploaded = again && atlas.generation() == 0 ? 0 : -1;  // the atlas's generations in the texture
  auto uploadThrough = [&](int generation) {
    if (generation <= uploaded) return;
    glActiveTexture(GL_TEXTURE1);
    while (uploaded < generation) atlas.Upload(++uploaded, again);
    glActiveTexture(GL_TEXTURE0);
  };
  for (const Draw& d : draws) {
    uploadThrough(d.segment->atlasGeneration);
    if (d.segment->clear) {
      const float* c = d.segment->clearColor;
      glDisable(GL_BLEND);
      glClearColor(std::min(1.0f, std::max(0.0f, c[0])), std::min(1.0f, std::max(0.0f, c[1])),
                   std::min(1.0f, std::max(0.0f, c[2])), std::min(1.0f, std::max(0.0f, c[3])));
      glClear(GL_COLOR_BUFFER_BIT);
      glEnable(GL_BLEND);
      continue;
    }
    const Program* program = ProgramFor(d.mask);
    if (!program) continue;
    if (program != current) {
      glUseProgram(program->id);
      glUniform2f(program->size, static_cast<float>(width_), static_cast<float>(height_));
      current = program;
      applied = nullptr;
    }
    if (!applied || std::memcmp(applied, &d.segment->transform, sizeof d.segment->transform) != 0) {
      const D2D1_MATRIX_3X2_F& m = d.segment->transform;
      glUniform3f(program->row0, m._11, m._21, m._31);
      glUniform3f(program->row1, m._12, m._22, m._32);
      float scale = std::sqrt(std::fabs(m._11 * m._22 - m._12 * m._21));
      scale = std::max(scale, 1e-6f);
      glUniform1f(program->scale, scale);
      glUniform1f(program->unit, 1.0f / scale);
      applied = &d.segment->transform;
    }
    GlTexture* t = d.owner ? textures.TextureFor(d.owner) : nullptr;
    if (d.owner && !t) continue;
    glBindTexture(GL_TEXTURE_2D, t ? t->name : white_);
    DrawInstances(d.first, d.count);
  }
  uploadThrough(atlas.generation());
}

void GlCanvas::DrawInstances(size_t first, size_t count) {
  const uintptr_t base = first * sizeof(Instance);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(base));
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(base + 16));
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(base + 32));
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(base + 48));
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(count));
}

void GlCanvas::Blit(int dw, int dh) {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glDisable(GL_BLEND);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const RECT to = VxPictureInDrawable({static_cast<int>(width_), static_cast<int>(height_)}, {dw, dh});
  const int w = to.right - to.left, h = to.bottom - to.top;
  if (w > 0 && h > 0) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    // OpenGL's rows count from the bottom.
    glBlitFramebuffer(0, 0, width_, height_, to.left, dh - to.bottom, to.right, dh - to.top, GL_COLOR_BUFFER_BIT,
                      (w == static_cast<int>(width_) && h == static_cast<int>(height_)) ? GL_NEAREST : GL_LINEAR);
  }
}

void GlCanvas::EndFrame() {
  lastFrame_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
}

void GlCanvas::Read(std::vector<uint8_t>& rgba) {
  rgba.resize(static_cast<size_t>(width_) * height_ * 4);
  glFinish();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // OpenGL's rows run bottom-up.
  const size_t row = static_cast<size_t>(width_) * 4;
  for (UINT y = 0; y < height_ / 2; ++y)
    std::swap_ranges(rgba.begin() + y * row, rgba.begin() + (y + 1) * row, rgba.begin() + (height_ - 1 - y) * row);
}

}  // namespace vxd2d
