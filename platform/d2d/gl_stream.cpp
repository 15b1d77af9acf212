#include "d2d/gl_stream.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "vx_text.h"

namespace vxd2d {
namespace {

// The brush as the instance's colour and kind flags; false for brushes not ours.
bool Paint(ID2D1Brush* brush, Instance* inst, int* kind, ID2D1Resource** owner) {
  if (auto* solid = OurObject<SolidBrush>(brush)) {
    const D2D1_COLOR_F& c = solid->color_;
    float a = c.a * solid->opacity_;
    inst->col[0] = c.r * a;
    inst->col[1] = c.g * a;
    inst->col[2] = c.b * a;
    inst->col[3] = a;
    *owner = nullptr;
    return true;
  }
  if (auto* gradient = OurObject<LinearGradientBrush>(brush)) {
    gradient->Parameter(&inst->col[0], &inst->col[1], &inst->col[2]);
    inst->col[3] = gradient->GetOpacity();
    *kind |= kGradient | (static_cast<int>(gradient->stops()->GetExtendMode()) << kExtendShift);
    *owner = gradient->stops();
    return true;
  }
  return false;
}

float CapCode(D2D1_CAP_STYLE cap) {
  switch (cap) {
    case D2D1_CAP_STYLE_FLAT: return kCapFlat;
    case D2D1_CAP_STYLE_SQUARE: return kCapSquare;
    default: return kCapRound;
  }
}

}  // namespace

void FrameStream::Reserve() {
  instances_.reserve(1 << 15);
  segments_.reserve(256);
  owners_.reserve(1 << 15);
  held_.reserve(64);
  glyphs_.reserve(256);
}

void FrameStream::Begin(const D2D1_MATRIX_3X2_F& transform, unsigned width, unsigned height) {
  ReleaseHeld();
  instances_.clear();
  owners_.clear();
  segments_.clear();
  transform_ = transform;
  newSegment_ = true;
  lastHeld_ = nullptr;
  width_ = width;
  height_ = height;
  failure_ = S_OK;
  atlas_->BeginFrame();
  // Parts are kept for the next frame that draws large glyphs, but not past one that draws none.
  if (partsUsed_ == 0) std::vector<std::vector<uint8_t>>().swap(parts_);
  partsUsed_ = 0;
}

void FrameStream::SetTransform(const D2D1_MATRIX_3X2_F& transform) {
  transform_ = transform;
  newSegment_ = true;
}

void FrameStream::ReleaseHeld() {
  for (IUnknown* r : held_) r->Release();
  held_.clear();
}

void FrameStream::Hold(IUnknown* object) {
  if (!object || object == lastHeld_) return;
  object->AddRef();
  held_.push_back(object);
  lastHeld_ = object;
}

Instance* FrameStream::Push(ID2D1Resource* owner) {
  if (newSegment_ || segments_.empty() || segments_.back().clear) {
    segments_.push_back(Segment{false, {0, 0, 0, 0}, instances_.size(), 0, transform_, atlas_->generation()});
    newSegment_ = false;
  }
  Hold(owner);
  ++segments_.back().count;
  owners_.push_back(owner);
  instances_.emplace_back();
  return &instances_.back();
}

bool FrameStream::PaintOf(ID2D1Brush* brush, int kind, bool aliased, Painted* painted) {
  painted->owner = nullptr;
  if (!Paint(brush, &painted->paint, &kind, &painted->owner)) return false;
  painted->kind = aliased ? kind | kAliased : kind;
  return true;
}

Instance* FrameStream::Push(const Painted& painted) {
  Instance* inst = Push(painted.owner);
  std::copy(painted.paint.col, painted.paint.col + 4, inst->col);
  inst->kind = static_cast<float>(painted.kind);
  return inst;
}

Instance* FrameStream::Shape(ID2D1Brush* brush, int kind, bool aliased) {
  Painted painted;
  return PaintOf(brush, kind, aliased, &painted) ? Push(painted) : nullptr;
}

void FrameStream::Clear(const D2D1_COLOR_F& color) {
  segments_.push_back(
      Segment{true, {color.r * color.a, color.g * color.a, color.b * color.a, color.a}, 0, 0, transform_});
  newSegment_ = true;
}

void FrameStream::Line(D2D1_POINT_2F p0, D2D1_POINT_2F p1, ID2D1Brush* brush, float width,
                       ID2D1StrokeStyle* stroke, bool aliased) {
  float startCap = CapCode(stroke ? stroke->GetStartCap() : D2D1_CAP_STYLE_FLAT);
  float endCap = CapCode(stroke ? stroke->GetEndCap() : D2D1_CAP_STYLE_FLAT);
  Instance* inst = Shape(brush, kLine, aliased);
  if (!inst) return;
  float dx = p1.x - p0.x, dy = p1.y - p0.y;
  SetLine(inst, p0.x, p0.y, p1.x, p1.y, 0.5f * std::fabs(width), startCap, endCap,
          0.5f * std::sqrt(dx * dx + dy * dy));
}

void FrameStream::Rect(const D2D1_RECT_F& r, ID2D1Brush* brush, float width, bool fill, bool aliased) {
  Instance* inst = Shape(brush, fill ? kRectFill : kRectStroke, aliased);
  if (!inst) return;
  SetOutline(inst, 0.5f * (r.left + r.right), 0.5f * (r.top + r.bottom), 0.5f * std::fabs(r.right - r.left),
             0.5f * std::fabs(r.bottom - r.top), fill ? 0.0f : 0.5f * std::fabs(width));
}

void FrameStream::Rounded(const D2D1_ROUNDED_RECT& rr, ID2D1Brush* brush, float width, bool aliased) {
  Instance* inst = Shape(brush, kRoundedStroke, aliased);
  if (!inst) return;
  const D2D1_RECT_F& r = rr.rect;
  SetOutline(inst, 0.5f * (r.left + r.right), 0.5f * (r.top + r.bottom), 0.5f * std::fabs(r.right - r.left),
             0.5f * std::fabs(r.bottom - r.top), 0.5f * std::fabs(width), std::fabs(rr.radiusX),
             std::fabs(rr.radiusY));
}

void FrameStream::Ellipse(const D2D1_ELLIPSE& e, ID2D1Brush* brush, float width, bool fill, bool aliased) {
  Instance* inst = Shape(brush, fill ? kEllipseFill : kEllipseStroke, aliased);
  if (!inst) return;
  // A zero radius would divide by zero in the distance estimate.
  SetOutline(inst, e.point.x, e.point.y, std::max(std::fabs(e.radiusX), 1e-3f), std::max(std::fabs(e.radiusY), 1e-3f),
             fill ? 0.0f : 0.5f * std::fabs(width));
}

void FrameStream::Bitmap(vxd2d::Bitmap* bitmap, const D2D1_RECT_F& dest, float opacity,
                         D2D1_BITMAP_INTERPOLATION_MODE mode, const D2D1_RECT_F* source, bool aliased) {
  float dpiX, dpiY;
  bitmap->GetDpi(&dpiX, &dpiY);
  const float toPxX = dpiX / 96.0f, toPxY = dpiY / 96.0f;
  const float bw = static_cast<float>(bitmap->width()), bh = static_cast<float>(bitmap->height());
  D2D1_RECT_F src = source ? D2D1_RECT_F{source->left * toPxX, source->top * toPxY, source->right * toPxX,
                                         source->bottom * toPxY}
                           : D2D1_RECT_F{0, 0, bw, bh};
  float sw = src.right - src.left, sh = src.bottom - src.top;
  float dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  if (!(sw > 0.0f && sh > 0.0f && dw > 0.0f && dh > 0.0f)) return;
  // Only the part of the source inside the bitmap draws, where the whole
  // source would have put it.
  D2D1_RECT_F clipped{std::max(src.left, 0.0f), std::max(src.top, 0.0f), std::min(src.right, bw),
                      std::min(src.bottom, bh)};
  if (!(clipped.right > clipped.left && clipped.bottom > clipped.top)) return;
  const float kx = dw / sw, ky = dh / sh;
  D2D1_RECT_F d{dest.left + (clipped.left - src.left) * kx, dest.top + (clipped.top - src.top) * ky,
                dest.left + (clipped.right - src.left) * kx, dest.top + (clipped.bottom - src.top) * ky};
  Instance* inst = Push(bitmap);
  SetTextured(inst, 0.5f * (d.left + d.right), 0.5f * (d.top + d.bottom), 0.5f * (d.right - d.left),
              0.5f * (d.bottom - d.top), clipped.left, clipped.top, clipped.right, clipped.bottom);
  float o = std::min(1.0f, std::max(0.0f, opacity));
  Set(inst->col, o, o, o, o);
  int kind = kSprite;
  if (mode == D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR) kind |= kNearest;
  if (aliased) kind |= kAliased;
  inst->kind = static_cast<float>(kind);
}

bool FrameStream::Shows(float left, float top, float width, float height) const {
  const D2D1_MATRIX_3X2_F& m = transform_;
  float l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
  for (const float x : {left, left + width}) {
    for (const float y : {top, top + height}) {
      const float px = m._11 * x + m._21 * y + m._31, py = m._12 * x + m._22 * y + m._32;
      l = std::min(l, px);
      r = std::max(r, px);
      t = std::min(t, py);
      b = std::max(b, py);
    }
  }
  // A pixel's margin covers rounding in the shader; a box that is not a number shows nowhere.
  return r >= -1.0f && b >= -1.0f && l <= width_ + 1.0f && t <= height_ + 1.0f;
}

// An atlas full within the frame starts over; the glyphs after that draw
// from a new generation of it, in a segment of their own.
bool FrameStream::PlaceGlyph(const VxGlyphBitmap& glyph, GlyphAtlas::Slot* slot) {
  if (atlas_->Place(glyph, slot)) return true;
  atlas_->StartOver();
  newSegment_ = true;
  return atlas_->Place(glyph, slot);
}

void FrameStream::Text(const WCHAR* text, UINT32 length, IDWriteTextFormat* format, const D2D1_RECT_F& layout,
                       ID2D1Brush* brush, bool aliased) {
  glyphs_.clear();
  if (!VxLayoutText(format, text, length, layout, glyphs_) || glyphs_.empty()) return;
  Painted painted;  // once for all the glyphs
  if (!PaintOf(brush, kGlyph, aliased, &painted)) return;
  Hold(format);  // and with it the rasters of its glyphs
  for (const VxPlacedGlyph& g : glyphs_) {
    const VxGlyphBox box = VxGlyphBounds(g.glyph);
    if (!Shows(g.x + box.left, g.y + box.top, box.width, box.height)) continue;
    if (box.width > kVxKeptGlyphSide || box.height > kVxKeptGlyphSide) {
      LargeGlyph(g, box, painted);
      continue;
    }
    const VxGlyphBitmap* raster = VxGlyphRaster(g.glyph);
    GlyphAtlas::Slot slot;
    if (!raster) {
      failure_ = E_FAIL;
      continue;
    }
    if (!PlaceGlyph(*raster, &slot)) continue;  // cannot happen: a kept raster fits an empty atlas
    Instance* inst = Push(painted);
    const float hw = 0.5f * box.width, hh = 0.5f * box.height;
    SetTextured(inst, g.x + box.left + hw, g.y + box.top + hh, hw, hh, static_cast<float>(slot.x),
                static_cast<float>(slot.y), static_cast<float>(slot.x + box.width),
                static_cast<float>(slot.y + box.height));
  }
}

// What of a glyph too large to keep whole shows on the target is rasterised,
// at no finer a scale than the target shows it, in parts the atlas takes.
void FrameStream::LargeGlyph(const VxPlacedGlyph& g, const VxGlyphBox& box, const Painted& painted) {
  const D2D1_MATRIX_3X2_F& m = transform_;
  const float det = m._11 * m._22 - m._12 * m._21;
  if (!std::isfinite(det) || det == 0.0f) return;  // nothing shows
  // The target's corners in the glyph's pixels, from its origin.
  float l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
  for (const float x : {0.0f, static_cast<float>(width_)}) {
    for (const float y : {0.0f, static_cast<float>(height_)}) {
      const float dx = x - m._31, dy = y - m._32;
      const float ux = (m._22 * dx - m._21 * dy) / det - g.x, uy = (m._11 * dy - m._12 * dx) / det - g.y;
      l = std::min(l, ux);
      r = std::max(r, ux);
      t = std::min(t, uy);
      b = std::max(b, uy);
    }
  }
  const float reach = std::max(std::hypot(m._11, m._12), std::hypot(m._21, m._22));
  const float scale = std::min(1.0f, reach);
  // Pixels at that scale, a pixel's margin round the target.
  const double left = std::floor(std::max<double>(l - 1.0f, box.left) * scale);
  const double top = std::floor(std::max<double>(t - 1.0f, box.top) * scale);
  const double right = std::ceil(std::min<double>(r + 1.0f, double(box.left) + box.width) * scale);
  const double bottom = std::ceil(std::min<double>(b + 1.0f, double(box.top) + box.height) * scale);
  if (!(right > left && bottom > top)) return;
  constexpr int kPart = kVxKeptGlyphSide;
  for (double y = top; y < bottom; y += kPart) {
    for (double x = left; x < right; x += kPart) {
      const int w = static_cast<int>(std::min<double>(kPart, right - x));
      const int h = static_cast<int>(std::min<double>(kPart, bottom - y));
      if (partsUsed_ == parts_.size()) parts_.emplace_back();
      std::vector<uint8_t>& part = parts_[partsUsed_];
      try {
        part.resize(static_cast<size_t>(w) * h);
      } catch (const std::bad_alloc&) {
        failure_ = E_OUTOFMEMORY;
        return;
      }
      if (!VxRenderGlyphPart(g.glyph, scale, static_cast<int>(x), static_cast<int>(y), w, h, part.data())) {
        failure_ = E_FAIL;
        continue;
      }
      if (std::all_of(part.begin(), part.end(), [](uint8_t c) { return c == 0; })) continue;
      ++partsUsed_;
      GlyphAtlas::Slot slot;
      if (!atlas_->PlacePart(w, h, part.data(), &slot)) {
        atlas_->StartOver();
        newSegment_ = true;
        if (!atlas_->PlacePart(w, h, part.data(), &slot)) continue;  // cannot happen: a part fits an empty atlas
      }
      Instance* inst = Push(painted);
      const double x0 = x / scale, x1 = (x + w) / scale, y0 = y / scale, y1 = (y + h) / scale;
      SetTextured(inst, static_cast<float>(g.x + 0.5 * (x0 + x1)), static_cast<float>(g.y + 0.5 * (y0 + y1)),
                  static_cast<float>(0.5 * (x1 - x0)), static_cast<float>(0.5 * (y1 - y0)),
                  static_cast<float>(slot.x), static_cast<float>(slot.y), static_cast<float>(slot.x + w),
                  static_cast<float>(slot.y + h));
    }
  }
}

}  // namespace vxd2d
