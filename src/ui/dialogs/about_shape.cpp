#include "ui/dialogs/about_shape.h"

#include <array>

namespace korvane::ui {

namespace {

// Left, top, right, bottom; right and bottom lie just outside the band. The
// top corners are rounder than the bottom ones.
struct Band {
  int left, top, right, bottom;
};
constexpr std::array<Band, 12> kBands{{
    {8, 1, 392, 2},
    {6, 2, 394, 3},
    {5, 3, 395, 4},
    {4, 4, 396, 5},
    {3, 5, 397, 6},
    {2, 6, 398, 8},
    {1, 8, 399, 263},
    {2, 263, 398, 265},
    {3, 265, 397, 266},
    {4, 266, 396, 267},
    {5, 267, 395, 268},
    {7, 268, 393, 269},
}};

}  // namespace

QRegion AboutShape() {
  QRegion shape;
  for (const Band& band : kBands) {
    shape += QRect(band.left, band.top, band.right - band.left, band.bottom - band.top);
  }
  return shape;
}

}  // namespace korvane::ui
