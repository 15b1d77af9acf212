#include "d2d/glyph_atlas.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace vxd2d {

namespace {
// Glyphs of released formats stay listed until the atlas starts over: a run
// through many sizes of tiny glyphs must not grow the list without end.
constexpr size_t kMaxEntries = 1 << 16;
}  // namespace

GlyphAtlas::GlyphAtlas() {
  slots_.reserve(1024);
  uses_.reserve(256);
  generationStart_.reserve(8);
  generationStart_.push_back(0);
}

void GlyphAtlas::Clear() {
  slots_.clear();
  x_ = y_ = rowHeight_ = 0;
}

void GlyphAtlas::BeginFrame() {
  if (unsent_ || y_ > kSide * 3 / 4 || slots_.size() > kMaxEntries) Clear();
  unsent_ = false;
  uses_.clear();
  generationStart_.assign(1, 0);
  generation_ = 0;
  ++stamp_;
}

void GlyphAtlas::StartOver() {
  Clear();
  generationStart_.push_back(uses_.size());
  ++generation_;
  ++stamp_;
}

bool GlyphAtlas::Room(int width, int height, Slot* slot) {
  if (x_ + width + 1 > kSide) {
    x_ = 0;
    y_ += rowHeight_ + 1;
    rowHeight_ = 0;
  }
  if (width + 1 > kSide || y_ + height + 1 > kSide) return false;
  *slot = Slot{x_, y_};
  x_ += width + 1;
  rowHeight_ = std::max(rowHeight_, height);
  return true;
}

bool GlyphAtlas::Place(const VxGlyphBitmap& glyph, Slot* slot) {
  auto found = slots_.find(glyph.id);
  if (found != slots_.end()) {
    *slot = found->second.slot;
    if (found->second.stamp != stamp_) {
      found->second.stamp = stamp_;
      uses_.push_back(Use{glyph.coverage, glyph.box.width, glyph.box.height, *slot, false});
    }
    return true;
  }
  if (!Room(glyph.box.width, glyph.box.height, slot)) return false;
  slots_.emplace(glyph.id, Entry{*slot, stamp_});
  unsent_ = true;
  uses_.push_back(Use{glyph.coverage, glyph.box.width, glyph.box.height, *slot, true});
  return true;
}

bool GlyphAtlas::PlacePart(int width, int height, const uint8_t* coverage, Slot* slot) {
  if (!Room(width, height, slot)) return false;
  uses_.push_back(Use{coverage, width, height, *slot, true});
  return true;
}

void GlyphAtlas::Upload(int g, bool all) {
  if (g < 0 || g > generation_) return;
  const size_t end = g < generation_ ? generationStart_[g + 1] : uses_.size();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (size_t i = generationStart_[g]; i < end; ++i) {
    const Use& u = uses_[i];
    if (all || u.placed) {
      glTexSubImage2D(GL_TEXTURE_2D, 0, u.slot.x, u.slot.y, u.width, u.height, GL_RED, GL_UNSIGNED_BYTE, u.coverage);
    }
  }
  if (g == generation_) unsent_ = false;
}

}  // namespace vxd2d
