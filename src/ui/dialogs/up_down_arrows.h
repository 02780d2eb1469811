#pragma once
// A pair of arrows attached to a short number field: each click steps the
// field's number by one within a range, wrapping at both ends, and writes it
// back into the field. The field stays the place where the number lives, so
// a number typed by hand is where the next click starts.

#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

namespace korvane::ui {

class UpDownArrows : public QWidget {
  Q_OBJECT

 public:
  UpDownArrows(QLineEdit* buddy, int minimum, int maximum, QWidget* parent);

  // The number the arrows step from; the field is set to it.
  void SetPosition(int position);
  int Position() const { return position_; }

  QToolButton* UpButton() const { return up_; }
  QToolButton* DownButton() const { return down_; }

  void StepBy(int steps);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The field's leading digits, when it starts with one; else the last
  // position, as a field left empty has no number of its own.
  int PositionFromBuddy() const;

  QLineEdit* buddy_;
  QToolButton* up_;
  QToolButton* down_;
  int minimum_;
  int maximum_;
  int position_;
};

}  // namespace korvane::ui
