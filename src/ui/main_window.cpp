#include "ui/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>

#include "core/text_table.h"
#include "ui/form_table.h"
#include "ui/pictures.h"
#include "ui/qt_text.h"

namespace korvane::ui {

namespace {

// For ids known only at run time, such as those from the table's rows; QText takes its id as a
// template argument.
QString FormText(unsigned id) { return ToQString(Text(static_cast<TextId>(id))); }

// A menu text as stored holds its accelerator after a tab; Qt shows the
// shortcut of the action there itself.
QString MenuLabel(unsigned id) { return FormText(id).section(u'\t', 0, 0); }

// Button icons are drawn for a little less than the button's inner height.
QSize ButtonIconSize(const QRect& button) {
  // The height less 10, held between 12 and 24 pixels: a button 28 high gets 18, one 18 high gets
  // 12, one 40 high gets 24.
  const int side = std::max(12, std::min(button.height() - 10, 24));
  return {side, side};
}

}  // namespace

// The signal goes out on the press, not the release, and for whichever mouse button was pressed.
void StateIcon::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  emit clicked();
}

// The dialog units are measured from the same font that the window is given below. With two
// different fonts the texts would not fit the rectangles computed for them.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), units_(FormFont()) {
  setObjectName(QStringLiteral("mainWindow"));
  setFont(FormFont());
  setWindowIcon(PictureIcon(5100));
  setWindowTitle(QText<10026>());
  auto* form = new QWidget(this);
  form->setObjectName(QStringLiteral("form"));
  form->setFixedSize(units_.ToPixels(kFormWidth, kFormHeight));
  BuildForm(form);
  setCentralWidget(form);
  BuildMenu();
  BuildStatusBar();
  // A fixed-size window: the form was laid out for exactly this size.
  adjustSize();
  // The size hint takes in the menu and status bars, so both must be built before this point.
  setFixedSize(sizeHint());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(CentredOver(screen->availableGeometry(), frameGeometry().size(), screen->availableGeometry()));
  }
}

// Every widget becomes a child of the form, which deletes it; controls_ and the member pointers
// only refer to it. Each case creates its widget, and the shared steps after the switch name it,
// place it and file it under its id.
void MainWindow::BuildForm(QWidget* form) {
  for (const FormControl& entry : kMainForm) {
    const QRect rect = units_.ToPixels(entry.rect);
    const QString text = entry.textId != 0 ? FormText(entry.textId) : QString();
    QWidget* widget = nullptr;
    switch (entry.kind) {
      case ControlKind::kButton: {
        auto* button = new QPushButton(text, form);
        button->setIcon(PictureIcon(entry.pictureId));
        button->setIconSize(ButtonIconSize(rect));
        // The button can be reached with Tab, but a mouse click on it leaves the focus where it
        // was.
        button->setFocusPolicy(Qt::TabFocus);
        // The id is copied into the handler, since entry is a name for the current row only.
        connect(button, &QPushButton::clicked, this, [this, id = entry.id] { Command(id); });
        widget = button;
        break;
      }
      case ControlKind::kCheckBox:
        widget = new QCheckBox(text, form);
        break;
      case ControlKind::kRadio:
        widget = new QRadioButton(text, form);
        break;
      case ControlKind::kDropDown: {
        auto* list = new QComboBox(form);
        list->setAccessibleName(text);
        widget = list;
        // The table gives the height with the list opened; closed, the box
        // is as high as the font needs.
        widget->setGeometry(rect.x(), rect.y(), rect.width(), list->sizeHint().height());
        break;
      }
      case ControlKind::kEtchedLine: {
        auto* line = new QFrame(form);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        widget = line;
        break;
      }
      case ControlKind::kGroupBox:
        widget = new QGroupBox(text, form);
        break;
      case ControlKind::kLabel:
        widget = new QLabel(text, form);
        break;
      case ControlKind::kEdit: {
        auto* edit = new QLineEdit(form);
        edit->setAccessibleName(text);
        widget = edit;
        break;
      }
      case ControlKind::kStateIcon:
        stateIcon_ = new StateIcon(form);
        stateIcon_->setAlignment(Qt::AlignCenter);
        stateIcon_->setAccessibleName(text);
        // The controller is looked up at each click, as it is set only after the constructor has
        // finished.
        connect(stateIcon_, &StateIcon::clicked, this, [this] {
          if (controller_ != nullptr) controller_->OnStateIconClicked();
        });
        widget = stateIcon_;
        break;
      case ControlKind::kProgress:
        progress_ = new QProgressBar(form);
        progress_->setTextVisible(false);
        progress_->setAccessibleName(text);
        widget = progress_;
        break;
      case ControlKind::kCentredText:
        // The label starts empty; the table's text serves only as its accessible name.
        statusText_ = new QLabel(form);
        statusText_->setAlignment(Qt::AlignCenter);
        statusText_->setAccessibleName(text);
        widget = statusText_;
        break;
      case ControlKind::kLog:
        log_ = new LogView(form);
        log_->setAccessibleName(text);
        widget = log_;
        break;
    }
    widget->setObjectName(QString::fromLatin1(entry.objectName));
    // The cases that show their text leave the accessible name unset, so it is filled in here.
    // Those that set their own are kept, and an etched line ends up with an empty one.
    if (widget->accessibleName().isEmpty()) widget->setAccessibleName(text.trimmed());
    if (entry.kind != ControlKind::kDropDown) widget->setGeometry(rect);
    // A group box is a sibling of the controls inside its frame, not their parent. At the bottom
    // of the stack it cannot cover them, whatever the order of the rows.
    if (entry.kind == ControlKind::kGroupBox) widget->lower();
    // Decorations all have id 0 and would replace one another under that key.
    if (entry.id != 0) controls_.insert(entry.id, widget);
  }
}

// The menu owns the action; actions_ keeps a pointer for later lookup. The connection is to
// triggered, which setChecked does not emit, so restoring a check mark from the settings sends no
// command.
QAction* MainWindow::AddAction(QMenu* menu, int id, const QString& text, int pictureId) {
  QAction* action = menu->addAction(text);
  action->setObjectName(QStringLiteral("action%1").arg(id));
  if (pictureId != 0) action->setIcon(PictureIcon(pictureId));
  connect(action, &QAction::triggered, this, [this, id] { Command(id); });
  actions_.insert(id, action);
  return action;
}

void MainWindow::BuildMenu() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("menuBar"));
  QMenu* setup = bar->addMenu(FormText(23020));
  setup->setObjectName(QStringLiteral("setupMenu"));
  AddAction(setup, control::kSignScanPresets, MenuLabel(23021), 5212);
  AddAction(setup, control::kSpmPresets, MenuLabel(23022), 5214);
  // Only after a scan found a chip no record holds.
  AddAction(setup, control::kAddChip, MenuLabel(23520), 0)->setEnabled(false);
  AddAction(setup, control::kHistory, MenuLabel(23521), 0);
  setup->addSeparator();
  QAction* writeDisabled = AddAction(setup, control::kWriteDisabled, MenuLabel(23023), 0);
  writeDisabled->setCheckable(true);
  setup->addSeparator();
  QAction* exit = AddAction(setup, control::kExit, MenuLabel(23024), 5215);
  exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));

  QMenu* commands = bar->addMenu(FormText(23025));
  commands->setObjectName(QStringLiteral("commandsMenu"));
  struct Item {
    int id;
    unsigned text;
    int picture;
    QKeyCombination key;
  };
  const Item items[] = {
      {control::kSign, 23026, 0, Qt::CTRL | Qt::Key_S},
      {control::kRead, 23027, 5216, Qt::CTRL | Qt::Key_R},
      {control::kBlank, 23028, 0, Qt::CTRL | Qt::Key_B},
      {control::kErase, 23029, 5218, Qt::CTRL | Qt::Key_E},
      {control::kWrite, 23030, 5217, Qt::CTRL | Qt::Key_W},
      {control::kVerify, 23031, 0, Qt::CTRL | Qt::Key_V},
      {control::kFileInfo, 23032, 5219, Qt::CTRL | Qt::Key_I},
  };
  for (const Item& item : items) {
    // Separators after Blank, Write and Verify, as the menu groups them.
    QAction* action = AddAction(commands, item.id, MenuLabel(item.text), item.picture);
    // Accelerators work wherever the focus is in the window, and only while
    // their menu item is enabled.
    action->setShortcut(QKeySequence(item.key));
    action->setShortcutContext(Qt::WindowShortcut);
    if (item.id == control::kBlank || item.id == control::kWrite || item.id == control::kVerify) {
      commands->addSeparator();
    }
  }
  QAction* about = bar->addAction(MenuLabel(23033));
  about->setObjectName(QStringLiteral("action%1").arg(control::kAbout));
  connect(about, &QAction::triggered, this, [this] { Command(control::kAbout); });
  actions_.insert(control::kAbout, about);
}

void MainWindow::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("statusBar"));
  bar->setAccessibleName(FormText(23049));
  // A size grip would have no use in a window of fixed size.
  bar->setSizeGripEnabled(false);
  auto* left = new QWidget(bar);
  auto* layout = new QHBoxLayout(left);
  layout->setContentsMargins(2, 0, 2, 0);
  layout->setSpacing(4);
  statusBarIcon_ = new QLabel(left);
  statusBarIcon_->setObjectName(QStringLiteral("statusBarIcon"));
  statusBarIcon_->setFixedSize(16, 16);
  statusBarText_ = new QLabel(left);
  statusBarText_->setObjectName(QStringLiteral("statusBarText"));
  statusBarText_->setAccessibleName(FormText(23049));
  layout->addWidget(statusBarIcon_);
  layout->addWidget(statusBarText_, 1);
  // The stretch of 1 gives this part all the width that the clock leaves.
  bar->addWidget(left, 1);
  clock_ = new QLabel(bar);
  clock_->setObjectName(QStringLiteral("clock"));
  clock_->setAccessibleName(FormText(23050));
  // The clock's part is as wide as its text in the window's font, plus 2:
  // measured on "00:00:00" alone it would clip the seconds behind the two
  // leading blanks.
  clock_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  clock_->setFixedWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("  00:00:00")) + 2 +
                        2 * clock_->frameWidth() + 4);
  // A permanent widget stays at the right end and is not hidden by temporary status messages.
  bar->addPermanentWidget(clock_);
}

void MainWindow::Command(int id) {
  if (controller_ != nullptr) controller_->OnCommand(id);
}

// Ignoring the event keeps the window open, so a refusal by the controller leaves everything as it
// was.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (controller_ != nullptr && !controller_->OnCloseRequest()) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace korvane::ui
