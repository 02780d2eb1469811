#pragma once
// The main window: the form of controls, the menu with its accelerators, the
// status bar. It knows nothing of the engine; what the operator does reaches
// the controller, and the bridges read and change the controls.

#include <QAction>
#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>

#include "ui/dialog_units.h"
#include "ui/log_view.h"

namespace korvane::ui {

class WindowController {
 public:
  virtual ~WindowController() = default;
  // A command of a button, a menu item or an accelerator, by its id.
  virtual void OnCommand(int id) = 0;
  virtual void OnStateIconClicked() = 0;
  // The close box, Alt+F4 or Exit: true when the window may close.
  virtual bool OnCloseRequest() = 0;
};

// The state icon reports clicks.
class StateIcon : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);

  void SetController(WindowController* controller) { controller_ = controller; }

  QWidget* Control(int id) const { return controls_.value(id); }
  template <typename T>
  T* ControlAs(int id) const {
    return qobject_cast<T*>(Control(id));
  }
  // Menu items by their command ids.
  QAction* Action(int id) const { return actions_.value(id); }

  LogView* Log() const { return log_; }
  QProgressBar* Progress() const { return progress_; }
  QLabel* StatusText() const { return statusText_; }
  StateIcon* StateIconControl() const { return stateIcon_; }
  QLabel* StatusBarText() const { return statusBarText_; }
  QLabel* StatusBarIcon() const { return statusBarIcon_; }
  QLabel* Clock() const { return clock_; }
  const DialogUnits& Units() const { return units_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildForm(QWidget* form);
  void BuildMenu();
  void BuildStatusBar();
  QAction* AddAction(QMenu* menu, int id, const QString& text, int pictureId);
  void Command(int id);

  WindowController* controller_ = nullptr;
  DialogUnits units_;
  QHash<int, QWidget*> controls_;
  QHash<int, QAction*> actions_;
  LogView* log_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* statusText_ = nullptr;
  StateIcon* stateIcon_ = nullptr;
  QLabel* statusBarText_ = nullptr;
  QLabel* statusBarIcon_ = nullptr;
  QLabel* clock_ = nullptr;
};

}  // namespace korvane::ui
