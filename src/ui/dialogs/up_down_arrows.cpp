/*
 * Both arrows end in StepBy, which reads the number out of the line edit, moves it within the
 * range and hands it to SetPosition to store and write back. position_ is the fallback for a field
 * whose text gives no number in the range.
 */
#include "ui/dialogs/up_down_arrows.h"

#include "ui/qt_text.h"

namespace korvane::ui {

namespace {

QToolButton* MakeArrow(Qt::ArrowType arrow, const QString& name, const QString& purpose, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setArrowType(arrow);
  button->setObjectName(name);
  button->setAccessibleName(purpose);
  button->setAutoRepeat(true);
  // The field keeps the focus, as a click on the arrows is not a move away
  // from the number.
  button->setFocusPolicy(Qt::NoFocus);
  button->setIconSize(QSize(6, 6));
  return button;
}

}  // namespace

UpDownArrows::UpDownArrows(QLineEdit* buddy, int minimum, int maximum, QWidget* parent)
    : QWidget(parent),
      buddy_(buddy),
      up_(MakeArrow(Qt::UpArrow, buddy->objectName() + QStringLiteral("Up"), QText<23214>(), this)),
      down_(MakeArrow(Qt::DownArrow, buddy->objectName() + QStringLiteral("Down"), QText<23215>(), this)),
      minimum_(minimum),
      maximum_(maximum),
      position_(minimum) {
  setObjectName(buddy->objectName() + QStringLiteral("Arrows"));
  connect(up_, &QToolButton::clicked, this, [this] { StepBy(1); });
  connect(down_, &QToolButton::clicked, this, [this] { StepBy(-1); });
}

void UpDownArrows::SetPosition(int position) {
  position_ = position;
  buddy_->setText(QString::number(position));
}

void UpDownArrows::StepBy(int steps) {
  const int span = maximum_ - minimum_ + 1;
  // Counted from zero the range wraps by remainder. For 1 to 10 the span is 10: a step up from 10
  // gives 10 % 10 = 0, so 1; a step down from 1 gives -1, which C++ keeps negative, so the span is
  // added: 9, so 10.
  int next = (PositionFromBuddy() - minimum_ + steps) % span;
  if (next < 0) next += span;
  SetPosition(minimum_ + next);
}

int UpDownArrows::PositionFromBuddy() const {
  const QString text = buddy_->text();
  int value = 0;
  int digits = 0;
  // Digits of other scripts also pass isDigit, hence the ASCII bound. "12 ms" reads as 12, " 12"
  // as no number.
  while (digits < text.size() && text.at(digits).isDigit() && text.at(digits).unicode() < 128) {
    value = value * 10 + text.at(digits).digitValue();
    ++digits;
  }
  if (digits == 0 || value < minimum_ || value > maximum_) return position_;
  return value;
}

void UpDownArrows::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int upper = height() / 2;
  up_->setGeometry(0, 0, width(), upper);
  // The lower arrow takes the odd pixel: a height of 21 splits into 10 and 11.
  down_->setGeometry(0, upper, width(), height() - upper);
}

}  // namespace korvane::ui
