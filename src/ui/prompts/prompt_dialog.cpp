/*
 * Builds a prompt from its template and drives it by ticks until it closes with an answer. The
 * constructor creates the controls, the derived constructors fill them, and Start then places the
 * dialog, runs the first tick and starts the timer. Each tick lets CountDown end the prompt before
 * the stop flag and the active serial are looked at. Closing goes through done, which keeps the
 * first answer and ignores later ones.
 */
#include "ui/prompts/prompt_dialog.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "ui/pictures.h"
#include "ui/qt_text.h"
#include "ui/window_placement.h"

namespace korvane::ui {

QFont PromptTextFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(14);
  font.setBold(true);
  font.setFixedPitch(true);
  return font;
}

PromptDialog::PromptDialog(const PromptTemplate& form, QWidget* owner, const PromptWatch& watch)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      watch_(watch),
      templateId_(form.id) {
  setObjectName(QStringLiteral("prompt%1").arg(form.id));
  // A caption bar with neither text nor close box: the prompt is answered by
  // its buttons, Esc, or its countdown.
  setWindowTitle(QString());
  setWindowModality(Qt::WindowModal);
  setFont(FormFont());
  Build(form);
  connect(&timer_, &QTimer::timeout, this, &PromptDialog::Tick);
}

void PromptDialog::Build(const PromptTemplate& form) {
  // The boxes must be converted with the font that the constructor sets on the dialog, or the
  // controls would not match the text drawn in them.
  const DialogUnits units(FormFont());
  setFixedSize(units.ToPixels(form.width, form.height));
  for (const PromptControl& control : form.controls) {
    const QRect box = units.ToPixels(control.rect);
    QWidget* widget = nullptr;
    switch (control.kind) {
      case PromptControlKind::kPicture:
        picture_ = new QLabel(this);
        picture_->setAccessibleName(QText<23102>());
        // The picture keeps its own size; the template's box only places it.
        picture_->setGeometry(QRect(box.topLeft(), QSize(kPicturePixels, kPicturePixels)));
        widget = picture_;
        break;
      case PromptControlKind::kEtchedLine: {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setAccessibleName(QText<23103>());
        // A sunken line is drawn as a dark and a light row, so a box that converts to a height of
        // 1 pixel is raised to 2.
        line->setGeometry(box.x(), box.y(), box.width(), std::max(box.height(), 2));
        widget = line;
        break;
      }
      case PromptControlKind::kText:
        text_ = new QLabel(this);
        text_->setFont(PromptTextFont());
        // Without this QLabel guesses the format, and a text that looks like markup would be
        // rendered as such.
        text_->setTextFormat(Qt::PlainText);
        text_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        text_->setWordWrap(true);
        text_->setGeometry(box);
        widget = text_;
        break;
      case PromptControlKind::kButton: {
        auto* button = new QPushButton(ToQString(Text(static_cast<TextId>(control.textId))), this);
        button->setAccessibleName(button->text());
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
        // whichever has the focus. With this off, Enter goes to the button chosen with setDefault.
        button->setAutoDefault(false);
        button->setGeometry(box);
        buttons_[control.id] = button;
        widget = button;
        break;
      }
      case PromptControlKind::kFileNameField:
        fileNameField_ = new QLineEdit(this);
        fileNameField_->setAccessibleName(QText<23104>());
        fileNameField_->setGeometry(box);
        widget = fileNameField_;
        break;
    }
    widget->setObjectName(ToQString(control.objectName));
    widget->setProperty("controlId", control.id);
  }
}

// Null for an id the template lacks; CountdownPrompt relies on that to tell a question from an OK
// box.
QPushButton* PromptDialog::Button(int id) const {
  const auto found = buttons_.find(id);
  return found != buttons_.end() ? found->second : nullptr;
}

void PromptDialog::SetText(const QString& text) {
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text_->setText(shown);
  text_->setAccessibleName(shown);
}

void PromptDialog::SetPicture(int pictureId) {
  // The drawings have a transparent background, so the dialog's own colour
  // shows through where the old bitmaps needed a fill.
  picture_->setPixmap(PicturePixmap(pictureId, QSize(kPicturePixels, kPicturePixels)));
  picture_->setProperty("pictureId", pictureId);
}

bool PromptDialog::Start(int tickMs) {
  PlaceOverOwner(this, parentWidget(), Frame::kLikeOwners);
  Tick();
  // A count starting at 1 reaches zero in that first tick, as does a stop already requested close
  // the prompt, and the timer is then never started.
  if (closed_) return false;
  if (tickMs > 0) timer_.start(tickMs);
  return true;
}

void PromptDialog::Tick() {
  if (closed_) return;
  if (CountDown()) {
    done(kSafeAnswer);
    return;
  }
  const bool stopping = watch_.stop->load(std::memory_order_acquire);
  // Serials differ as soon as a newer prompt is opened: with 5 stored as active, prompt 4
  // withdraws at its next tick.
  const bool superseded = watch_.activePrompt->load(std::memory_order_acquire) != watch_.serial;
  if (stopping || superseded) Withdraw();
}

void PromptDialog::done(int answer) {
  if (closed_) return;
  // Set before QDialog::done, which emits finished, so handlers of that signal already see the
  // prompt as closed.
  closed_ = true;
  timer_.stop();
  QDialog::done(answer);
}

}  // namespace korvane::ui
