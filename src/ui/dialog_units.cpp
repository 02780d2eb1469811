#include "ui/dialog_units.h"

#include <QFontMetrics>

namespace korvane::ui {

namespace {

// Rounded to the nearest pixel, as the window system scales dialog units.
int Scale(int units, int base, int divisor) {
  // Half the divisor is added away from zero: 11 units at base 6 and divisor 4 give (66 + 2) / 4 =
  // 17, and -11 units give -17.
  const long long product = static_cast<long long>(units) * base;
  const long long half = divisor / 2;
  return static_cast<int>(product >= 0 ? (product + half) / divisor : (product - half) / divisor);
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Dividing by 26 gives twice the mean width of the 52 letters, and the added 1 rounds the
  // halving: 338 gives 13, then 14 / 2 = 7.
  baseWidth_ = (letters / 26 + 1) / 2;
  baseHeight_ = metrics.height();
}

int DialogUnits::X(int units) const { return Scale(units, baseWidth_, 4); }
int DialogUnits::Y(int units) const { return Scale(units, baseHeight_, 8); }

QRect DialogUnits::ToPixels(const DialogRect& rect) const {
  return QRect(X(rect.x), Y(rect.y), X(rect.width), Y(rect.height));
}

QSize DialogUnits::ToPixels(int width, int height) const { return QSize(X(width), Y(height)); }

QFont FormFont() {
  QFont font(QStringLiteral("Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(8);
  return font;
}

QPoint CentredOver(const QRect& owner, const QSize& own, const QRect& screen) {
  // Integer division rounds toward zero, also for a negative difference.
  int x = owner.left() + (owner.width() - own.width()) / 2;
  int y = owner.top() + (owner.height() - own.height()) / 2;
  if (x + own.width() > screen.left() + screen.width()) x = screen.left() + screen.width() - own.width();
  if (y + own.height() > screen.top() + screen.height()) y = screen.top() + screen.height() - own.height();
  // Last, so that a window larger than the screen keeps its title bar and
  // its left edge on it: what runs over goes off the right and the bottom.
  if (x < screen.left()) x = screen.left();
  if (y < screen.top()) y = screen.top();
  return {x, y};
}

}  // namespace korvane::ui
