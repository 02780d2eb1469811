#pragma once
// Forms are laid out in dialog units, as their tables give them, and
// converted with the metrics of the form's font: a horizontal unit is a
// quarter of the average character width, a vertical unit an eighth of the
// character height. Pixel geometry would not survive another font or DPI.

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace korvane::ui {

struct DialogRect {
  int x, y, width, height;
};

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  DialogUnits(int baseWidth, int baseHeight) : baseWidth_(baseWidth), baseHeight_(baseHeight) {}

  int BaseWidth() const { return baseWidth_; }
  int BaseHeight() const { return baseHeight_; }
  int X(int units) const;
  int Y(int units) const;
  QRect ToPixels(const DialogRect& rect) const;
  QSize ToPixels(int width, int height) const;

 private:
  int baseWidth_;
  int baseHeight_;
};

// The font every form of the program uses: the templates ask for an 8-point
// sans serif dialog font.
QFont FormFont();

// Where a dialog goes: its centre over the centre of the owner (rounding
// toward zero), then pushed back inside the screen; one larger than the
// screen keeps its top left corner on it.
QPoint CentredOver(const QRect& owner, const QSize& own, const QRect& screen);

}  // namespace korvane::ui
