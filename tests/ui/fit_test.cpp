// Every control's text fits its control, in English and in every shipped
// language: the forms have fixed sizes in dialog units and translations run
// longer. A misfit names the language, the text's id, the control and the
// pixels missing; the cure is a shorter translation, never a larger control.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "core/mo_catalog.h"
#include "core/stop_signal.h"
#include "core/text_table.h"
#include "core/translation.h"
#include "engine/operator_prompts.h"
#include "engine/prompt_texts.h"
#include "settings/settings.h"
#include "ui/dialogs/add_chip_dialog.h"
#include "ui/dialogs/sign_scan_dialog.h"
#include "ui/dialogs/spm_dialog.h"
#include "ui/main_window.h"
#include "ui/prompts/countdown_prompt.h"
#include "ui/prompts/dump_file_prompt.h"
#include "ui/prompts/prompts_bridge.h"
#include "ui/qt_text.h"

namespace korvane::ui {
namespace {

// A control's text as it reaches the screen: no mnemonic marks.
QString Shown(QString text) { return text.remove(QRegularExpression(QStringLiteral("&(?!&)"))); }

// Which text of the table a control shows: the exact text, the text before a
// menu item's tab, or a format with its conversions filled in.
class TextIds {
 public:
  // Reads the table in the language in use at this moment, so it has to be built after
  // UseLanguage; otherwise the patterns would be those of another language than the controls.
  TextIds() {
    for (const TextEntry& entry : text_detail::kEntries) {
      const QString text = ToQString(Text(TextId{static_cast<std::uint16_t>(entry.id)}));
      QString pattern = QRegularExpression::escape(text.section(u'\t', 0, 0).trimmed());
      pattern.replace(QRegularExpression(QStringLiteral(R"(%[-+ #0-9.]*[a-zA-Z])")), QStringLiteral(".*"));
      // Anchored at both ends, so that a short text does not match inside a longer one.
      entries_.emplace_back(entry.id, QRegularExpression(QRegularExpression::anchoredPattern(pattern)));
      // Only texts without conversions can be searched for literally. Runs of blanks and line
      // breaks are collapsed here and in Of, so line breaks do not hinder the search.
      if (text_detail::ConversionCount(entry.text) == 0) plain_.emplace_back(entry.id, text.simplified());
    }
  }

  // The id, or the ids of the texts a prompt's text is joined from.
  QString Of(const QString& shown) const {
    // The whole text is tried first, and the first matching entry in table order gives the id. The
    // result only labels a report; it has no say in whether a control passes.
    const QString text = shown.trimmed();
    for (const auto& [id, pattern] : entries_) {
      if (pattern.match(text).hasMatch()) return QString::number(id);
    }
    QStringList parts;
    const QString flat = text.simplified();
    for (const auto& [id, plain] : plain_) {
      // Texts under 8 characters are left out, as they would turn up by chance inside longer ones.
      if (plain.size() >= 8 && flat.contains(plain)) parts << QString::number(id);
    }
    return parts.isEmpty() ? QStringLiteral("?") : parts.join(u'+');
  }

 private:
  std::vector<std::pair<unsigned, QRegularExpression>> entries_;
  std::vector<std::pair<unsigned, QString>> plain_;
};

// Collects the misfits instead of failing at the first, so that one run reports them all.
struct Misfits {
  QString language;
  // Not owned: the TextIds must outlive this object.
  const TextIds* ids;
  QStringList found;

  // Takes the size needed minus the size available, so zero or less means the text fits and
  // nothing is recorded.
  void Check(const QWidget* control, const QString& text, int missing, const char* unit = "px wide") {
    if (missing <= 0) return;
    found << QStringLiteral("%1: text %2 \"%3\" of %4 misses %5 %6")
                 .arg(language, ids->Of(text), Shown(text).simplified(), control->objectName())
                 .arg(missing)
                 .arg(QString::fromLatin1(unit));
  }
};

// Asks the style how much of the button is left for its contents and returns how far icon and text
// exceed it. An 80 pixel text with a 16 pixel icon needs 100; in 92 pixels of contents it misses
// 8.
int ButtonMissing(const QPushButton& button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  option.icon = button.icon();
  option.iconSize = button.iconSize();
  const QRect contents = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
  int needed = button.fontMetrics().horizontalAdvance(Shown(button.text()));
  // The label puts the icon before the text, 4 pixels apart.
  if (!button.icon().isNull()) needed += button.iconSize().width() + 4;
  return needed - contents.width();
}

// Check boxes and radio buttons differ only in the style element that holds the text beside the
// indicator, so the caller names it.
int CheckMissing(const QAbstractButton& box, QStyle::SubElement contentsElement) {
  QStyleOptionButton option;
  option.initFrom(&box);
  option.text = box.text();
  const QRect contents = box.style()->subElementRect(contentsElement, &option, &box);
  return box.fontMetrics().horizontalAdvance(Shown(box.text())) - contents.width();
}

int GroupTitleMissing(const QGroupBox& group) {
  QStyleOptionGroupBox option;
  option.initFrom(&group);
  option.text = group.title();
  option.textAlignment = group.alignment();
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  const QRect label =
      group.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &group);
  // Only the left edge of the style's label rectangle is used; the same margin is then demanded on
  // the right. With left 9, a 90 pixel title in a group 100 wide misses 9 + 90 + 9 - 100 = 8.
  const int needed = group.fontMetrics().horizontalAdvance(Shown(group.title()));
  // The frame's corner stays free on both sides of the title.
  return label.left() + needed + label.left() - group.width();
}

void CheckLabel(Misfits& misfits, const QLabel& label) {
  if (label.text().isEmpty() || !label.pixmap().isNull()) return;
  const QRect room = label.contentsRect();
  // A wrapped text takes the width it is given, so only its height can fall short.
  if (label.wordWrap()) {
    misfits.Check(&label, label.text(), label.heightForWidth(label.width()) - label.height(), "px high");
    return;
  }
  // No word-wrap flag is passed, so lines break only at the text's own line feeds. Width and
  // height are then checked apart, and one label can be reported twice.
  const QRect needed =
      label.fontMetrics().boundingRect(room, static_cast<int>(label.alignment()), label.text());
  misfits.Check(&label, label.text(), needed.width() - room.width());
  misfits.Check(&label, label.text(), needed.height() - room.height(), "px high");
}

// The search goes through nested children and does not ask whether they are visible, so forms can
// be checked without being shown.
void CheckControls(Misfits& misfits, const QWidget& form) {
  for (const QPushButton* button : form.findChildren<QPushButton*>()) {
    // A button with an icon alone has no text to fit.
    if (!button->text().isEmpty()) misfits.Check(button, button->text(), ButtonMissing(*button));
  }
  for (const QCheckBox* box : form.findChildren<QCheckBox*>()) {
    misfits.Check(box, box->text(), CheckMissing(*box, QStyle::SE_CheckBoxContents));
  }
  for (const QRadioButton* radio : form.findChildren<QRadioButton*>()) {
    misfits.Check(radio, radio->text(), CheckMissing(*radio, QStyle::SE_RadioButtonContents));
  }
  for (const QGroupBox* group : form.findChildren<QGroupBox*>()) {
    misfits.Check(group, group->title(), GroupTitleMissing(*group));
  }
  for (const QLabel* label : form.findChildren<QLabel*>()) CheckLabel(misfits, *label);
}

// The menu titles share the fixed width of the window; what does not fit
// would hide behind the bar's extension button.
void CheckMenuBar(Misfits& misfits, QMenuBar& bar) {
  bar.adjustSize();
  for (QAction* action : bar.actions()) {
    // A title with no place on the bar misses its full width. Otherwise the overrun counts:
    // QRect::right() is the last pixel inside, hence the + 1. A title at 250, 60 wide, ends at 310
    // and misses 10 on a bar of 300.
    const QRect place = bar.actionGeometry(action);
    const int missing = place.isEmpty() ? bar.fontMetrics().horizontalAdvance(action->text())
                                        : place.right() + 1 - bar.width();
    misfits.Check(&bar, action->text(), missing);
  }
}

// Puts the language's catalog from the build in use; English for "en".
bool UseLanguage(const QString& language) {
  // English comes back first, so a catalog that cannot be read does not leave the previous row's
  // language in use.
  UseEnglish();
  if (language == QStringLiteral("en")) return true;
  QFile file(QStringLiteral(KORVANE_BINARY_DIR "/po/locale/%1/LC_MESSAGES/korvane.mo").arg(language));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  // The length is passed explicitly because a compiled catalog holds zero bytes.
  const auto catalog =
      MoCatalog::Parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  // The catalog counts as usable only if it parses and UseCatalog returns an empty result.
  return catalog && UseCatalog(*catalog).empty();
}

class FitTest : public QObject {
  Q_OBJECT

 private slots:
  void EveryControlTextFitsItsControl_data() {
    QTest::addColumn<QString>("language");
    // English has no catalog to load, so its row is added by hand; the others come from LINGUAS,
    // and a language added there is tested without a change here.
    QTest::newRow("en") << QStringLiteral("en");
    QFile linguas(QStringLiteral(KORVANE_SOURCE_DIR "/po/LINGUAS"));
    QVERIFY(linguas.open(QIODevice::ReadOnly | QIODevice::Text));
    for (const QByteArray& line : linguas.readAll().split('\n')) {
      const QString language = QString::fromLatin1(line).trimmed();
      if (!language.isEmpty() && !language.startsWith(u'#')) QTest::newRow(qPrintable(language)) << language;
    }
  }

  void EveryControlTextFitsItsControl() {
    QFETCH(QString, language);
    QVERIFY2(UseLanguage(language), qPrintable(QStringLiteral("no usable catalog for ") + language));
    // The order matters: language first, then the table of ids, then the forms, so that all show
    // the same language.
    const TextIds ids;
    Misfits misfits{language, &ids, {}};

    MainWindow window;
    CheckControls(misfits, window);
    CheckMenuBar(misfits, *window.menuBar());

    Settings settings;
    const SignScanDialog signScan(&window, settings, [](std::uint8_t) {});
    CheckControls(misfits, signScan);
    const SpmDialog spm(&window, settings);
    CheckControls(misfits, spm);

    // Its refusals take turns in one label: each must fit it.
    AddChipFacts facts;
    facts.signature.words[ChipSignature::kUoc3Group] = 0x1234;
    facts.table = "/home/operator/.config/Talvik/Korvane/chips.txt";
    facts.settings = settings;
    const AddChipDialog addChip(&window, facts);
    CheckControls(misfits, addChip);
    auto* refusal = addChip.findChild<QLabel*>(QStringLiteral("refusal"));
    QVERIFY(refusal != nullptr);
    // The formats are filled with sample values, because the finished text is what has to fit.
    for (const QString& why :
         {QText<23531>(), ToQString(FormatText<23532>("OM8370PS/N3/A")), QText<23533>(), QText<23534>(),
          QText<23535>(), ToQString(FormatText<23536>(facts.table.string(), "Permission denied")),
          QText<23537>()}) {
      refusal->setText(why);
      CheckLabel(misfits, *refusal);
    }

    StopFlag stop;
    std::atomic<std::uint64_t> active{0};
    // The watch holds the addresses of both locals, so they are declared before the prompts and
    // outlive them.
    const PromptWatch watch{&stop, &active, 0};
    std::vector<std::pair<CountdownSetup, std::string>> prompts = {
        {BusyPromptSetup(), std::string(Text<10013>())},
        {PromptSetup(PromptKind::kSizeMismatch),
         PromptText(PromptKind::kSizeMismatch,
                    kMismatchCodeSmaller | kMismatchCharSmaller | kMismatchNoP26 | kMismatchFeatures)},
    };
    for (const PromptKind kind : {PromptKind::kManyChips, PromptKind::kNoChip, PromptKind::kOverwrite,
                                  PromptKind::kUnpatchable, PromptKind::kBadSignature}) {
      prompts.emplace_back(PromptSetup(kind), PromptText(kind));
    }
    for (const auto& [setup, text] : prompts) {
      CountdownPrompt prompt(setup, ToQString(text), &window, watch);
      prompt.Tick();  // the counting button shows its count from the first tick
      CheckControls(misfits, prompt);
    }
    std::filesystem::path dumpFile = "dump.bin";
    const DumpFilePrompt dumpPrompt(dumpFile, &window, watch);
    CheckControls(misfits, dumpPrompt);

    // Restored before the verdict: a failing QVERIFY2 returns at once and would skip it.
    UseEnglish();
    QVERIFY2(misfits.found.isEmpty(), qPrintable(misfits.found.join(u'\n')));
  }
};

}  // namespace
}  // namespace korvane::ui

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  korvane::ui::FitTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "fit_test.moc"
