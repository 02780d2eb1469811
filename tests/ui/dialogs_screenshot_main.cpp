// Not a test: shows each presets dialog and the About window over a stand-in
// main window on a real display and saves what the screen shows, for
// scripts/screenshot-dialogs.
// Usage: ui_dialogs_shots <output-folder>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <functional>

#include "core/translation.h"
#include "settings/chip_presets.h"
#include "settings/settings.h"
#include "ui/dialogs/about_window.h"
#include "ui/dialogs/presets_dialogs.h"
#include "ui/qt_text.h"
#include "ui/qt_translations.h"

using namespace korvane;
using namespace korvane::ui;

namespace {

// Once the modal window has settled, the screen around the owner and the
// window is saved and the window closed.
void ShootWhenModal(const QWidget& owner, const QString& file) {
  QTimer::singleShot(600, [&owner, file] {
    QWidget* modal = QApplication::activeModalWidget();
    QScreen* screen = owner.screen();
    QRect area = owner.frameGeometry();
    if (modal != nullptr) area = area.united(modal->frameGeometry());
    area.adjust(-8, -8, 8, 8);
    const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (!shot.save(file)) qWarning("cannot write %s", qPrintable(file));
    if (modal != nullptr) modal->close();
  });
}

}  // namespace

int main(int argc, char** argv) {
  // In the language the environment asks for, as the program itself.
  const std::string language = korvane::UseOperatorLanguage("ui_dialogs_shots");
  QApplication application(argc, argv);
  korvane::ui::UseQtTranslations(application, language);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screenshots");
  QDir().mkpath(folder);
  if (!LoadAboutResources()) return 1;

  QWidget owner;
  owner.setGeometry(240, 200, 720, 520);
  auto* autoset = new QCheckBox(QText<23010>(), &owner);
  autoset->setChecked(true);
  autoset->move(20, 20);
  auto* clock = new QLabel(&owner);
  clock->setGeometry(20, 480, 200, 20);
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, clock,
                   [clock] { clock->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))); });
  tick.start(1000);
  owner.show();

  Settings settings;
  settings.signScan = 0x1B;  // one group off, to show both states of the boxes
  const AutosetRule rule = [autoset](std::uint8_t mask) { autoset->setEnabled(AutosetAllowed(true, mask)); };

  QTimer::singleShot(300, [&] {
    ShootWhenModal(owner, folder + QStringLiteral("/sign-scan-dialog.png"));
    ShowSignScanDialog(&owner, settings, rule);
    ShootWhenModal(owner, folder + QStringLiteral("/spm-dialog.png"));
    ShowSpmDialog(&owner, settings);
    ShootWhenModal(owner, folder + QStringLiteral("/about-window.png"));
    ShowAbout(&owner);
    QApplication::quit();
  });
  return QApplication::exec();
}
