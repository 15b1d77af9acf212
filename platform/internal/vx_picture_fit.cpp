// The picture's place in a drawable of another size, for the render target
// that draws it there and the window layer that maps the pointer back.
#include "vx_window.h"

#include <algorithm>
#include <cmath>

RECT VxPictureInDrawable(VxSize picture, VxSize drawable) {
  if (picture.width <= 0 || picture.height <= 0 || drawable.width <= 0 || drawable.height <= 0) return RECT{};
  const double scale = std::min(static_cast<double>(drawable.width) / picture.width,
                                static_cast<double>(drawable.height) / picture.height);
  const int w = static_cast<int>(std::lround(picture.width * scale));
  const int h = static_cast<int>(std::lround(picture.height * scale));
  // OpenGL counts rows from the bottom: the bar below gets the smaller half.
  const int left = (drawable.width - w) / 2, below = (drawable.height - h) / 2;
  const int top = drawable.height - below - h;
  return RECT{left, top, left + w, top + h};
}

POINT VxPictureAt(POINT point, VxSize window, VxSize drawable, VxSize picture) {
  const RECT at = VxPictureInDrawable(picture, drawable);
  if (window.width <= 0 || window.height <= 0 || at.right <= at.left || at.bottom <= at.top) return point;
  // The middle of the point, in the drawable's pixels, then in the picture's.
  const double x = (point.x + 0.5) * drawable.width / window.width;
  const double y = (point.y + 0.5) * drawable.height / window.height;
  return POINT{static_cast<LONG>(std::floor((x - at.left) * picture.width / (at.right - at.left))),
               static_cast<LONG>(std::floor((y - at.top) * picture.height / (at.bottom - at.top)))};
}
