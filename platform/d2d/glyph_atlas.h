// The glyph atlas: where the glyphs a target draws lie in its 8-bit coverage
// texture. Whole glyph rasters go in once each and stay across frames;
// parts of glyphs too large to keep whole go in for one frame. No copy of
// the atlas is kept on this side: what goes in is uploaded from the text
// layer's rasters and the frame's parts, which outlive the frame's drawing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "vx_text.h"

namespace vxd2d {

class GlyphAtlas {
 public:
  static constexpr int kSide = 2048;
  struct Slot {
    int x, y;
  };

  GlyphAtlas();
  // Starts a frame. An atlas filled past three quarters starts over first,
  // so that frames rarely need to; so does one whose last frame never
  // uploaded what it placed.
  void BeginFrame();
  // Where the raster lies, placed on first use. False when it finds no room:
  // then StartOver and place it again. A raster of at most
  // kVxKeptGlyphSide a side always finds room in an atlas started over.
  bool Place(const VxGlyphBitmap& glyph, Slot* slot);
  // Places a part of a larger glyph, for this frame only.
  bool PlacePart(int width, int height, const uint8_t* coverage, Slot* slot);
  // Starts over within a frame: what is placed from here on is the frame's
  // next generation, drawn after the earlier ones and over their texels.
  void StartOver();
  int generation() const { return generation_; }
  // Uploads into the bound GL_R8 texture of kSide x kSide what generation g
  // of the frame placed; or, `all`, everything it uses, to draw the frame
  // again once later generations have overwritten it.
  void Upload(int g, bool all);

 private:
  struct Entry {
    Slot slot;
    uint64_t stamp;  // the frame and generation that last used it
  };
  struct Use {
    const uint8_t* coverage;
    int width, height;
    Slot slot;
    bool placed;  // new to the texture
  };
  bool Room(int width, int height, Slot* slot);
  void Clear();

  std::unordered_map<uint64_t, Entry> slots_;  // by glyph id
  std::vector<Use> uses_;                      // this frame's, in generations
  std::vector<size_t> generationStart_;        // where each generation begins in uses_
  uint64_t stamp_ = 0;
  int generation_ = 0;
  int x_ = 0, y_ = 0, rowHeight_ = 0;
  bool unsent_ = false;  // placed since the last generation's upload
};

}  // namespace vxd2d
